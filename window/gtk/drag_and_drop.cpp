// Drag and drop of text: the window's own drags begin when the core asks (a press inside a
// selection that moved past the drag threshold), as GTK's text views begin theirs, and drops of
// text onto the content (the window's own drag, or another program's) go to the core.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "std/utf8.h"
#include "window/gtk/shell_internal.h"
#include "window/gtk/text_provider.h"

using penlark::gtk::Ref;

namespace {

constexpr const char *state_key = "penlark-drag-and-drop";

// A window's drag and drop, kept on its content widget.
struct Dnd {
  pl_window *window = nullptr;  // not retained: the content dies before the window
  GdkDrag *drag = nullptr;      // the window's own drag, while it lasts (a reference)
  bool dropped_here = false;    // it was dropped on the content
};

Dnd *dnd_of(GtkWidget *content) {
  return content ? static_cast<Dnd *>(g_object_get_data(G_OBJECT(content), state_key)) : nullptr;
}

void free_dnd(gpointer data) {
  auto *d = static_cast<Dnd *>(data);
  if (d->drag) g_object_unref(d->drag);
  delete d;
}

bool takes_drops(pl_window *w) {
  const pl_window_callbacks *cb = penlark::gtk::window_callbacks(w);
  return cb && cb->drop;
}

// What a drop does: the window's own text moves unless the drag asks only for a copy (Ctrl
// held); another program's is copied unless it may only be moved.
GdkDragAction action_for(const Dnd &d, GdkDrop *drop) {
  const GdkDragAction offered = gdk_drop_get_actions(drop);
  const bool own = d.drag && gdk_drop_get_drag(drop) == d.drag;
  const GdkDragAction first = own ? GDK_ACTION_MOVE : GDK_ACTION_COPY;
  const GdkDragAction second = own ? GDK_ACTION_COPY : GDK_ACTION_MOVE;
  return (offered & first) ? first : (offered & second) ? second : static_cast<GdkDragAction>(0);
}

GdkDragAction on_motion(GtkDropTargetAsync *, GdkDrop *drop, double x, double y, gpointer data) {
  auto *d = static_cast<Dnd *>(data);
  Ref<pl_window> w = Ref<pl_window>::retain(d->window);
  if (!takes_drops(w.get())) return static_cast<GdkDragAction>(0);
  const pl_window_callbacks *cb = penlark::gtk::window_callbacks(w.get());
  if (cb->drop_motion) cb->drop_motion(cb->data, penlark::gtk::window_seam_point(w.get(), x, y));
  penlark::gtk::window_wake(w.get());
  return action_for(*d, drop);
}

void on_leave(GtkDropTargetAsync *, GdkDrop *, gpointer data) {
  auto *d = static_cast<Dnd *>(data);
  Ref<pl_window> w = Ref<pl_window>::retain(d->window);
  const pl_window_callbacks *cb = penlark::gtk::window_callbacks(w.get());
  if (cb && cb->drop_leave) cb->drop_leave(cb->data);
  penlark::gtk::window_wake(w.get());
}

// Another program's text arriving for a drop.
struct Pending_drop {
  Ref<pl_window> window;
  pl_point at;
  GdkDragAction action;
};

void on_read(GObject *source, GAsyncResult *result, gpointer data) {
  auto *p = static_cast<Pending_drop *>(data);
  GdkDrop *drop = GDK_DROP(source);
  const GValue *value = gdk_drop_read_value_finish(drop, result, nullptr);
  const char *text = value && G_VALUE_HOLDS_STRING(value) ? g_value_get_string(value) : nullptr;
  const pl_window_callbacks *cb = penlark::gtk::window_callbacks(p->window.get());
  if (text && cb && cb->drop) cb->drop(cb->data, p->at, text, std::strlen(text), false);
  gdk_drop_finish(drop, text ? p->action : static_cast<GdkDragAction>(0));
  penlark::gtk::window_wake(p->window.get());
  delete p;
}

gboolean on_drop(GtkDropTargetAsync *, GdkDrop *drop, double x, double y, gpointer data) {
  auto *d = static_cast<Dnd *>(data);
  Ref<pl_window> w = Ref<pl_window>::retain(d->window);
  const GdkDragAction action = action_for(*d, drop);
  if (!takes_drops(w.get()) || !action) return FALSE;
  const pl_point at = penlark::gtk::window_seam_point(w.get(), x, y);
  if (d->drag && gdk_drop_get_drag(drop) == d->drag) {
    // The window's own text: the core has it and moves it (or copies it) itself.
    d->dropped_here = true;
    const pl_window_callbacks *cb = penlark::gtk::window_callbacks(w.get());
    cb->drop(cb->data, at, nullptr, 0, action == GDK_ACTION_COPY);
    gdk_drop_finish(drop, action);
    penlark::gtk::window_wake(w.get());
    return TRUE;
  }
  gdk_drop_read_value_async(drop, G_TYPE_STRING, G_PRIORITY_DEFAULT, nullptr, on_read, new Pending_drop{w, at, action});
  return TRUE;
}

// The end of the window's own drag, reported once.
void finish(Dnd *d, int outcome) {
  if (!d->drag) return;
  GdkDrag *drag = std::exchange(d->drag, nullptr);
  g_signal_handlers_disconnect_by_data(drag, d);
  g_object_unref(drag);
  Ref<pl_window> w = Ref<pl_window>::retain(d->window);
  const pl_window_callbacks *cb = penlark::gtk::window_callbacks(w.get());
  if (cb && cb->drag_end) cb->drag_end(cb->data, outcome);
  penlark::gtk::window_wake(w.get());
}

void on_dnd_finished(GdkDrag *drag, gpointer data) {
  auto *d = static_cast<Dnd *>(data);
  gdk_drag_drop_done(drag, TRUE);
  const int outcome = d->dropped_here                                         ? PL_DRAG_DROPPED_HERE
                      : gdk_drag_get_selected_action(drag) == GDK_ACTION_MOVE ? PL_DRAG_MOVED
                                                                              : PL_DRAG_COPIED;
  finish(d, outcome);
}

void on_drag_cancel(GdkDrag *drag, GdkDragCancelReason, gpointer data) {
  gdk_drag_drop_done(drag, FALSE);
  finish(static_cast<Dnd *>(data), PL_DRAG_CANCELLED);
}

// What the pointer carries: the start of the text, on a line or a few.
GtkWidget *drag_icon_label(const std::string &shown) {
  GtkWidget *label = gtk_label_new(nullptr);
  gchar *valid = g_utf8_make_valid(shown.data(), static_cast<gssize>(shown.size()));
  gtk_label_set_text(GTK_LABEL(label), valid);
  g_free(valid);
  gtk_label_set_lines(GTK_LABEL(label), 3);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_add_css_class(label, "dnd");
  return label;
}

}  // namespace

