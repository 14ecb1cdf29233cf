/*
 * Builds the application, Edit, Window and Help menus and hands the finished bar to the
 * application. Edit commands reach the session through a weak pointer when chosen. The session
 * keeps the Undo, Redo, Cut and Copy items, so that enable can later switch them as the document
 * changes, using the last shown state to skip calls that would change nothing.
 */
#include "bin/menu_bar.h"

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "bin/commands.h"
#include "bin/penlark.h"
#include "bin/window_life.h"

namespace penlark::editor {

void build_menus(const App_state &state) {
  // A copy, because the callbacks below capture it by value and run after this function has
  // returned.
  const os::App app = state.app;
  const auto &updater = state.session->startup.updater;

  os::Menu main_menu = os::Menu::create();
  os::Menu app_menu = os::Menu::create();

  app_menu.add_item(os::Menu_item::create("About Penlark...", [app] { app.show_about(); }));
  if (updater)
    app_menu.add_item(os::Menu_item::create("Check for Updates", [u = *updater] { u.check_for_updates(); }));
  else
    app_menu.add_item(os::Menu_item::create("Automatic updates disabled", {}));
  app_menu.add_separator();
  // An empty callback: the item only carries its submenu.
  os::Menu_item services_item = os::Menu_item::create("Services", {});
  os::Menu services = os::Menu::create();
  app.set_services_menu(services);
  services_item.add_submenu(services);
  app_menu.add_item(services_item);
  app_menu.add_separator();
  // No key: on Linux Ctrl+H is Replace's.
  app_menu.add_item(os::Menu_item::create("Hide Penlark", [app] { app.hide(); }));
  // Where the platform cannot hide other applications, the two items are shown inert.
  const bool others = app.can_hide_others();
  // Both arms are spelled as std::function because a lambda and an empty function have no common
  // type for the conditional.
  app_menu.add_item(os::Menu_item::create(
      "Hide Others", others ? std::function<void()>([app] { app.hide_others(); }) : std::function<void()>()));
  app_menu.add_item(os::Menu_item::create(
      "Show All", others ? std::function<void()>([app] { app.unhide_others(); }) : std::function<void()>()));
  app_menu.add_separator();
  app_menu.add_item(os::Menu_item::create(
      "Quit", [app] { app.quit(); }, "q"));

  // The main menu takes items, not menus, so each top-level menu hangs from a blank item.
  os::Menu_item app_carrier = os::Menu_item::create_blank();
  app_carrier.add_submenu(app_menu);
  main_menu.add_item(app_carrier);

  os::Menu edit_menu = os::Menu::create("Edit");
  // The session stores some of these items, so a shared pointer in their callbacks could make it
  // keep itself alive. If the session is gone when an item is chosen, nothing happens.
  std::weak_ptr<Session> weak = state.session;
  auto command_item = [&](std::string_view title, Edit_command command, std::string_view key) {
    return os::Menu_item::create(
        title,
        [weak, command] {
          if (auto s = weak.lock()) perform(*s, command);
        },
        key);
  };
  // The last member, shown, starts empty, so the first call of enable sets the items whatever
  // their state.
  Edit_menu_items items{command_item("Undo", Edit_command::Undo, "z"),
                        command_item("Redo", Edit_command::Redo, "Z"),
                        command_item("Cut", Edit_command::Cut, "x"),
                        command_item("Copy", Edit_command::Copy, "c"),
                        {}};
  edit_menu.add_item(items.undo);
  edit_menu.add_item(items.redo);
  edit_menu.add_separator();
  edit_menu.add_item(items.cut);
  edit_menu.add_item(items.copy);
  edit_menu.add_item(command_item("Paste", Edit_command::Paste, "v"));
  edit_menu.add_separator();
  edit_menu.add_item(command_item("Select All", Edit_command::Select_all, "a"));
  edit_menu.add_separator();
  edit_menu.add_item(command_item("Find…", Edit_command::Find, "f"));
  edit_menu.add_item(command_item("Find Next", Edit_command::Find_next, "g"));
  edit_menu.add_item(command_item("Find Previous", Edit_command::Find_previous, "G"));
  edit_menu.add_item(command_item("Replace…", Edit_command::Replace, "h"));
  edit_menu.add_item(command_item("Go to Line…", Edit_command::Go_to_line, "i"));
  edit_menu.add_separator();
  edit_menu.add_item(command_item("Zoom In", Edit_command::Zoom_in, "+"));
  edit_menu.add_item(command_item("Zoom Out", Edit_command::Zoom_out, "-"));
  edit_menu.add_item(command_item("Reset Zoom", Edit_command::Zoom_reset, "0"));
  // The separator is added only with a spelling object, so the menu does not end in a bare line
  // without one.
  if (const auto &spelling = state.session->spelling) {
    edit_menu.add_separator();
    spelling->add_menu_items(edit_menu);
  }
  // Comes after the items were added to the menu, since the move empties the local copy, and
  // before after_frame, which is given only the session and must find them there.
  state.session->edit_menu = std::move(items);
  after_frame(*state.session);
  os::Menu_item edit_carrier = os::Menu_item::create_blank();
  edit_carrier.add_submenu(edit_menu);
  main_menu.add_item(edit_carrier);

  os::Menu window_menu = os::Menu::create("Window");
  app.set_windows_menu(window_menu);
  os::Menu_item window_carrier = os::Menu_item::create_blank();
  window_carrier.add_submenu(window_menu);
  main_menu.add_item(window_carrier);

  os::Menu help_menu = os::Menu::create("Help");
  app.set_help_menu(help_menu);
  os::Menu_item help_carrier = os::Menu_item::create_blank();
  help_carrier.add_submenu(help_menu);
  main_menu.add_item(help_carrier);

  app.set_main_menu(main_menu);
}

void enable(Edit_menu_items &items, const Command_state &can) {
  // The order undo, redo, cut, copy is shared with shown and with the indices below; changing it
  // in one place would enable the wrong item.
  const std::array<bool, 4> now{can.undo, can.redo, can.cut, can.copy};
  // An empty optional equals no array, so the first call always goes on. Later, a difference in
  // one flag sets all four items again.
  if (items.shown == now) return;
  items.shown = now;
  items.undo.set_enabled(now[0]);
  items.redo.set_enabled(now[1]);
  items.cut.set_enabled(now[2]);
  items.copy.set_enabled(now[3]);
}

}  // namespace penlark::editor
