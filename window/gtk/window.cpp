// Windows, layers and drawing: one content widget per window draws the core's layers in order
// with Cairo; its frame-clock tick is the display link; pointer, scroll and key events go to
// the core's window callbacks.
#include <cmath>
#include <cstring>
#include <utility>

#include "window/gtk/shell_internal.h"

using penlark::gtk::Owned;
using penlark::gtk::Ref;

struct pl_layer final : penlark::gtk::Object {
  ~pl_layer() override {
    for (const pl_draw_closure &c : retired)
      if (c.destroy) c.destroy(c.data);
  }
  pl_rect frame{};
  Owned<pl_draw_closure> callback;
  std::vector<pl_draw_closure> retired;  // replaced while running; destroyed after the draw
  int drawing = 0;
  pl_window *owner = nullptr;  // the window showing it (not retained)
};

struct pl_window final : penlark::gtk::Object {
  ~pl_window() override { penlark::gtk::text_input_destroy(input); }
  GtkWidget *window = nullptr;   // null once the window is destroyed
  GtkWidget *content = nullptr;  // likewise
  // The window's child: the content fills it; bars and scrollbars float over the content.
  GtkWidget *overlay = nullptr;  // likewise
  Owned<pl_window_callbacks> callbacks;
  pl_size content_size{600, 400};
  std::vector<Ref<pl_layer>> layers;
  penlark::gtk::Text_input *input = nullptr;
  penlark::gtk::Scrollbar *scrollbar = nullptr;    // lives as long as the overlay
  penlark::gtk::Line_entry *line_entry = nullptr;  // goes with the content
  std::string cursor = "default";
  double pointer_x = 0, pointer_y = 0;
  double drag_x = 0, drag_y = 0;
  GtkGesture *primary = nullptr;  // the primary button's gesture (owned by the content)
  bool press_taken = false;       // the press became a drag of text: the core hears no more of it
  // The last press, to count clicks by the platform's double-click time and distance.
  int clicks = 0;
  guint32 last_press_time = 0;
  double last_press_x = 0, last_press_y = 0;
  bool scroll_begin_pending = false;
  bool scroll_in_gesture = false;
  // Keeping the content size when the menubar appears or at first allocation.
  bool fit_pending = true;
  int fit_attempts = 0;
  pl_size fit_target{600, 400};
  int fit_width = 0, fit_height = 0;
  guint fit_source = 0;
  guint focus_source = 0;
  // The frame clock ticks only while something may change: see window_wake.
  guint tick_id = 0;
  bool draw_asked = false;   // a redraw was asked since the last tick
  bool frame_asked = false;  // the core asked for another frame since the last tick
  // The frame the core asked for at a time (window_request_frame_at): a timeout that starts the
  // ticks again then.
  guint frame_at_source = 0;
  double frame_at = 0;
};

namespace penlark::gtk {

const char *cursor_name(int cursor_code) {
  switch (cursor_code) {
    case 1:
      return "text";
    case 2:
      return "crosshair";
    case 3:
      return "grabbing";
    case 4:
      return "grab";
    case 5:
      return "pointer";
    default:
      return "default";
  }
}

GtkWidget *window_content_widget(pl_window *window) { return window ? window->content : nullptr; }

const pl_window_callbacks *window_callbacks(pl_window *window) {
  return window && window->callbacks.has() ? &window->callbacks.get() : nullptr;
}

pl_point window_seam_point(pl_window *window, double x, double y) { return {x, window->content_size.height - y}; }

GtkGesture *window_primary_gesture(pl_window *window) { return window->content ? window->primary : nullptr; }

void window_take_press(pl_window *window) {
  if (!window->content || !window->primary) return;
  window->press_taken = true;
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(window->primary));
}

GtkOverlay *window_overlay(pl_window *window) {
  return window && window->overlay ? GTK_OVERLAY(window->overlay) : nullptr;
}

Text_input *window_text_input(pl_window *window) { return window ? window->input : nullptr; }

Scrollbar *window_scrollbar(pl_window *window) { return window ? window->scrollbar : nullptr; }

