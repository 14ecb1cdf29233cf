// The document's undo history for one run of the program: earlier states of the tree kept as
// values. Trees are immutable and share every untouched node, so a step costs the path to what
// changed, not a copy of the document. Every function takes the history by value and returns
// the new one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/view.h"

namespace penlark::editor::history {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

// Steps kept; past this the oldest are dropped.
inline constexpr std::size_t step_limit = 1000;
// Typing more than this after the previous keystroke starts a new step.
inline constexpr std::chrono::milliseconds group_pause{1000};

// What an edit did, as far as grouping goes: text typed at the caret, text removed before the
// caret (BackSpace) or after it (Delete), text removed otherwise (a selection, an input
// method's request), a line break, or anything else (a paste, a cut, a drop).
enum class Kind { Insert, Delete_backward, Delete_forward, Delete, Line_break, Other };

// One edit as the history sees it.
struct Entry {
  Kind kind = Kind::Other;
  Time time{};
  std::uint64_t action = 0;         // the user action (key press, menu command) it belongs to
  ui::Shared_selection_map before;  // selections just before the edit
  ui::Shared_selection_map after;   // selections just after it
  // Where words start: the text an insert typed, or the text a forward delete removed.
  std::string text;
  bool several = false;  // made at several carets at once
};

// The step that typing may extend.
struct Group {
  Kind kind = Kind::Other;
  Time last{};
  std::uint64_t action = 0;
  ui::Shared_selection_map after;
  bool several = false;        // its edits were made at several carets at once
  bool ends_in_space = false;  // (inserts) the text typed so far ends with white space
  bool all_space = false;      // (forward deletes) all the text removed so far is white space
};

struct History {
  std::deque<ui::Root> undo;  // the state before each step, oldest first
  std::deque<ui::Root> redo;  // states undone, the most recently undone last
  std::optional<Group> group;
};

// Whether the edit extends the open step. Always when it belongs to the same user action, is
// of the same kind and starts where the step left the carets (one key that makes two edits).
// An edit of a later action extends it only when both are a single caret's typing of the same
// kind, the carets stand where the step left them, no more than `group_pause` has passed, and
// no new word starts: an insert joins unless it begins with white space (white space after
// white space joins) or is several characters holding white space; a forward delete joins
// unless it removes white space after text that was not all white space; a BackSpace always
// joins the BackSpaces before it. Line breaks, deletions of a selection, pastes, cuts, drops
// and edits at several carets are steps of their own.
bool continues(const std::optional<Group> &group, const Entry &entry);

// Records an edit made from `before`: it opens a new step (dropping the redo chain and, past
// the limit, the oldest step) unless it continues the open one.
History record(History h, const ui::Root &before, const Entry &entry);

// Closes the open step, so that the next edit starts a new one.
History close_group(History h);
// At the end of a user action: a caret that moved (or a selection made) since the last edit
// closes the open step, even when it comes back before the next edit.
History settle(History h, const ui::Shared_selection_map &selections);

// The state to go back to, with the history after the undo; none when there is nothing to
// undo. `current` is the state being left (it becomes redoable).
std::optional<std::pair<History, ui::Root>> undo(History h, const ui::Root &current);
// The same forwards.
std::optional<std::pair<History, ui::Root>> redo(History h, const ui::Root &current);

bool can_undo(const History &h);
bool can_redo(const History &h);

// The entry for an edit the text field reports, made on `before` (its kind, text and whether
// several carets made it); time and action are left for the caller.
Entry entry_of(const ui::Edit &edit, const ui::Root &before, const ui::Shared_selection_map &after);

// Whether the text holds (starts with, ends with, is all) white space, as Unicode counts it.
bool has_space(std::string_view text);
bool starts_with_space(std::string_view text);
bool ends_with_space(std::string_view text);
bool all_space(std::string_view text);

}  // namespace penlark::editor::history
