// The text around a text field's main caret, as input methods ask for it: a bounded piece of
// the caret's paragraph, so that telling it costs the same in any document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/view.h"

namespace penlark::ui {

struct Surrounding {
  std::string text;         // part of the caret's paragraph, cut at character starts
  std::int64_t cursor = 0;  // the main caret, as a byte offset in `text`
  std::int64_t anchor = 0;  // the main selection's other end, clamped into `text`
  Index start = 0;          // the field index of the first byte of `text`
  friend bool operator==(const Surrounding &, const Surrounding &) = default;
};

// The piece of the caret's paragraph around the field's main caret (the selection with the
// smallest id), at most `max_bytes` long: as much before the caret as half of it allows and the
// rest after. None when the field has no selection.
std::optional<Surrounding> surrounding(const Root &root, Id field, std::int64_t max_bytes);

}  // namespace penlark::ui