Line_entry *window_line_entry(pl_window *window) { return window ? window->line_entry : nullptr; }

void window_send_scroll_to(pl_window *w, double offset) {
  if (!w || !w->callbacks.has() || !w->callbacks.get().scroll_to) return;
  Ref<pl_window> held = Ref<pl_window>::retain(w);
  window_wake(w);
  w->callbacks.get().scroll_to(w->callbacks.get().data, offset);
}

void window_send_color_scheme(pl_window *w, int scheme) {
  if (!w || !w->callbacks.has() || !w->callbacks.get().color_scheme) return;
  Ref<pl_window> held = Ref<pl_window>::retain(w);
  window_wake(w);
  w->callbacks.get().color_scheme(w->callbacks.get().data, scheme);
}

namespace {

const pl_window_callbacks &cb(pl_window *w) { return w->callbacks.get(); }

void queue_draw(pl_window *w) {
  if (!w) return;
  w->draw_asked = true;
  if (w->content) gtk_widget_queue_draw(w->content);
}

// Mouse and scroll locations cross with the origin at the bottom left of the content area.
pl_point flipped(pl_window *w, double x, double y) { return window_seam_point(w, x, y); }

double frame_target_time(GdkFrameClock *clock) {
  gint64 frame = gdk_frame_clock_get_frame_time(clock);
  gint64 refresh = 0, presentation = 0;
  gdk_frame_clock_get_refresh_info(clock, frame, &refresh, &presentation);
  gint64 target = presentation > 0 ? presentation : frame + refresh;
  return double(target) / G_USEC_PER_SEC;
}

void call_update(pl_window *w, double target) {
  if (w->callbacks.has() && cb(w).update) cb(w).update(cb(w).data, target);
}

// ---- Drawing --------------------------------------------------------------------------------

void draw_layers(GtkDrawingArea *area, cairo_t *cr, int, int, gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  std::vector<Ref<pl_layer>> layers = w->layers;  // a callback may install other layers
  for (const Ref<pl_layer> &layer : layers) {
    if (!layer->callback.has() || !layer->callback.get().fn) continue;
    cairo_save(cr);
    cairo_translate(cr, layer->frame.x, layer->frame.y);
    cairo_rectangle(cr, 0, 0, layer->frame.width, layer->frame.height);
    cairo_clip(cr);
    pl_draw_context context{cr, static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(area)))};
    pl_draw_closure c = layer->callback.get();
    ++layer->drawing;
    c.fn(c.data, &context);
    if (--layer->drawing == 0) {
      std::vector<pl_draw_closure> retired = std::move(layer->retired);
      layer->retired.clear();
      for (const pl_draw_closure &old : retired)
        if (old.destroy) old.destroy(old.data);
    }
    cairo_restore(cr);
  }
}

gboolean on_tick(GtkWidget *, GdkFrameClock *clock, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  // The core's draw installs a new paint callback (or a new frame, or new layers) only when
  // something changed, and each of those asks for a redraw: an idle frame draws nothing.
  w->draw_asked = false;
  w->frame_asked = false;
  call_update(w.get(), frame_target_time(clock));
  if (w->draw_asked || w->frame_asked) return G_SOURCE_CONTINUE;
  // The clock stops after a frame that draws nothing and asks for no other: an idle window does
  // not wake the processor 60 times a second, and the next event finds the clock stopped, so its
  // frame starts at once instead of at a running clock's next beat (key-to-pixel under Xvfb:
  // ~16 ms when the clock ran ten idle frames more, ~6 ms now).
  w->tick_id = 0;
  return G_SOURCE_REMOVE;
}

// Every event that reaches the content may change the core's tree; it restarts the ticks
// before any controller handles it.
gboolean on_any_event(GtkEventControllerLegacy *, GdkEvent *, gpointer data) {
  penlark::gtk::window_wake(static_cast<pl_window *>(data));
  return FALSE;
}

