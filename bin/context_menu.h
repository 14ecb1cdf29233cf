// The document's context menu: Undo, Redo, Cut, Copy, Paste, Delete and Select All, each greyed
// when it has nothing to act on, opened by a press of the secondary button at the pointer (a
// press outside the selection first moves the caret there) and by Shift+F10 or the Menu key at
// the caret. The menu is built anew for every opening, from the document as it is then.
#pragma once

#include <optional>
#include <string>

#include "os/menu.h"
#include "os/window.h"
#include "ui/tree.h"

namespace penlark::editor {

struct Session;

// Whether a key opens the context menu: the Menu key, or Shift+F10.
bool opens_context_menu(os::Code code, os::Modifiers modifiers);

// The menu for the open window's document as it is now, its items carrying out the editing
// commands on it.
os::Menu context_menu(Session &session, const ui::Tree &tree);

// A press of the secondary button at the point: the caret moves there unless the point is in a
// selection, then the menu opens at the point.
void open_context_menu_at(Session &session, const ui::Tree &tree, Point point);
// The keys: the menu opens at the main caret (at the window's top left when the caret is out of
// sight or there is none).
void open_context_menu_at_caret(Session &session, const ui::Tree &tree);

}  // namespace penlark::editor
