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
// The same for the texts of these spans (in document order, apart).
os::Text_source text_source_of_spans(const ui::Root &root, std::vector<std::pair<ui::Index, ui::Index>> spans);
// The document's text between two indices (lo < hi), paragraph breaks as "\n"; "" for a span
// that does not lie in the document.
std::string text_between(const ui::Root &root, ui::Index lo, ui::Index hi);

// Text from a clipboard as the document takes it: "\r\n" and a lone "\r" become "\n", and
// every NUL byte and every byte that is not part of well-formed UTF-8 becomes U+FFFD. Made as
// the text's pieces arrive, wherever they split it (between "\r" and "\n", inside a
// character), so that the other program's bytes are never held whole beside it.
class Pasted_text {
 public:
  void add(std::string_view piece);
  // The text once every piece was added.
  std::string finish() &&;

 private:
  // Takes bytes from `from` on while what a byte is can be told from the bytes there are (all
  // of them when `last`); where it stopped.
  std::size_t take(std::string_view bytes, std::size_t from, bool last);
  std::string out_;
  std::string held_;  // the last bytes of a piece, told apart only by the next piece's first
};

// The same for a text given whole.
std::string pasted_text(std::string_view bytes);

}  // namespace penlark::editor