// The content keeps the size it should have (600 x 400 when opened, the size it had when the
// menubar appears): the window grows or shrinks by the difference. A new default size only
// takes effect outside the allocation that reported the difference, hence the idle.
// The height of what the window shows above the content (the menubar), as last measured:
// later windows open at the right size at once.
int chrome_height = 0;

gboolean apply_fit(gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  w->fit_source = 0;
  if (w->window) gtk_window_set_default_size(GTK_WINDOW(w->window), w->fit_width, w->fit_height);
  return G_SOURCE_REMOVE;
}

void fit_content(pl_window *w, int width, int height) {
  if (!w->fit_pending || !w->window) return;
  int dw = static_cast<int>(std::lround(w->fit_target.width)) - width;
  int dh = static_cast<int>(std::lround(w->fit_target.height)) - height;
  if (dw == 0 && dh == 0) {
    w->fit_pending = false;
    chrome_height = gtk_widget_get_height(w->window) - height;
    return;
  }
  if (++w->fit_attempts > 3) {
    w->fit_pending = false;
    return;
  }
  gtk_window_get_default_size(GTK_WINDOW(w->window), &w->fit_width, &w->fit_height);
  w->fit_width += dw;
  w->fit_height += dh;
  if (!w->fit_source) w->fit_source = g_idle_add(apply_fit, w);
}

void on_resize(GtkDrawingArea *, int width, int height, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  window_wake(w.get());
  w->content_size = {double(width), double(height)};
  fit_content(w.get(), width, height);
  if (w->callbacks.has() && cb(w.get()).resized) cb(w.get()).resized(cb(w.get()).data, w->content_size);
  // Lay out for the new size before this frame paints.
  if (w->content)
    if (GdkFrameClock *clock = gtk_widget_get_frame_clock(w->content)) call_update(w.get(), frame_target_time(clock));
}

// ---- Pointer --------------------------------------------------------------------------------

// A press within the double-click time and distance of the one before counts one more click.
int count_click(pl_window *w, GtkGestureDrag *gesture, double x, double y) {
  GdkEvent *event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture));
  const guint32 time = event ? gdk_event_get_time(event) : 0;
  int double_click_time = 400;
  int double_click_distance = 5;
  if (w->content)
    g_object_get(gtk_widget_get_settings(w->content), "gtk-double-click-time", &double_click_time,
                 "gtk-double-click-distance", &double_click_distance, nullptr);
  const bool near =
      std::abs(x - w->last_press_x) <= double_click_distance && std::abs(y - w->last_press_y) <= double_click_distance;
  const bool soon = time >= w->last_press_time && time - w->last_press_time <= static_cast<guint32>(double_click_time);
  w->clicks = w->clicks > 0 && near && soon ? w->clicks + 1 : 1;
  w->last_press_time = time;
  w->last_press_x = x;
  w->last_press_y = y;
  return w->clicks;
}

void on_drag_begin(GtkGestureDrag *gesture, double x, double y, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  if (w->content) gtk_widget_grab_focus(w->content);
  w->drag_x = x;
  w->drag_y = y;
  w->press_taken = false;
  text_input_set_caret_hint(w->input, x, y);
  const int clicks = count_click(w.get(), gesture, x, y);
  const uint32_t flags = modifier_flags(gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)), 0);
  if (w->callbacks.has() && cb(w.get()).mouse_down)
    cb(w.get()).mouse_down(cb(w.get()).data, flipped(w.get(), x, y), clicks, flags);
}

void on_middle_pressed(GtkGestureClick *, int, double x, double y, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  if (w->content) gtk_widget_grab_focus(w->content);
  if (w->callbacks.has() && cb(w.get()).middle_click)
    cb(w.get()).middle_click(cb(w.get()).data, flipped(w.get(), x, y));
}

void on_drag_update(GtkGestureDrag *, double dx, double dy, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  if (w->press_taken) return;
  if (w->callbacks.has() && cb(w.get()).mouse_drag)
    cb(w.get()).mouse_drag(cb(w.get()).data, flipped(w.get(), w->drag_x + dx, w->drag_y + dy));
}

