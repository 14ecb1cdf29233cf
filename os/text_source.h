// A text made only when someone reads it, as the clipboards offer it to other programs: its
// length in bytes and a function that writes out any piece of it. Offering a long selection
// costs nothing until another program asks for it, and then only the pieces it takes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "os/platform.h"

namespace penlark::os {

struct Text_source {
  std::size_t size = 0;
  // Writes the `len` bytes from `offset` on into `out` (offset + len <= size).
  std::function<void(std::size_t offset, char *out, std::size_t len)> read;

  // A source of a text already made.
  static Text_source of_string(std::string text);
  // The whole text.
  std::string text() const;
};

// The seam's form of the source, which the shell destroys; each read runs inside the callback
// guard under "text source read".
pl_text_source to_platform(Text_source source);

}  // namespace penlark::os
