// The core's side of the clipboards: the one cut, copy and paste use, and the PRIMARY
// selection, which holds the selected text for a middle click in any program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace penlark::os::Clipboard {

enum class Which { Clipboard, Primary };

void write(Which which, std::string_view text);
// Calls `done` once with the text (as the other program gave it: not checked for UTF-8), or
// nothing when there is none. `done` runs inside the callback guard under "clipboard read
// handler"; it may run before read returns.
void read(Which which, std::function<void(std::optional<std::string>)> done);
// Whether it offers text now, as far as the platform knows without reading it.
bool has_text(Which which);

}  // namespace penlark::os::Clipboard
