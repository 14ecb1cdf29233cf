/*
 * Decides which keys ask for the context menu, builds it from the document's present state and
 * shows it at a point or at the caret. Chosen items go back through perform, so they act just as
 * the same commands do elsewhere. What is enabled is worked out once, when the menu is built, from
 * the selection, the editing state and the clipboard.
 */
#include "bin/context_menu.h"

#include <utility>

#include "bin/clipboard_text.h"
#include "bin/commands.h"
#include "bin/session.h"
#include "os/clipboard.h"
#include "ui/follow_caret.h"

namespace penlark::editor {

// Two chords qualify: the ContextMenu key with no modifier, and F10 with Shift alone.
// Control+Shift+F10 sets `other` and is refused.
bool opens_context_menu(os::Code code, os::Modifiers m) {
  const bool other = m.control || m.option || m.command;
  if (code == os::Code::ContextMenu) return !other && !m.shift;
  return code == os::Code::F10 && m.shift && !other;
}

os::Menu context_menu(Session &session, const ui::Tree &tree) {
  const ui::Root root = tree.root();
  const Command_state can = command_state(*session.startup.editing, root, !selected_spans(root).empty(),
                                          os::Clipboard::has_text(os::Clipboard::Which::Clipboard));
  // Items hold the session weakly, so a menu that outlives it neither keeps it alive nor acts on
  // it.
  std::weak_ptr<Session> weak = session.shared_from_this();
  os::Menu menu = os::Menu::create();
  // On a misspelt word (at the caret, where the click put it): its replacements first.
  const auto &selections = ui::text_field_val_exn(root.view).selections;
  // Replacements need one collapsed selection: with several carets, or a selected range, there is
  // no single place to look up.
  if (session.spelling && selections.size() == 1)
    if (const auto [low, high] = ui::to_range(selections.begin()->second); low == high)
      session.spelling->add_context_items(menu, low);
  auto item = [&](std::string_view title, Edit_command command, std::string_view key, bool enabled) {
    os::Menu_item i = os::Menu_item::create(
        title,
        [weak, command] {
          if (auto s = weak.lock()) perform(*s, command);
        },
        key);
    i.set_enabled(enabled);
    menu.add_item(i);
  };
  item("Undo", Edit_command::Undo, "z", can.undo);
  item("Redo", Edit_command::Redo, "Z", can.redo);
  menu.add_separator();
  item("Cut", Edit_command::Cut, "x", can.cut);
  item("Copy", Edit_command::Copy, "c", can.copy);
  item("Paste", Edit_command::Paste, "v", can.paste);
  item("Delete", Edit_command::Delete, "", can.delete_);
  menu.add_separator();
  item("Select All", Edit_command::Select_all, "a", can.select_all);
  return menu;
}

void open_context_menu_at(Session &session, const ui::Tree &tree, Point point) {
  // The press must come before the menu is built, since context_menu reads the selection it leaves
  // behind.
  tree.secondary_press(point);
  tree.window().show_context_menu(context_menu(session, tree), Rect{point.x, point.y, 0, 0});
}

void open_context_menu_at_caret(Session &session, const ui::Tree &tree) {
  const ui::Root root = tree.root();
  std::optional<Rect> caret = ui::main_caret_rect(root, ui::id(root.view));
  // Only a caret wholly above or below the view is dropped: with height 20, y = -30 ends at -10
  // and is dropped, while y = -10 ends at 10 and stays. Without a caret the menu opens at the top
  // left corner.
  const Size size = root.ctx.size;
  // A caret scrolled out of sight is no place to point at.
  if (caret && (caret->y + caret->height < 0 || caret->y > size.height)) caret.reset();
  tree.window().show_context_menu(context_menu(session, tree), caret.value_or(Rect{0, 0, 0, 0}));
}

}  // namespace penlark::editor
