// The content's context menu: a press of the secondary button goes to the core, which builds
// the menu and asks for it to be shown; it shows as a GtkPopoverMenu at the pointer (or at the
// caret, for the keys), as GTK's text views show theirs.
#include <algorithm>
#include <cmath>

#include "window/gtk/shell_internal.h"

using penlark::gtk::Ref;

namespace {

constexpr const char *popover_key = "penlark-context-menu";

void on_secondary_pressed(GtkGestureClick *gesture, int, double x, double y, gpointer data) {
  auto *w = static_cast<pl_window *>(data);
  Ref<pl_window> keep = Ref<pl_window>::retain(w);
  GtkWidget *content = penlark::gtk::window_content_widget(w);
  if (content) gtk_widget_grab_focus(content);
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  const pl_window_callbacks *cb = penlark::gtk::window_callbacks(w);
  if (cb && cb->secondary_press) cb->secondary_press(cb->data, penlark::gtk::window_seam_point(w, x, y));
}

gboolean unparent_later(gpointer popover) {
  if (gtk_widget_get_parent(GTK_WIDGET(popover))) gtk_widget_unparent(GTK_WIDGET(popover));
  g_object_unref(popover);
  return G_SOURCE_REMOVE;
}

// A closed menu goes once its item (if one was chosen) has acted: GTK activates the item after
// the popover closes.
void on_closed(GtkPopover *popover, gpointer content) {
  if (g_object_get_data(G_OBJECT(content), popover_key) == popover)
    g_object_set_data(G_OBJECT(content), popover_key, nullptr);
  g_idle_add(unparent_later, g_object_ref(popover));
}

gboolean popup_later(gpointer popover) {
  if (gtk_widget_get_parent(GTK_WIDGET(popover))) gtk_popover_popup(GTK_POPOVER(popover));
  g_object_unref(popover);
  return G_SOURCE_REMOVE;
}

}  // namespace

namespace penlark::gtk {

void context_menu_attach(pl_window *window, GtkWidget *content) {
  GtkGesture *secondary = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
  g_signal_connect(secondary, "pressed", G_CALLBACK(on_secondary_pressed), window);
  gtk_widget_add_controller(content, GTK_EVENT_CONTROLLER(secondary));
}

}  // namespace penlark::gtk

extern "C" void window_show_context_menu(pl_window *window, pl_menu *menu, pl_rect at) {
  GtkWidget *content = penlark::gtk::window_content_widget(window);
  if (!content || !menu) return;
  if (auto *open = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(content), popover_key)))
    gtk_popover_popdown(GTK_POPOVER(open));
  // The items act through a group of actions of their own, replacing the last menu's.
  GSimpleActionGroup *actions = g_simple_action_group_new();
  GMenu *model = penlark::gtk::detached_menu_model(menu, G_ACTION_MAP(actions), "context");
  gtk_widget_insert_action_group(content, "context", G_ACTION_GROUP(actions));
  g_object_unref(actions);
  GtkWidget *popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
  g_object_unref(model);
  gtk_widget_set_parent(popover, content);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  const GdkRectangle rect{static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y)),
                          std::max(1, static_cast<int>(std::ceil(at.width))),
                          std::max(1, static_cast<int>(std::ceil(at.height)))};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &rect);
  g_object_set_data(G_OBJECT(content), popover_key, popover);
  g_signal_connect(popover, "closed", G_CALLBACK(on_closed), content);
  g_idle_add(popup_later, g_object_ref(popover));
}
