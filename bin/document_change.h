// What changed from one state of the document to a later one, as a journal record: the splices
// that turn the earlier contents into the later ones, and the later selections. The two trees
// share every subtree the change did not touch, so finding it passes over those whole: its cost
// follows the change (and the paragraphs it touched), not the document.
#pragma once

#include "persist/journal.h"
#include "ui/view.h"

namespace penlark::editor {

// Applied to root_to_document(before), the record gives root_to_document(after). Paragraphs
// found by their identifiers in both trees split the comparison, so that changes far apart
// (at many carets) make splices of their own rather than one over everything between them.
Persist::Record change_between(const ui::Root &before, const ui::Root &after);

// The contents' length in bytes.
std::uint64_t contents_bytes(const ui::Root &root);

}  // namespace penlark::editor
