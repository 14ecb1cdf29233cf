// Menus: the core builds a tree of menus and items; the installed main menu becomes a GMenu
// menubar whose items are application actions.
#include <initializer_list>
#include <string>
#include <utility>

#include "window/gtk/shell_internal.h"

using penlark::gtk::Owned;
using penlark::gtk::Ref;

struct pl_menu final : penlark::gtk::Object {
  std::string title;
  std::vector<Ref<pl_menu_item>> entries;  // an empty reference is a separator
  bool in_bar = false;                     // the installed menubar shows it: a change rebuilds it
};

struct pl_menu_item final : penlark::gtk::Object {
  std::string title;
  Owned<pl_closure> callback;
  std::string key;
  Ref<pl_menu> submenu;
  bool has_state = false;
  bool state = false;
  bool enabled = true;
  bool in_bar = false;
  GSimpleAction *action = nullptr;  // the installed menubar's action, while it exists (weak)
  ~pl_menu_item() override {
    // GObject holds the address of this field and would write null into freed memory if the action
    // outlived the item. That can happen for an item with a state but no callback, since its
    // action does not retain it.
    if (action) g_object_remove_weak_pointer(G_OBJECT(action), reinterpret_cast<gpointer *>(&action));
  }
};

namespace penlark::gtk {

namespace {

unsigned next_action = 0;

void activate_item(GSimpleAction *, GVariant *, gpointer data) {
  auto *item = static_cast<pl_menu_item *>(data);
  // The callback may change the menus, and a rebuild may drop the action along with the reference
  // it holds on the item. This extra reference keeps the item, and the closure `c` refers to,
  // alive until the call returns.
  Ref<pl_menu_item> keep = Ref<pl_menu_item>::retain(item);
  const pl_closure &c = item->callback.get();
  if (c.fn) c.fn(c.data);
}

void release_item(gpointer data) { pl_release(data); }

// An item that does nothing. GTK draws an item without an action as if it worked, so it names
// the application's one disabled action and is drawn greyed.
GMenuItem *inert_item(const std::string &label) {
  return g_menu_item_new(label.c_str(), (std::string("app.") + inert_action).c_str());
}

// The model of a menu's items, each made by `item_of` (a new item), in sections: a separator
// ends one, and a section with no item is left out.
template <class Item_of>
GMenu *sectioned_model(pl_menu *menu, Item_of item_of) {
  GMenu *model = g_menu_new();
  GMenu *section = g_menu_new();
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(model, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const Ref<pl_menu_item> &entry : menu->entries) {
    if (!entry) {
      close_section();
      continue;
    }
    GMenuItem *mi = item_of(entry.get());
    g_menu_append_item(section, mi);
    g_object_unref(mi);
  }
  close_section();
  g_object_unref(section);
  return model;
}

GMenu *menu_model(pl_menu *menu, GtkApplication *app, std::vector<std::string> &actions,
                  const Platform_menus &platform);

// A title as GTK's menus show it as it is: a single underscore there marks a mnemonic (the
// "_" of a language's tag, "de_DE", would vanish), a doubled one shows as one.
std::string shown_as_is(const std::string &title) {
  std::string out;
  for (const char c : title) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

GMenuItem *item_model(pl_menu_item *item, GtkApplication *app, std::vector<std::string> &actions,
                      const std::string &title, const Platform_menus &platform) {
  const std::string label = shown_as_is(title);
  item->in_bar = true;
  // There are no services on this platform to fill the services menu: the item that would
  // open it stays, greyed.
  if (item->submenu && item->submenu.get() == platform.services && item->submenu->entries.empty())
    return inert_item(label);
  if (item->submenu) {
    GMenu *sub = menu_model(item->submenu.get(), app, actions, platform);
    GMenuItem *mi = g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(sub));
    g_object_unref(sub);
    return mi;
  }
  if (!item->callback.has() && !item->has_state) return inert_item(label);

  std::string name = "menu-item-" + std::to_string(++next_action);
  GSimpleAction *action = item->has_state
                              ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(item->state))
                              : g_simple_action_new(name.c_str(), nullptr);
  if (item->callback.has()) {
    pl_retain(item);
    g_object_set_data_full(G_OBJECT(action), "penlark-item", item, release_item);
    g_signal_connect(action, "activate", G_CALLBACK(activate_item), item);
    g_simple_action_set_enabled(action, item->enabled);
  } else {
    g_simple_action_set_enabled(action, FALSE);
  }
  // Enabling follows the item without rebuilding the menubar.
  if (item->action) g_object_remove_weak_pointer(G_OBJECT(item->action), reinterpret_cast<gpointer *>(&item->action));
  item->action = action;
  g_object_add_weak_pointer(G_OBJECT(action), reinterpret_cast<gpointer *>(&item->action));
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
  actions.push_back(name);

