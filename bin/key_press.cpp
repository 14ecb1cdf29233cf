/*
 * Routes a key press in a fixed order: context menu, editing command, then the handler passed in,
 * whose result is returned once the action has ended.
 */
#include "bin/key_press.h"

#include "bin/commands.h"
#include "bin/context_menu.h"
#include "bin/editing.h"
#include "bin/save_hand_over.h"
#include "bin/session.h"

namespace penlark::editor {

os::Key_result key_press(Session &session, ui::Tree &tree, const std::optional<std::string> &key, os::Code code,
                         os::Modifiers modifiers, const Key_handler &next) {
  // Raised before anything can edit, since the history joins edits by equal action numbers.
  ++session.startup.editing->action;
  if (opens_context_menu(code, modifiers)) {
    open_context_menu_at_caret(session, tree);
    return os::Key_result::Prevent_default;
  }
  const auto command = edit_command_of_key(key, code, modifiers);
  if (command && *command != Edit_command::Select_all) {
    perform(session, *command);
    return os::Key_result::Prevent_default;
  }
  // Without a handler the key is left to propagate.
  const os::Key_result result = next ? next(tree, key, code, modifiers) : os::Key_result::Continue_propagation;
  end_action(session);
  return result;
}

}  // namespace penlark::editor