namespace penlark::gtk {

void drag_and_drop_attach(pl_window *window, GtkWidget *content) {
  auto *d = new Dnd{window};
  g_object_set_data_full(G_OBJECT(content), state_key, d, free_dnd);
  GdkContentFormats *formats = gdk_content_formats_new_for_gtype(G_TYPE_STRING);
  GtkDropTargetAsync *target =
      gtk_drop_target_async_new(formats, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  g_signal_connect(target, "drag-enter", G_CALLBACK(on_motion), d);
  g_signal_connect(target, "drag-motion", G_CALLBACK(on_motion), d);
  g_signal_connect(target, "drag-leave", G_CALLBACK(on_leave), d);
  g_signal_connect(target, "drop", G_CALLBACK(on_drop), d);
  gtk_widget_add_controller(content, GTK_EVENT_CONTROLLER(target));
}

}  // namespace penlark::gtk

extern "C" double window_drag_threshold(pl_window *window) {
  int threshold = 8;
  if (GtkWidget *content = penlark::gtk::window_content_widget(window))
    g_object_get(gtk_widget_get_settings(content), "gtk-dnd-drag-threshold", &threshold, nullptr);
  return threshold;
}

extern "C" bool window_begin_drag(pl_window *window, pl_text_source text) {
  GtkWidget *content = penlark::gtk::window_content_widget(window);
  Dnd *d = dnd_of(content);
  GtkGesture *press = penlark::gtk::window_primary_gesture(window);
  GdkDevice *device = press ? gtk_gesture_get_device(press) : nullptr;
  GtkNative *native = content ? gtk_widget_get_native(content) : nullptr;
  GdkSurface *surface = native ? gtk_native_get_surface(native) : nullptr;
  double start_x = 0, start_y = 0;
  if (!d || d->drag || !device || !surface ||
      !gtk_gesture_drag_get_start_point(GTK_GESTURE_DRAG(press), &start_x, &start_y)) {
    if (text.destroy) text.destroy(text.data);
    return false;
  }
  // The drag starts from the press: its offset from where the pointer is now.
  double x = 0, y = 0, shift_x = 0, shift_y = 0, px = 0, py = 0;
  gtk_widget_translate_coordinates(content, GTK_WIDGET(native), start_x, start_y, &x, &y);
  gtk_native_get_surface_transform(native, &shift_x, &shift_y);
  gdk_surface_get_device_position(surface, device, &px, &py, nullptr);
  // The pointer shows the text's start; a taker reads the rest, piece by piece, as it needs it.
  std::string start(std::min<size_t>(text.size, 400), '\0');
  if (text.read && !start.empty()) text.read(text.data, 0, start.data(), start.size());
  if (start.size() < text.size) start.resize(static_cast<size_t>(penlark::utf8::char_start_at_or_before(start, 400)));
  GdkContentProvider *provider = penlark::gtk::text_provider_new(text);
  GdkDrag *drag =
      gdk_drag_begin(surface, device, provider, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE),
                     std::round(px - (x + shift_x)), std::round(py - (y + shift_y)));
  g_object_unref(provider);
  if (!drag) return false;
  d->drag = drag;
  d->dropped_here = false;
  g_signal_connect(drag, "dnd-finished", G_CALLBACK(on_dnd_finished), d);
  g_signal_connect(drag, "cancel", G_CALLBACK(on_drag_cancel), d);
  gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag)), drag_icon_label(start));
  penlark::gtk::window_take_press(window);
  return true;
}
