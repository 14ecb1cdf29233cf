// Menus and menu items. Item callbacks run unguarded, when the item is chosen.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "os/handle.h"

namespace penlark::os {

class Menu;

class Menu_item {
 public:
  explicit Menu_item(Handle<pl_menu_item> h) : h_(std::move(h)) {}
  // An empty callback makes an item with no action, shown greyed. `key` is one character used
  // with the command modifier, or "" for none.
  static Menu_item create(std::string_view title, std::function<void()> callback, std::string_view key = "");
  // An empty item, used to carry a submenu in the menu bar.
  static Menu_item create_blank();
  void add_submenu(const Menu &menu) const;
  void set_state(bool on) const;
  // A disabled item is shown greyed and cannot be chosen.
  void set_enabled(bool enabled) const;
  pl_menu_item *raw() const { return h_.get(); }

 private:
  Handle<pl_menu_item> h_;
};

class Menu {
 public:
  using Item = Menu_item;
  explicit Menu(Handle<pl_menu> h) : h_(std::move(h)) {}
  static Menu create();
  static Menu create(std::string_view title);
  void add_item(const Menu_item &item) const;
  void add_separator() const;
  pl_menu *raw() const { return h_.get(); }

 private:
  Handle<pl_menu> h_;
};

}  // namespace penlark::os
