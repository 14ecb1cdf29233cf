#pragma once

// Where the caret goes: steps by character and by visual line, and to the document's ends,
// computed on a visited text field. Pure: nothing here changes the tree.

#include <optional>
#include <string>

#include "primitives/command.h"
#include "ui/view.h"

namespace penlark::ui::Movements {

// The paragraph of a text field holding an index, with its first index.
struct Paragraph_at {
  Visited_view view;
  Index first;
  const std::string &text() const { return text_val_exn(view.view).text; }
};
Paragraph_at paragraph_at(const Visited_view &field, Index index);

// How many indices the field's paragraphs span (one per byte and one per paragraph break).
Index field_positions(const Visited_view &field);

// Where a movement takes a position in a visited text field.
Position writing_movement(const Visited_view &field, const Position &p, const Movement &m, const Inset &inset);
// One visual line up (d = -1) or down (d = +1), aiming at the inset's horizontal place.
Position vertical_line_movement(const Visited_view &field, const Position &p, int d, std::optional<Inset> inset);

}  // namespace penlark::ui::Movements