void on_drag_end(GtkGestureDrag *, double dx, double dy, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  if (std::exchange(w->press_taken, false)) return;
  if (w->callbacks.has() && cb(w.get()).mouse_up)
    cb(w.get()).mouse_up(cb(w.get()).data, flipped(w.get(), w->drag_x + dx, w->drag_y + dy));
}

void on_motion(GtkEventControllerMotion *, double x, double y, gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  w->pointer_x = x;
  w->pointer_y = y;
}

// ---- Scrolling ------------------------------------------------------------------------------

void send_scroll(pl_window *w, double dx, double dy, bool precise, int phase) {
  if (!w->callbacks.has() || !cb(w).scroll) return;
  // The platform convention crossing the seam: positive y moves toward the document's start
  // (GTK's positive dy moves toward its end).
  auto negated = [](double d) { return d == 0 ? 0.0 : -d; };
  pl_scroll_event e{flipped(w, w->pointer_x, w->pointer_y), negated(dx), negated(dy), precise, phase};
  cb(w).scroll(cb(w).data, e);
}

// Pixels of a smooth scroll that make one step of zoom.
constexpr double zoom_step_pixels = 40;

gboolean on_scroll(GtkEventControllerScroll *controller, double dx, double dy, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  bool precise = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
  // Ctrl with the wheel zooms: away from the user (up) enlarges.
  const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
  if ((state & GDK_CONTROL_MASK) && w->callbacks.has() && cb(w.get()).zoom) {
    if (dy != 0) cb(w.get()).zoom(cb(w.get()).data, -(precise ? dy / zoom_step_pixels : dy));
    return TRUE;
  }
  int phase = 0;
  if (w->scroll_begin_pending) {
    phase = 1;
    w->scroll_begin_pending = false;
    w->scroll_in_gesture = true;
  } else if (w->scroll_in_gesture) {
    phase = 2;
  }
  send_scroll(w.get(), dx, dy, precise, phase);
  return TRUE;
}

void on_scroll_begin(GtkEventControllerScroll *, gpointer data) {
  static_cast<pl_window *>(data)->scroll_begin_pending = true;
}

void on_scroll_end(GtkEventControllerScroll *, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  bool was_gesture = w->scroll_in_gesture;
  w->scroll_begin_pending = false;
  w->scroll_in_gesture = false;
  if (was_gesture) send_scroll(w.get(), 0, 0, true, 3);
}

// ---- Keys -----------------------------------------------------------------------------------

gboolean on_key_pressed(GtkEventControllerKey *controller, guint keyval, guint keycode, GdkModifierType state,
                        gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  GdkEvent *event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (w->callbacks.has() && cb(w.get()).key_down) {
    char chars[8] = {0};
    gunichar c = gdk_keyval_to_unicode(keyval);
    int len = c ? g_unichar_to_utf8(c, chars) : 0;
    // X11 and Wayland key codes are the kernel's evdev codes plus 8.
    auto code = static_cast<uint16_t>(keycode >= 8 ? keycode - 8 : keycode);
    bool propagate = cb(w.get()).key_down(cb(w.get()).data, code, chars, size_t(len), modifier_flags(state, keyval));
    if (!propagate) return TRUE;
  }
  return text_input_key_pressed(w->input, event, keyval, state);
}

void on_key_released(GtkEventControllerKey *controller, guint, guint, GdkModifierType, gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  text_input_key_released(w->input, gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)));
}

void on_focus_enter(GtkEventControllerFocus *, gpointer data) {
  window_wake(static_cast<pl_window *>(data));
  text_input_focus(static_cast<pl_window *>(data)->input, true);
}

void on_focus_leave(GtkEventControllerFocus *, gpointer data) {
  window_wake(static_cast<pl_window *>(data));
  text_input_focus(static_cast<pl_window *>(data)->input, false);
}

// ---- Focus ----------------------------------------------------------------------------------
// Hovering the menubar moves the keyboard focus to one of its items and GTK never gives it
// back, so keys would stop reaching the text. Focus goes back to the content as soon as no
// menu is open (a menu opened from the keyboard keeps it until it closes).

