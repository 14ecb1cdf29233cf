// The core's side of the clipboards: the one cut, copy and paste use, and the PRIMARY
// selection, which holds the selected text for a middle click in any program.
#pragma once

#include <functional>
#include <string_view>

#include "os/text_source.h"

namespace penlark::os::Clipboard {

enum class Which { Clipboard, Primary };

// Offers the text on that clipboard; it is made (in pieces) only when someone reads it.
void offer(Which which, Text_source text);

// How a read's text arrives: its pieces in order (as the other program gave them: not checked
// for UTF-8, NUL bytes kept; each valid during its call only), then the end once, `ok` false
// when the clipboard held no text or the read failed (the pieces were then not the whole text).
// Both run inside the callback guard under "clipboard read handler", possibly before read
// returns. A long text is never held whole in the pieces' form.
struct Reader {
  std::function<void(std::string_view piece)> piece;
  std::function<void(bool ok)> end;
};
void read(Which which, Reader reader);
// Whether it offers text now, as far as the platform knows without reading it.
bool has_text(Which which);

}  // namespace penlark::os::Clipboard
