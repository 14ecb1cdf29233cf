// The core's side of the clipboards: the one cut, copy and paste use, and the PRIMARY
// selection, which holds the selected text for a middle click in any program.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "os/text_source.h"

namespace penlark::os::Clipboard {

enum class Which { Clipboard, Primary };

// Offers the text on that clipboard; it is made (in pieces) only when someone reads it.
void offer(Which which, Text_source text);
// Calls `done` once with the text (as the other program gave it, whole: not checked for UTF-8,
// NUL bytes kept), or nothing when there is none. `done` runs inside the callback guard under
// "clipboard read handler"; it may run before read returns.
void read(Which which, std::function<void(std::optional<std::string>)> done);

}  // namespace penlark::os::Clipboard