gboolean restore_focus(gpointer data);

void schedule_focus_restore(pl_window *w) {
  if (w->focus_source || !w->content) return;
  w->focus_source = g_idle_add(restore_focus, w);
}

void on_menu_closed(GtkPopover *, gpointer data) { schedule_focus_restore(static_cast<pl_window *>(data)); }

// True when a popover (an open menu) is showing; each popover found reports its closing.
bool watch_open_menus(pl_window *w, GtkWidget *widget) {
  bool open = false;
  for (GtkWidget *child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) {
      if (!g_object_get_data(G_OBJECT(child), "penlark-watched")) {
        g_object_set_data(G_OBJECT(child), "penlark-watched", GINT_TO_POINTER(1));
        g_signal_connect(child, "closed", G_CALLBACK(on_menu_closed), w);
      }
      if (gtk_widget_get_visible(child)) open = true;
    }
    if (watch_open_menus(w, child)) open = true;
  }
  return open;
}

// A widget floating over the content (the search bar's entries) keeps the focus it takes.
bool over_content(pl_window *w, GtkWidget *focus) {
  return focus && w->overlay && focus != w->content && gtk_widget_is_ancestor(focus, w->overlay);
}

gboolean restore_focus(gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  w->focus_source = 0;
  if (!w->window || !w->content) return G_SOURCE_REMOVE;
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(w->window));
  if (focus == w->content || over_content(w, focus)) return G_SOURCE_REMOVE;
  if (!watch_open_menus(w, w->window)) gtk_widget_grab_focus(w->content);
  return G_SOURCE_REMOVE;
}

void on_focus_widget(GObject *, GParamSpec *, gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  if (!w->window || !w->content) return;
  if (gtk_window_get_focus(GTK_WINDOW(w->window)) != w->content) schedule_focus_restore(w);
}

// ---- Active window ----------------------------------------------------------------------------

void report_active(pl_window *w) {
  if (!w->window || !w->callbacks.has() || !cb(w).active_changed) return;
  cb(w).active_changed(cb(w).data, gtk_window_is_active(GTK_WINDOW(w->window)));
}

void on_active_notify(GObject *, GParamSpec *, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  window_wake(w.get());  // what the window draws depends on it
  report_active(w.get());
}

gboolean on_frame_at(gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  w->frame_at_source = 0;
  window_wake(w);
  return G_SOURCE_REMOVE;
}

// ---- Life -----------------------------------------------------------------------------------

gboolean on_close_request(GtkWindow *, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  if (w->callbacks.has() && cb(w.get()).close) cb(w.get()).close(cb(w.get()).data);
  return FALSE;  // the window is destroyed; the application keeps running
}

// The window disposes of its content before it reports its own destruction.
void on_content_destroy(GtkWidget *, gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  text_input_destroy(w->input);
  w->input = nullptr;
  line_entry_destroy(w->line_entry);
  w->line_entry = nullptr;
  w->scrollbar = nullptr;
  w->content = nullptr;
  w->overlay = nullptr;
  w->tick_id = 0;  // the widget's tick callbacks went with it
}

void on_destroy(GtkWidget *, gpointer data) {
  Ref<pl_window> w = Ref<pl_window>::retain(static_cast<pl_window *>(data));
  if (w->focus_source) g_source_remove(w->focus_source);
  if (w->fit_source) g_source_remove(w->fit_source);
  if (w->frame_at_source) g_source_remove(w->frame_at_source);
  w->focus_source = w->fit_source = w->frame_at_source = 0;
  w->window = nullptr;
  color_scheme_remove_window(w.get());
  for (const Ref<pl_layer> &layer : w->layers)
    if (layer->owner == w.get()) layer->owner = nullptr;
  w->layers.clear();
  w->callbacks.reset();
}

void release_window(gpointer data) { pl_release(data); }

}  // namespace

void window_wake(pl_window *w) {
  if (!w) return;
  if (!w->tick_id && w->content) w->tick_id = gtk_widget_add_tick_callback(w->content, on_tick, w, nullptr);
}

