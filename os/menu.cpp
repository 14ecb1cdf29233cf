/*
 * Wraps the shell's menu functions in counted handles: creation adopts the one reference the shell
 * hands out, and the other methods lend raw pointers without giving that reference up.
 */
#include "os/menu.h"

#include "os/closure.h"

namespace penlark::os {

Menu_item Menu_item::create(std::string_view title, std::function<void()> callback, std::string_view key) {
  // Boxing an empty std::function would instead make an item that throws std::bad_function_call
  // when chosen.
  if (!callback) {
    return Menu_item(
        Handle<pl_menu_item>::adopt(menu_item_create(title.data(), title.size(), nullptr, key.data(), key.size())));
  }
  // Whatever the callback captures stays alive until the shell destroys the closure, which can be
  // after this Menu_item is gone.
  pl_closure c = make_closure(std::move(callback));
  return Menu_item(
      Handle<pl_menu_item>::adopt(menu_item_create(title.data(), title.size(), &c, key.data(), key.size())));
}

Menu_item Menu_item::create_blank() { return Menu_item(Handle<pl_menu_item>::adopt(menu_item_create_blank())); }
void Menu_item::add_submenu(const Menu &menu) const { menu_add_submenu(raw(), menu.raw()); }
void Menu_item::set_state(bool on) const { menu_item_set_state(raw(), on); }
void Menu_item::set_enabled(bool enabled) const { menu_item_set_enabled(raw(), enabled); }

Menu Menu::create() { return Menu(Handle<pl_menu>::adopt(menu_create())); }
Menu Menu::create(std::string_view title) {
  return Menu(Handle<pl_menu>::adopt(menu_create_with_title(title.data(), title.size())));
}
void Menu::add_item(const Menu_item &item) const { menu_add_item(raw(), item.raw()); }
void Menu::add_separator() const { menu_add_separator(raw()); }

}  // namespace penlark::os