  std::string detailed = "app." + name;
  std::string accel = accelerator_of_key(item->key);
  if (!accel.empty()) {
    const char *accels[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
  }
  return g_menu_item_new(label.c_str(), detailed.c_str());
}

// Each call makes one section, so the two calls for the windows menu leave a dividing line between
// their items.
void append_section(GMenu *model, std::initializer_list<std::pair<const char *, const char *>> items) {
  GMenu *section = g_menu_new();
  for (const auto &[label, action] : items) g_menu_append(section, label, (std::string("app.") + action).c_str());
  g_menu_append_section(model, nullptr, G_MENU_MODEL(section));
  g_object_unref(section);
}

GMenu *menu_model(pl_menu *menu, GtkApplication *app, std::vector<std::string> &actions,
                  const Platform_menus &platform) {
  menu->in_bar = true;
  GMenu *model = sectioned_model(
      menu, [&](pl_menu_item *item) { return item_model(item, app, actions, item->title, platform); });
  // What the platform adds to its windows and help menus.
  if (menu == platform.windows) {
    append_section(model, {{"Minimise", minimise_action}});
    append_section(model, {{"Penlark", show_window_action}});
  }
  if (menu == platform.help) append_section(model, {{"Keyboard Shortcuts", shortcuts_action}});
  return model;
}

}  // namespace

GMenu *menubar_model(pl_menu *main_menu, GtkApplication *app, std::vector<std::string> &actions,
                     const Platform_menus &platform) {
  GMenu *bar = g_menu_new();
  for (const Ref<pl_menu_item> &entry : main_menu->entries) {
    if (!entry) continue;  // a menubar has no separators
    // The bar shows a submenu by its title; the untitled application menu by the program's.
    std::string label = entry->submenu && !entry->submenu->title.empty() ? entry->submenu->title
                        : !entry->title.empty()                          ? entry->title
                                                                         : std::string("Penlark");
    // The label is passed in because the bar may name an entry by its submenu, whereas deeper
    // levels use the entry's own title.
    GMenuItem *mi = item_model(entry.get(), app, actions, label, platform);
    g_menu_append_item(bar, mi);
    g_object_unref(mi);
  }
  return bar;
}

namespace {

void collect_shortcuts(pl_menu *menu, Shortcut_group &group) {
  for (const Ref<pl_menu_item> &entry : menu->entries) {
    if (!entry) continue;
    // Nested menus are flattened into the same group, their shortcuts placed before the item's
    // own.
    if (entry->submenu) collect_shortcuts(entry->submenu.get(), group);
    if (!entry->callback.has()) continue;
    std::string accel = accelerator_of_key(entry->key);
    if (!accel.empty()) group.shortcuts.push_back({entry->title, {accel}});
  }
}

}  // namespace

std::vector<Shortcut_group> menu_shortcut_groups(pl_menu *main_menu) {
  std::vector<Shortcut_group> groups;
  if (!main_menu) return groups;
  for (const Ref<pl_menu_item> &entry : main_menu->entries) {
    if (!entry || !entry->submenu) continue;
    Shortcut_group group{entry->submenu->title.empty() ? "Penlark" : entry->submenu->title, {}};
    collect_shortcuts(entry->submenu.get(), group);
    if (!group.shortcuts.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

GMenu *detached_menu_model(pl_menu *menu, GActionMap *actions, std::string_view prefix) {
  int n = 0;
  return sectioned_model(menu, [&](pl_menu_item *item) {
    const std::string name = "item-" + std::to_string(++n);
    GSimpleAction *action = g_simple_action_new(name.c_str(), nullptr);
    if (item->callback.has()) {
      pl_retain(item);
      g_object_set_data_full(G_OBJECT(action), "penlark-item", item, release_item);
      g_signal_connect(action, "activate", G_CALLBACK(activate_item), item);
    }
    g_simple_action_set_enabled(action, item->callback.has() && item->enabled);
    g_action_map_add_action(actions, G_ACTION(action));
    g_object_unref(action);
    const std::string detailed = std::string(prefix) + "." + name;
    GMenuItem *mi = g_menu_item_new(item->title.c_str(), detailed.c_str());
    const std::string accel = accelerator_of_key(item->key);
    if (!accel.empty()) g_menu_item_set_attribute(mi, "accel", "s", accel.c_str());
    return mi;
  });
}

}  // namespace penlark::gtk

// A new handle starts with one reference, which belongs to the caller; menus and items take their
// own when it is added to them.
extern "C" pl_menu *menu_create(void) { return new pl_menu; }

extern "C" pl_menu *menu_create_with_title(const char *title, size_t title_len) {
  auto *m = new pl_menu;
  // A null title counts as empty whatever the length says. The text is taken by length and needs
  // no terminating NUL.
  m->title.assign(title ? title : "", title ? title_len : 0);
  return m;
}

extern "C" pl_menu_item *menu_item_create(const char *title, size_t title_len, const pl_closure *callback,
                                          const char *key, size_t key_len) {
  auto *item = new pl_menu_item;
  item->title.assign(title ? title : "", title ? title_len : 0);
  // The record is copied and its destroy will be called once, when the item dies, so the item
  // takes over the closure's data.
  if (callback) item->callback.reset(*callback);
  item->key.assign(key ? key : "", key ? key_len : 0);
  return item;
}

extern "C" pl_menu_item *menu_item_create_blank(void) { return new pl_menu_item; }

// Menus and items the menubar does not show (a context menu's) change without rebuilding it.
extern "C" void menu_add_submenu(pl_menu_item *item, pl_menu *menu) {
  item->submenu = Ref<pl_menu>::retain(menu);
  if (item->in_bar) penlark::gtk::menus_changed();
}

extern "C" void menu_item_set_state(pl_menu_item *item, bool on) {
  item->has_state = true;
  item->state = on;
  if (item->in_bar) penlark::gtk::menus_changed();
}

extern "C" void menu_item_set_enabled(pl_menu_item *item, bool enabled) {
  item->enabled = enabled;
  // With no live action the stored flag is enough, as item_model reads it when it next builds one.
  if (item->action && item->callback.has()) g_simple_action_set_enabled(item->action, enabled);
}

extern "C" void menu_add_item(pl_menu *menu, pl_menu_item *item) {
  menu->entries.push_back(Ref<pl_menu_item>::retain(item));
  if (menu->in_bar) penlark::gtk::menus_changed();
}

extern "C" void menu_add_separator(pl_menu *menu) {
  menu->entries.emplace_back();
  if (menu->in_bar) penlark::gtk::menus_changed();
}