void window_menubar_changed(pl_window *w) {
  if (!w || !w->window) return;
  if (!w->fit_pending) {
    w->fit_target = w->content_size;
    w->fit_attempts = 0;
  }
  w->fit_pending = true;
}

}  // namespace penlark::gtk

using namespace penlark::gtk;

extern "C" pl_window *app_open_window(pl_app *app, pl_window_setup setup) {
  Owned<pl_window_setup> setup_closure(setup);
  GtkApplication *gtk = app_gtk(app);
  if (!gtk) return nullptr;

  auto *w = new pl_window;  // this reference goes to the caller
  GtkWidget *window = gtk_application_window_new(gtk);
  w->window = window;
  pl_retain(w);  // the GTK window's reference, dropped when it is finalized
  g_object_set_data_full(G_OBJECT(window), "penlark-window", w, release_window);
  gtk_window_set_title(GTK_WINDOW(window), "Penlark");
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 400 + chrome_height);

  GtkWidget *content = content_widget_new(w);
  w->content = content;
  gtk_widget_set_focusable(content, TRUE);
  gtk_widget_set_hexpand(content, TRUE);
  gtk_widget_set_vexpand(content, TRUE);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(content), draw_layers, w, nullptr);
  g_signal_connect(content, "resize", G_CALLBACK(on_resize), w);
  g_signal_connect(content, "destroy", G_CALLBACK(on_content_destroy), w);
  GtkWidget *overlay = gtk_overlay_new();
  w->overlay = overlay;
  gtk_overlay_set_child(GTK_OVERLAY(overlay), content);
  gtk_window_set_child(GTK_WINDOW(window), overlay);
  w->scrollbar = scrollbar_create(w, GTK_OVERLAY(overlay));
  w->line_entry = line_entry_create(w, content);

  GtkGesture *drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  g_signal_connect(drag, "drag-begin", G_CALLBACK(on_drag_begin), w);
  g_signal_connect(drag, "drag-update", G_CALLBACK(on_drag_update), w);
  g_signal_connect(drag, "drag-end", G_CALLBACK(on_drag_end), w);
  gtk_widget_add_controller(content, GTK_EVENT_CONTROLLER(drag));
  w->primary = drag;
  context_menu_attach(w, content);
  drag_and_drop_attach(w, content);

  GtkGesture *middle = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(middle), GDK_BUTTON_MIDDLE);
  g_signal_connect(middle, "pressed", G_CALLBACK(on_middle_pressed), w);
  gtk_widget_add_controller(content, GTK_EVENT_CONTROLLER(middle));

  GtkEventController *motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "enter", G_CALLBACK(on_motion), w);
  g_signal_connect(motion, "motion", G_CALLBACK(on_motion), w);
  gtk_widget_add_controller(content, motion);

  GtkEventController *scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  g_signal_connect(scroll, "scroll", G_CALLBACK(on_scroll), w);
  g_signal_connect(scroll, "scroll-begin", G_CALLBACK(on_scroll_begin), w);
  g_signal_connect(scroll, "scroll-end", G_CALLBACK(on_scroll_end), w);
  gtk_widget_add_controller(content, scroll);

  GtkEventController *keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), w);
  g_signal_connect(keys, "key-released", G_CALLBACK(on_key_released), w);
  gtk_widget_add_controller(content, keys);

  GtkEventController *focus = gtk_event_controller_focus_new();
  g_signal_connect(focus, "enter", G_CALLBACK(on_focus_enter), w);
  g_signal_connect(focus, "leave", G_CALLBACK(on_focus_leave), w);
  gtk_widget_add_controller(content, focus);

  w->input = text_input_create(w, content);
  GtkEventController *events = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(events, GTK_PHASE_CAPTURE);
  g_signal_connect(events, "event", G_CALLBACK(on_any_event), w);
  gtk_widget_add_controller(content, events);
  window_wake(w);
  g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), w);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(window, "notify::focus-widget", G_CALLBACK(on_focus_widget), w);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_notify), w);

  if (setup.fn) w->callbacks.reset(setup.fn(setup.data, w));
  setup_closure.reset();
  // The scheme is known before the first frame, and followed from then on.
  color_scheme_add_window(w);

  gtk_window_set_focus(GTK_WINDOW(window), content);
  gtk_window_present(GTK_WINDOW(window));
  if (w->callbacks.has() && cb(w).opened) cb(w).opened(cb(w).data);
  // The core takes a new window for active; until the platform makes it so, it is not.
  if (!gtk_window_is_active(GTK_WINDOW(window))) report_active(w);
  return w;
}

