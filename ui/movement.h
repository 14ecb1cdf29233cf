#pragma once

// Where the caret goes: steps by character, word, visual line, paragraph and page, to a visual
// line's ends and to the document's ends, computed on a visited text field. Pure: nothing here changes the tree.

#include <optional>
#include <string>

#include "primitives/command.h"
#include "ui/view.h"

namespace penlark::ui::Movements {

// The paragraph of a text field holding an index, with its first index.
struct Paragraph_at {
  Visited_view view;
  Index first;
  std::string_view text() const { return text_val_exn(view.view).text; }
};
Paragraph_at paragraph_at(const Visited_view &field, Index index);

// How many indices the field's paragraphs span (one per byte and one per paragraph break).
Index field_positions(const Visited_view &field);

// Where a movement takes a position in a visited text field.
Position writing_movement(const Visited_view &field, const Position &p, const Movement &m, const Inset &inset);
// One visual line up (d = -1) or down (d = +1), aiming at the inset's horizontal place; from the
// first (last) line, the document's start (end).
Position vertical_line_movement(const Visited_view &field, const Position &p, int d, std::optional<Inset> inset);
// The same, or none from the first (last) line.
std::optional<Position> line_beyond(const Visited_view &field, const Position &p, int d, std::optional<Inset> inset);

// The height of the scroll view the position's paragraph is shown in (the field's own height
// when none): how far a page moves.
double page_height(const Visited_view &field, Index index);
// One page up (d = -1) or down (d = +1), aiming at the inset's horizontal place; from the first
// (last) page to the document's start (end).
Position page_movement(const Visited_view &field, const Position &p, int d, std::optional<Inset> inset);

}  // namespace penlark::ui::Movements
