// Typesetting a long paragraph again after an edit from its lines before the edit: only the
// words around the change are cut again, and lines are broken again from the line before
// the change until a line starts where an old one started (past the change); the old lines
// from there on are kept, moved by the edit's length. The result equals typesetting the new
// text from scratch, since the greedy fill only depends on the words from a line's start.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "window/gtk/fast_paragraph.h"

namespace penlark::gtk {

// The bytes two versions of a paragraph share at their start and at their end (not
// overlapping); the part between is what an edit changed.
struct Common_ends {
  std::size_t prefix = 0, suffix = 0;
};
Common_ends common_ends(std::string_view old_text, std::string_view text);

// The paragraph `text` typeset at `width` from `old`, the same width's result for
// `old_text`; nothing when the changed part has text the fast path does not set. The new
// version shares the old one's words and lines away from the change (span_table.h).
std::optional<Fast_paragraph> fast_retypeset(const Fast_paragraph &old, std::string_view old_text,
                                             std::string_view text, std::int64_t width);
// The same, given what the two texts share at their ends.
std::optional<Fast_paragraph> fast_retypeset(const Fast_paragraph &old, std::string_view old_text,
                                             std::string_view text, std::int64_t width, Common_ends ends);

}  // namespace penlark::gtk