extern "C" pl_size window_content_size(pl_window *window) { return window->content_size; }

extern "C" void window_set_cursor(pl_window *window, int cursor_code) {
  const char *name = cursor_name(cursor_code);
  if (window->cursor == name) return;
  window->cursor = name;
  if (window->content) gtk_widget_set_cursor_from_name(window->content, name);
}

extern "C" void window_request_frame(pl_window *window) {
  window->frame_asked = true;
  window_wake(window);
}

extern "C" void window_request_frame_at(pl_window *window, double time) {
  if (window->frame_at_source && window->frame_at == time) return;
  if (window->frame_at_source) g_source_remove(window->frame_at_source);
  window->frame_at_source = 0;
  if (!window->content) return;
  // The frames' target times are on the monotonic clock.
  const double delay = time - double(g_get_monotonic_time()) / G_USEC_PER_SEC;
  if (delay <= 0) {
    window_request_frame(window);
    return;
  }
  window->frame_at = time;
  window->frame_at_source = g_timeout_add(static_cast<guint>(std::ceil(delay * 1000)), on_frame_at, window);
}

extern "C" pl_caret_blink window_caret_blink(pl_window *window) {
  GtkSettings *settings = window->content ? gtk_widget_get_settings(window->content) : gtk_settings_get_default();
  gboolean blink = TRUE;
  int cycle_ms = 1200, timeout_s = 10;
  if (settings)
    g_object_get(settings, "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &cycle_ms, "gtk-cursor-blink-timeout",
                 &timeout_s, nullptr);
  // A timeout of zero means no blinking, as in GTK's own text views.
  return {blink && cycle_ms > 0 && timeout_s > 0, cycle_ms / 1000.0, double(timeout_s)};
}

extern "C" void window_set_layers(pl_window *window, pl_layer *const *layers, size_t count) {
  std::vector<Ref<pl_layer>> next;
  next.reserve(count);
  for (size_t i = 0; i < count; ++i)
    if (layers[i]) next.push_back(Ref<pl_layer>::retain(layers[i]));
  for (const Ref<pl_layer> &old : window->layers)
    if (old->owner == window) old->owner = nullptr;
  if (window->content)
    for (const Ref<pl_layer> &layer : next) layer->owner = window;
  window->layers = std::move(next);
  queue_draw(window);
}

extern "C" pl_layer *layer_create(void) { return new pl_layer; }

extern "C" void layer_update(pl_layer *layer, pl_draw_closure callback) {
  if (layer->drawing > 0 && layer->callback.has())
    layer->retired.push_back(layer->callback.release());  // still running: destroyed after it
  layer->callback.reset(callback);
  queue_draw(layer->owner);
}

extern "C" pl_rect layer_frame(pl_layer *layer) { return layer->frame; }

extern "C" void layer_set_frame(pl_layer *layer, pl_rect frame) {
  layer->frame = frame;
  queue_draw(layer->owner);
}

extern "C" void draw_rect(pl_draw_context *context, pl_point origin, pl_size size, pl_color color) {
  cairo_t *cr = context->cr;
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_rectangle(cr, origin.x, origin.y, size.width, size.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

extern "C" void draw_rect_outline(pl_draw_context *context, pl_point origin, pl_size size, pl_color color,
                                  double line_width) {
  cairo_t *cr = context->cr;
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_set_line_width(cr, line_width);
  cairo_rectangle(cr, origin.x, origin.y, size.width, size.height);
  cairo_stroke(cr);
  cairo_restore(cr);
}
