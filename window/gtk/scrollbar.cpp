// The window's vertical scrollbar: GTK's own scrollbar floating over the content's right edge as
// GtkScrolledWindow's overlay indicator does in GNOME. It shows while the view scrolls and while
// the pointer moves over the window, fades out two seconds after the last of those, and widens
// ("hovering") when the pointer comes near it. Its adjustment follows what the core reports
// (window_set_vertical_scroll); a move of it by the user (a drag, a click in the trough, which
// pages) goes back to the core as the window's scroll_to callback.
#include <algorithm>
#include <cmath>
#include <utility>

#include "window/gtk/shell_internal.h"

namespace penlark::gtk {

// GtkScrolledWindow's timings and distances for its indicators.
namespace indicator {
constexpr gint64 fade_out_delay_us = 2000 * 1000;  // after the last scroll or motion
constexpr gint64 fade_duration_us = 1000 * 1000;
constexpr guint check_interval_ms = 500;  // how often a shown indicator asks whether to fade
constexpr double close_distance = 5;      // the pointer this near widens it
constexpr double far_distance = 10;       // and this far keeps it wide
constexpr guint over_delay_ms = 30;
}  // namespace indicator

struct Scrollbar {
  pl_window *window = nullptr;  // not retained: the window owns this
  GtkWidget *bar = nullptr;     // owned by the overlay
  GtkAdjustment *adjustment = nullptr;
  bool configuring = false;  // the core's values are being set: no scroll_to for them
  // The indicator, as GtkScrolledWindow keeps one.
  bool over = false;
  gint64 last_scroll_time = 0;
  double current = 0, source = 0, target = 0;  // opacity now, at the fade's start, at its end
  gint64 fade_start = 0;
  guint tick_id = 0, conceal_id = 0, over_id = 0;
};

namespace {

bool should_animate(GtkWidget *widget) {
  gboolean animations = TRUE;
  g_object_get(gtk_widget_get_settings(widget), "gtk-enable-animations", &animations, nullptr);
  return gtk_widget_get_mapped(widget) && animations;
}

gboolean maybe_hide(gpointer data);

void set_fade(Scrollbar *s, double pos) {
  if (!s->bar) return;
  const bool changed = s->current != pos;
  s->current = pos;
  const bool visible = s->current != 0 || s->target != 0;
  if (visible && !s->conceal_id) s->conceal_id = g_timeout_add(indicator::check_interval_ms, maybe_hide, s);
  if (!visible && s->conceal_id) {
    g_source_remove(s->conceal_id);
    s->conceal_id = 0;
  }
  if (changed) gtk_widget_set_opacity(s->bar, pos);
}

gboolean fade_tick(GtkWidget *, GdkFrameClock *clock, gpointer data) {
  auto *s = static_cast<Scrollbar *>(data);
  const double t =
      std::clamp(double(gdk_frame_clock_get_frame_time(clock) - s->fade_start) / indicator::fade_duration_us, 0.0, 1.0);
  const double eased = 1 - std::pow(1 - t, 3);  // ease out, cubic
  set_fade(s, s->source + eased * (s->target - s->source));
  if (t < 1) return G_SOURCE_CONTINUE;
  s->tick_id = 0;
  return G_SOURCE_REMOVE;
}

void start_fade(Scrollbar *s, double target) {
  if (!s->bar || s->target == target) return;
  s->target = target;
  if (target != 0) s->last_scroll_time = g_get_monotonic_time();
  if (!should_animate(s->bar)) {
    set_fade(s, target);
    return;
  }
  s->source = s->current;
  s->fade_start = g_get_monotonic_time();
  if (GdkFrameClock *clock = gtk_widget_get_frame_clock(s->bar)) s->fade_start = gdk_frame_clock_get_frame_time(clock);
  if (!s->tick_id) s->tick_id = gtk_widget_add_tick_callback(s->bar, fade_tick, s, nullptr);
}

gboolean maybe_hide(gpointer data) {
  auto *s = static_cast<Scrollbar *>(data);
  if (g_get_monotonic_time() - s->last_scroll_time >= indicator::fade_out_delay_us && !s->over) start_fade(s, 0);
  return G_SOURCE_CONTINUE;
}

void set_over(Scrollbar *s, bool over) {
  if (s->over_id) {
    g_source_remove(s->over_id);
    s->over_id = 0;
  }
  if (!s->bar || s->over == over) return;
  s->over = over;
  if (over)
    gtk_widget_add_css_class(s->bar, "hovering");
  else
    gtk_widget_remove_css_class(s->bar, "hovering");
  gtk_widget_queue_resize(s->bar);
}

gboolean over_soon(gpointer data) {
  auto *s = static_cast<Scrollbar *>(data);
  s->over_id = 0;
  set_over(s, true);
  return G_SOURCE_REMOVE;
}

// Whether x (in the overlay's coordinates) is near the bar: nearer while it is wide.
bool close_to_bar(Scrollbar *s, GtkWidget *overlay, double x) {
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(s->bar, overlay, &bounds)) return false;
  const double d = s->over ? indicator::far_distance : indicator::close_distance;
  return x >= bounds.origin.x - d && x < bounds.origin.x + bounds.size.width + d;
}

// Any motion over the window shows the bar; near it (or on it) the bar widens, unless a button
// is down elsewhere (a selection being dragged).
void on_motion(GtkEventControllerMotion *motion, double x, double y, gpointer data) {
  auto *s = static_cast<Scrollbar *>(data);
  if (!s->bar || !gtk_widget_get_visible(s->bar)) return;
  GtkEventController *controller = GTK_EVENT_CONTROLLER(motion);
  GtkWidget *overlay = gtk_event_controller_get_widget(controller);
  start_fade(s, 1);
  const GdkModifierType state = gtk_event_controller_get_current_event_state(controller);
  GtkWidget *target = gtk_widget_pick(overlay, x, y, GTK_PICK_DEFAULT);
  const bool on_bar = target && (target == s->bar || gtk_widget_is_ancestor(target, s->bar));
  if (!on_bar && (state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0) {
    set_over(s, false);
  } else if (on_bar) {
    set_over(s, true);
  } else if (close_to_bar(s, overlay, x)) {
    if (s->over_id) g_source_remove(s->over_id);
    s->over_id = g_timeout_add(indicator::over_delay_ms, over_soon, s);
  } else {
    set_over(s, false);
  }
}

void on_leave(GtkEventControllerMotion *, gpointer data) { set_over(static_cast<Scrollbar *>(data), false); }

void on_value_changed(GtkAdjustment *adjustment, gpointer data) {
  auto *s = static_cast<Scrollbar *>(data);
  s->last_scroll_time = g_get_monotonic_time();
  start_fade(s, 1);
  if (!s->configuring) window_send_scroll_to(s->window, gtk_adjustment_get_value(adjustment));
}

void stop_timers(Scrollbar *s) {
  for (guint *id : {&s->conceal_id, &s->over_id})
    if (*id) g_source_remove(std::exchange(*id, 0));
}

// The bar goes with the window; its record lives until the overlay's end (see scrollbar_create).
void on_bar_destroy(GtkWidget *bar, gpointer data) {
  auto *s = static_cast<Scrollbar *>(data);
  stop_timers(s);
  if (s->tick_id) gtk_widget_remove_tick_callback(bar, std::exchange(s->tick_id, 0));
  s->bar = nullptr;
}

void free_scrollbar(gpointer data) {
  auto *s = static_cast<Scrollbar *>(data);
  stop_timers(s);
  g_signal_handlers_disconnect_by_data(s->adjustment, s);
  g_object_unref(s->adjustment);
  delete s;
}

}  // namespace

Scrollbar *scrollbar_create(pl_window *window, GtkOverlay *overlay) {
  auto *s = new Scrollbar;
  s->window = window;
  s->adjustment = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 0, 0, 0, 0)));
  s->bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, s->adjustment);
  gtk_widget_set_halign(s->bar, GTK_ALIGN_END);
  gtk_widget_set_valign(s->bar, GTK_ALIGN_FILL);
  gtk_widget_add_css_class(s->bar, "overlay-indicator");
  gtk_widget_set_opacity(s->bar, 0);
  gtk_widget_set_visible(s->bar, FALSE);  // until the content overflows the page
  // A click in the trough pages toward the pointer (GTK's default warps the thumb there).
  g_object_set(gtk_widget_get_settings(s->bar), "gtk-primary-button-warps-slider", FALSE, nullptr);
  g_signal_connect(s->adjustment, "value-changed", G_CALLBACK(on_value_changed), s);
  g_signal_connect(s->bar, "destroy", G_CALLBACK(on_bar_destroy), s);
  gtk_overlay_add_overlay(overlay, s->bar);
  // Freed with the overlay, whose motion controller below calls into it.
  g_object_set_data_full(G_OBJECT(overlay), "penlark-scrollbar", s, free_scrollbar);

  GtkEventController *motion = gtk_event_controller_motion_new();
  gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
  g_signal_connect(motion, "motion", G_CALLBACK(on_motion), s);
  g_signal_connect(motion, "leave", G_CALLBACK(on_leave), s);
  gtk_widget_add_controller(GTK_WIDGET(overlay), motion);
  return s;
}

GtkWidget *scrollbar_widget(Scrollbar *s) { return s ? s->bar : nullptr; }

void scrollbar_set(Scrollbar *s, double offset, double page, double extent) {
  if (!s || !s->bar) return;
  const bool overflows = extent > page && page > 0;
  gtk_widget_set_visible(s->bar, overflows);
  if (!overflows) return;
  // A page is nine tenths of what the view shows and a step one tenth, as GTK's text views have.
  s->configuring = true;
  gtk_adjustment_configure(s->adjustment, offset, 0, extent, page * 0.1, page * 0.9, page);
  s->configuring = false;
}

}  // namespace penlark::gtk

extern "C" void window_set_vertical_scroll(pl_window *window, double offset, double page, double extent) {
  if (!std::isfinite(offset) || !std::isfinite(page) || !std::isfinite(extent)) return;
  penlark::gtk::scrollbar_set(penlark::gtk::window_scrollbar(window), offset, page, extent);
}
