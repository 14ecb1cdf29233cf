/*
 * Makes text sources from strings, reads them whole, and boxes one for the shell, which then calls
 * read for the pieces it wants.
 */
#include "os/text_source.h"

#include <cstring>
#include <memory>
#include <utility>

#include "os/closure.h"
#include "os/exceptions.h"

namespace penlark::os {

Text_source Text_source::of_string(std::string text) {
  // Shared so that copies of the std::function refer to one string instead of copying it.
  auto held = std::make_shared<const std::string>(std::move(text));
  return {held->size(),
          [held](std::size_t offset, char *out, std::size_t len) { std::memcpy(out, held->data() + offset, len); }};
}

std::string Text_source::text() const {
  std::string out(size, '\0');
  // An empty source skips read, so one without a function still gives an empty string.
  if (size > 0) read(0, out.data(), size);
  return out;
}

pl_text_source to_platform(Text_source source) {
  pl_text_source s{};
  s.size = source.size;
  s.data = new Text_source(std::move(source));
  s.destroy = &destroy_boxed<Text_source>;
  s.read = [](void *data, size_t offset, char *buffer, size_t len) {
    Exceptions::catch_("text source read", [&] { static_cast<const Text_source *>(data)->read(offset, buffer, len); });
  };
  return s;
}

}  // namespace penlark::os
