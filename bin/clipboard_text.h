// The text that goes to and comes from the clipboards: the selected text of the document, and
// another program's text made fit for it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/text_source.h"
#include "ui/view.h"

namespace penlark::editor {

// The non-empty selections' spans (low end first) in document order, overlapping or touching
// spans merged into one.
std::vector<std::pair<ui::Index, ui::Index>> selected_spans(const ui::Root &root);

// The texts of the selected spans joined by "\n" ("" when nothing is selected), made only when
// it is read: the source keeps the tree as it is now (an immutable value), and a piece costs a
// lookup and its own bytes. Each span is as long as its text: a paragraph break is one index.
os::Text_source selected_text_source(const ui::Root &root);
// That text, made whole.
std::string selected_text(const ui::Root &root);

// Text from a clipboard as the document takes it: "\r\n" and a lone "\r" become "\n", and
// every NUL byte and every byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::string pasted_text(std::string_view bytes);

}  // namespace penlark::editor
