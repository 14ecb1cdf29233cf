// The text that goes to and comes from the clipboards: the selected text of the document, and
// another program's text made fit for it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/view.h"

namespace penlark::editor {

// The non-empty selections' spans (low end first) in document order, overlapping or touching
// spans merged into one.
std::vector<std::pair<ui::Index, ui::Index>> selected_spans(const ui::Root &root);

// The texts of the selected spans joined by "\n"; "" when nothing is selected.
std::string selected_text(const ui::Root &root);
// The document's text between two indices (lo <= hi), paragraph breaks as "\n".
std::string text_between(const ui::Root &root, ui::Index lo, ui::Index hi);

// Text from a clipboard as the document takes it: "\r\n" and a lone "\r" become "\n", and
// every byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::string pasted_text(std::string_view bytes);

}  // namespace penlark::editor
