// Go to line: the caret moves to the start of a paragraph given by its number (the document's
// lines, counted from 1) and the view shows it. Finding the paragraph and its first position
// costs O(log n) in the document.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/tree.h"

namespace penlark::editor {

// The number typed in the entry: decimal digits, with spaces around them; none for anything
// else (a sign, a fraction, nothing at all, or a number too large to hold).
std::optional<std::int64_t> parse_line_number(std::string_view text);

// The line of the main caret (the paragraph that holds it, from 1) and the number of lines.
struct Line_of_caret {
  std::int64_t current = 1;
  std::int64_t count = 1;
};
Line_of_caret line_of_caret(const ui::Root &root);

// One caret at the start of paragraph `line` (from 1; below 1 the first, past the last the
// last), the text field focused; the view unchanged.
ui::Root caret_at_line(const ui::Root &root, std::int64_t line);

// caret_at_line through the update cycle (the change, then layout), then the view shows the
// caret's line: left as it is when the line shows already, else with the line in the middle of
// the window.
using Update = std::function<void(const std::function<ui::Root(ui::Root)> &)>;
void go_to_line(const Update &update, std::int64_t line);
void go_to_line(const ui::Tree &tree, std::int64_t line);

}  // namespace penlark::editor
