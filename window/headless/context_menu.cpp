// The headless shell's context menus: the core's request is recorded on the window until a test
// chooses an item from it or dismisses it.
#include "window/headless/internal.h"

namespace penlark::headless {

void secondary_press_at(pl_window *w, Point p) {
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.secondary_press) c.secondary_press(c.data, {p.x, w->size.height - p.y});
  });
}

std::optional<Context_menu> context_menu(pl_window *w) {
  if (w->context_menu == nullptr) return std::nullopt;
  const pl_rect &r = w->context_menu_at;
  return Context_menu{menu_tree(w->context_menu), Rect{r.x, r.y, r.width, r.height}};
}

int context_menus_shown(pl_window *w) { return w->context_menus_shown; }

void dismiss_context_menu(pl_window *w) {
  pl_release(w->context_menu);
  w->context_menu = nullptr;
}

bool choose_context_menu_item(pl_window *w, std::string_view title) {
  if (w->context_menu == nullptr) return false;
  pl_menu *menu = w->context_menu;
  pl_retain(menu);
  pl_menu_item *found = nullptr;
  for (pl_menu_item *item : menu->items)
    if (item != nullptr && item->title == title) found = item;
  // The menu closes before the item acts, as a popover does.
  dismiss_context_menu(w);
  if (found != nullptr) activate_menu_item(found);
  pl_release(menu);
  return found != nullptr;
}

}  // namespace penlark::headless

extern "C" void window_show_context_menu(pl_window *window, pl_menu *menu, pl_rect at) {
  pl_retain(menu);
  pl_release(window->context_menu);
  window->context_menu = menu;
  window->context_menu_at = at;
  ++window->context_menus_shown;
}
