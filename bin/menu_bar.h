// The menu bar: the application's menu, the Edit menu with the editing commands (its Undo, Redo,
// Cut and Copy enabled only when they have something to do), and the Window and Help menus the
// platform fills.
#pragma once

#include <array>
#include <optional>

#include "bin/editing.h"
#include "os/menu.h"

namespace penlark::editor {

struct App_state;

// The Edit menu's items whose enabling follows the document.
struct Edit_menu_items {
  os::Menu_item undo, redo, cut, copy;
  // What they were last set to: undo, redo, cut and copy.
  std::optional<std::array<bool, 4>> shown;
};

// Builds the menu bar; the Edit menu's items are enabled as the document is now.
void build_menus(const App_state &state);
// Enables the items as the commands can act (only those whose state changed since last shown).
void enable(Edit_menu_items &items, const Command_state &can);

}  // namespace penlark::editor
