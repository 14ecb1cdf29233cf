// Text fields: the view that holds selections over the paragraphs below it and hands edits to
// its handler. Creating one, visiting its child with the selections in the context, and finding
// the paragraph that holds a text position or a visual line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/visit.h"

namespace penlark::ui::Text_field {

// Each given selection gets a fresh Selection::Id, in list order.
View create(const std::vector<Selection> &selections, std::shared_ptr<const Edit_handler> edit_handler,
            const View &child);
Visited_view update_child(const Visited_view &field, const Visit_fn &f);
// Visits the child with f when given; then replaces the selections / edit handler when given.
Visited_view update(const Visited_view &field, std::optional<Selection_map> selections,
                    std::optional<std::shared_ptr<const Edit_handler>> edit_handler, const Visit_fn *f);
const Selection_map &selections(const Text_field_record &field);
// The same field with the root context's focus set to it.
Visited_view focus(const Visited_view &field);
std::int64_t text_positions(const Text_field_record &field);
std::int64_t softwrap_lines(const Text_field_record &field);
// Raise "got to text but metric was outside the bounds of the text" or "attempted lookup but
// failed to find target".
Id lookup_by_text_position(const Text_field_record &field, Index index);
Id lookup_by_softwrap_line(const Text_field_record &field, std::int64_t line);
// The paragraphs holding these text positions (each within the field's text), each once, in
// text order: lookup_by_text_position of every position, with one descent per paragraph (a
// million carets in fifty thousand paragraphs cost fifty thousand).
std::vector<Id> lookup_all_by_text_position(const Text_field_record &field, std::vector<Index> positions);

}  // namespace penlark::ui::Text_field
