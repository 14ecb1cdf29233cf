#include "ui/paragraph_bytes.h"

#include "std/utf8.h"

namespace penlark::ui {

std::shared_ptr<const Paragraph_bytes> Paragraph_bytes::of_contents(std::string contents) {
  auto out = std::make_shared<Paragraph_bytes>();
  out->contents_ = std::move(contents);
  const std::string_view all = out->contents_;
  std::size_t count = 1;
  for (std::size_t at = all.find('\n'); at != std::string_view::npos; at = all.find('\n', at + 1)) ++count;
  out->starts_.reserve(count);
  out->characters_.reserve(count);
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = all.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? all.size() : nl;
    out->starts_.push_back(start);
    out->characters_.push_back(static_cast<std::int64_t>(utf8::character_starts(all.substr(start, end - start))));
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
}

}  // namespace penlark::ui
