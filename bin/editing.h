// The editing commands the application carries out on the document beside the text field's
// own (typing, moves, deletes): undo and redo over the session's history, and the keys that
// ask for them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bin/clipboard_text.h"
#include "bin/history.h"
#include "os/window.h"
#include "ui/tree.h"

namespace penlark::editor {

// What the document's edit handler and the commands share for the whole run.
struct Editing {
  history::History history;
  // Bumped at every key press and command, so that the edits one of them makes are one step.
  std::uint64_t action = 0;
  // Set by every edit of the document, undo and redo included; the end of the action hands the
  // tree to the saver once and clears it.
  bool changed = false;
  // Counts every edit of the document, undo and redo included (a search restarts on a change).
  std::uint64_t edits = 0;
  // When set, the edits of the current command are recorded as this kind (a paste, a cut).
  std::optional<history::Kind> kind_override;
  // The clock grouping typed characters; tests put their own.
  std::function<history::Time()> clock = [] { return history::Clock::now(); };
  // The selections as an occurrence command left them when it took the word at a caret: while
  // they stay so, the next one searches for whole words.
  std::optional<ui::Shared_selection_map> word_selections;
};

enum class Edit_command {
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  Delete,
  Select_all,
  Find,
  Find_next,
  Find_previous,
  Replace,
  Zoom_in,
  Zoom_out,
  Zoom_reset,
  Go_to_line,
  Select_next_occurrence,
  Select_all_occurrences,
  Add_caret_above,
  Add_caret_below
};

// Which editing commands have something to act on (the menus grey the others): undo and redo
// when the history holds a step, cut, copy and delete when text is selected (`selected`: some
// selection is not empty), paste when the clipboard offers text, select all when the document
// has any.
struct Command_state {
  bool undo = false, redo = false, cut = false, copy = false, paste = false, delete_ = false, select_all = false;
  friend bool operator==(const Command_state &, const Command_state &) = default;
};
Command_state command_state(const Editing &editing, const ui::Root &root, bool selected, bool clipboard_has_text);

// The editing command a key asks for, if any: Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y, Ctrl+X,
// Shift+Delete, Ctrl+C, Ctrl+Insert, Ctrl+V, Shift+Insert, Ctrl+A; Ctrl+F, Ctrl+G and F3,
// Ctrl+Shift+G and Shift+F3, Ctrl+H; Ctrl+plus (or Ctrl+equal, the key plus is on, and the
// keypad's plus), Ctrl+minus (and the keypad's), Ctrl+0 (and the keypad's), Ctrl+I; Ctrl+D,
// Ctrl+Shift+L, Shift+Alt+Up and Shift+Alt+Down. Letters and signs are taken from the key's
// character when it has one (the layout's), otherwise from the physical key.
std::optional<Edit_command> edit_command_of_key(const std::optional<std::string> &key, os::Code code,
                                                os::Modifiers modifiers);

// The tree's state after going back to `stored`: its view and identifiers, with the window's
// size, focus and text style kept and no mouse gesture in progress.
ui::Root restore(const ui::Root &stored, const ui::Root &current);

// Undo and redo: the tree goes back (or forward) one step, a change to save. False when there
// was nothing to do.
bool undo(Editing &editing, const ui::Tree &tree);
bool redo(Editing &editing, const ui::Tree &tree);

// Replaces every selection (carets included) by the text, as one edit: one save and one step
// of the history. Nothing happens for an empty text.
void replace_selections(Editing &editing, const ui::Tree &tree, std::string text);
// A paste: as replace_selections, except that a text of as many lines as there are selections
// (apart from each other; a last line break ends the last line) puts one line at each, in
// document order.
void paste_text(Editing &editing, const ui::Tree &tree, std::string text);
// Ctrl+D (`all` false) and Ctrl+Shift+L (see multi_caret.h); the view follows the newest
// selection. False when nothing changed.
bool select_occurrences(Editing &editing, const ui::Tree &tree, bool all);
// Shift+Alt+Up (d = -1) and Shift+Alt+Down (d = +1); the view follows the newest caret.
bool add_carets(const ui::Tree &tree, int d);
// Replaces each span (in document order, not overlapping) by its text, or every span by the
// one text when one is given, as one edit: one save and one step of the history.
void replace_spans(Editing &editing, const ui::Tree &tree, const std::vector<std::pair<ui::Index, ui::Index>> &spans,
                   std::vector<std::string> texts);
// Puts the selected text on the clipboard; false (the clipboard untouched) when nothing is
// selected.
bool copy(const ui::Tree &tree);
// Copies, then removes the selected text as one edit.
bool cut(Editing &editing, const ui::Tree &tree);
// Removes the selected text as one edit (the clipboard untouched); false when none is selected.
bool delete_selection(Editing &editing, const ui::Tree &tree);

// A drop: the text inserted at `at`, and with `moved_from` the span it came from removed, as one
// step of the history; the caret ends after the dropped text, the document's only selection.
// A move to a place within the span it comes from (its ends included) changes nothing: false.
bool drop_text(Editing &editing, const ui::Tree &tree, ui::Index at, const std::string &text,
               std::optional<std::pair<ui::Index, ui::Index>> moved_from = std::nullopt);
// The drop's edits made on a root through its field's edit handler (the text inserted, the span
// it came from removed) and the caret after the dropped text; `at` must lie outside the span.
ui::Root with_drop(const ui::Root &root, ui::Index at, const std::string &text,
                   std::optional<std::pair<ui::Index, ui::Index>> moved_from);
// Removes the span as one edit (the text a drag took away), the other selections carried.
void remove_span(Editing &editing, const ui::Tree &tree, ui::Index lo, ui::Index hi);

}  // namespace penlark::editor
