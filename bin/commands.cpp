/*
 * Carries out one command in a fixed course: make sure the window and its tree are there, dispatch
 * on the command, then close with end_action and after_frame. The session supplies what the cases
 * share: the editing state, the find object, the zoom level and a weak handle to the tree. Paste
 * and Go_to_line hand over a callback, so their effect may come after this call has returned.
 */
#include "bin/commands.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bin/clipboard.h"
#include "bin/go_to_line.h"
#include "bin/save_hand_over.h"
#include "bin/session.h"
#include "bin/window_life.h"
#include "bin/zoom.h"
#include "ui/text_field_handler.h"

namespace penlark::editor {

void perform(Session &session, Edit_command command) {
  // Both early returns come before end_action and after_frame, so without a window the session is
  // left as it was.
  if (!session.window_open) return;
  std::optional<ui::Tree> tree = session.tree.lock();
  if (!tree) return;
  Editing &editing = *session.startup.editing;
  switch (command) {
    case Edit_command::Undo:
      undo(editing, *tree);
      break;
    case Edit_command::Redo:
      redo(editing, *tree);
      break;
    case Edit_command::Cut:
      cut(editing, *tree);
      break;
    case Edit_command::Copy:
      copy(*tree);
      break;
    // The text may arrive later; paste's callback then calls end_action itself, apart from the
    // call at the end of this function.
    case Edit_command::Paste:
      paste(session, os::Clipboard::Which::Clipboard);
      break;
    case Edit_command::Delete:
      delete_selection(editing, *tree);
      break;
    case Edit_command::Find:
    case Edit_command::Replace:
      // Without a find object the command does nothing here, yet still goes through the closing
      // steps.
      if (session.find) session.find->open(command == Edit_command::Replace);
      break;
    case Edit_command::Find_next:
    case Edit_command::Find_previous:
      if (session.find) session.find->step(command == Edit_command::Find_next);
      break;
    case Edit_command::Select_next_occurrence:
    case Edit_command::Select_all_occurrences:
      select_occurrences(editing, *tree, command == Edit_command::Select_all_occurrences);
      break;
    case Edit_command::Add_caret_above:
    case Edit_command::Add_caret_below:
      add_carets(*tree, command == Edit_command::Add_caret_above ? -1 : +1);
      break;
    case Edit_command::Select_all: {
      const ui::Id field = ui::id(tree->root().view);
      // The closure holds its own copy of the tree handle, so the handler does not depend on the
      // local `tree`.
      const auto handler = ui::Text_field_handler::create(
          [t = *tree](const std::function<ui::Root(ui::Root)> &f) { t.update(f); }, field);
      ui::Text_field_handler::action(handler, command::Select_all{});
      break;
    }
    case Edit_command::Zoom_in:
    case Edit_command::Zoom_out:
    case Edit_command::Zoom_reset:
      // A key starts the gesture's count afresh.
      session.zoom_steps = 0;
      zoom_to(session, *tree,
              command == Edit_command::Zoom_reset ? zoom::default_level
              : command == Edit_command::Zoom_in  ? zoom::stepped(session.zoom_level, 1)
                                                  : zoom::stepped(session.zoom_level, -1));
      break;
    case Edit_command::Go_to_line: {
      const Line_of_caret at = line_of_caret(tree->root());
      ui::Tree::Weak weak_tree = session.tree;
      // The callback keeps only a weak handle, as the answer may come once the window is gone. No
      // text, or text that parse_line_number turns down, leaves the caret where it is.
      tree->window().ask_line_number(at.current, at.count, [weak_tree](std::optional<std::string> text) {
        const std::optional<std::int64_t> line = text ? parse_line_number(*text) : std::nullopt;
        if (auto t = weak_tree.lock(); t && line) go_to_line(*t, *line);
      });
      break;
    }
  }
  end_action(session);
  after_frame(session);
}

}  // namespace penlark::editor
