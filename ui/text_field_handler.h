// What the text input system talks to while a text field has the keyboard focus: replace
// text, report the selection, perform an editing command.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "primitives/command.h"
#include "ui/view.h"

namespace penlark::ui::Text_field_handler {

// The root tree's update: applies a change to the current root, lays it out, makes it current
// and switches text input when focus moved.
using Update = std::function<void(const std::function<Root(Root)> &)>;

struct State {
  Update update;
  Id id;  // the text field this state serves
};

State create(Update update, Id id);
// Text input: with no range every selection's text is replaced, otherwise that span.
void replace(const State &state, std::string_view text, std::optional<std::pair<Index, Index>> range);
// to_range of the selection with the smallest id; none without selections.
std::optional<std::pair<Index, Index>> selection(const State &state);
void action(const State &state, const Command &command);

}  // namespace penlark::ui::Text_field_handler
