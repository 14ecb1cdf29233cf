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
#include <utility>

#include "ui/view.h"

namespace penlark::editor::history {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

// Steps kept; past this the oldest are dropped.
inline constexpr std::size_t step_limit = 1000;
// Typing more than this after the previous keystroke starts a new step.
inline constexpr std::chrono::milliseconds group_pause{1000};

// What an edit did, as far as grouping goes.
enum class Kind { Insert, Delete, Line_break, Other };

// One edit as the history sees it.
struct Entry {
  Kind kind = Kind::Other;
  Time time{};
  std::uint64_t action = 0;         // the user action (key press, menu command) it belongs to
  ui::Shared_selection_map before;  // selections just before the edit
  ui::Shared_selection_map after;   // selections just after it
};

// The step being extended by typing.
struct Group {
  Kind kind = Kind::Other;
  Time last{};
  std::uint64_t action = 0;
  ui::Shared_selection_map after;
};

struct History {
  std::deque<ui::Root> undo;  // the state before each step, oldest first
  std::deque<ui::Root> redo;  // states undone, the most recently undone last
  std::optional<Group> group;
};

// Whether the edit joins the open step: edits of one action always do (several carets edited
// by one key); otherwise only inserts after inserts or deletes after deletes, within the pause,
// with the carets where the previous edit left them.
bool continues(const std::optional<Group> &group, const Entry &entry);

// Records an edit made from `before`: it opens a new step (dropping the redo chain and, past
// the limit, the oldest step) unless it continues the open one.
History record(History h, const ui::Root &before, const Entry &entry);

// Closes the open step, so that the next edit starts a new one.
History close_group(History h);

// The state to go back to, with the history after the undo; none when there is nothing to
// undo. `current` is the state being left (it becomes redoable).
std::optional<std::pair<History, ui::Root>> undo(History h, const ui::Root &current);
// The same forwards.
std::optional<std::pair<History, ui::Root>> redo(History h, const ui::Root &current);

bool can_undo(const History &h);
bool can_redo(const History &h);

// The kind of an edit the text field reports: text inserted, text removed, or a line break.
Kind kind_of(const ui::Edit &edit);

}  // namespace penlark::editor::history
