// What edits since a paragraph was typeset left of the text it was typeset from: the bytes the
// two texts share at their start and at their end. The typesetter then reads again only the
// bytes between, instead of comparing megabytes to find them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "ui/shared_text.h"

namespace penlark::ui {

// `to` shares its first `prefix` and its last `suffix` bytes with `from`, not overlapping in
// either text. Both texts are held, so that the record says which texts it is about.
struct Edits_since_typeset {
  Shared_text from, to;
  std::size_t prefix = 0, suffix = 0;
};

// Whether the two hold the very same bytes (not merely equal ones).
inline bool same_bytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || a.empty());
}

// `edits` when it is about `source` (the typeset text) and `text` (the paragraph's), else null.
inline const Edits_since_typeset *edits_between(const std::shared_ptr<const Edits_since_typeset> &edits,
                                                std::string_view source, std::string_view text) {
  return edits && same_bytes(edits->from, source) && same_bytes(edits->to, text) ? edits.get() : nullptr;
}

// The edits since `source` was typeset once `text` (with `edits` so far) has had its bytes
// [start, stop) replaced, giving `next`; null when nothing is known of how `text` differs.
inline std::shared_ptr<const Edits_since_typeset> edits_after_replace(
    const std::shared_ptr<const Edits_since_typeset> &edits, const Shared_text &source, const Shared_text &text,
    const Shared_text &next, std::size_t start, std::size_t stop) {
  // What `next` shares with `text`, and so with `source` as far as `text` does.
  std::size_t prefix = start, suffix = text.size() - stop;
  if (!same_bytes(source, text)) {
    const Edits_since_typeset *e = edits_between(edits, source, text);
    if (!e) return nullptr;
    prefix = std::min(prefix, e->prefix);
    suffix = std::min(suffix, e->suffix);
  }
  return std::make_shared<const Edits_since_typeset>(Edits_since_typeset{source, next, prefix, suffix});
}

}  // namespace penlark::ui
