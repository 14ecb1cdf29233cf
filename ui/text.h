// Paragraphs: text views. Editing a paragraph and moving text between paragraphs, with the
// nearest text field's selections following.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/view_kinds.h"

namespace penlark::ui {

// Text taken out of one paragraph, to be put into another within the same apply_root.
struct Text_splice {
  Id id;
  std::string text;
  Id from_view;
  Splice splice;
};

namespace Text {
View create(Shared_text text, std::optional<int> nominal_size = std::nullopt);
Metrics prefix(const Visited_view &text);
// Byte offsets into the paragraph; the nearest text field's selections follow.
Visited_view replace(const Visited_view &text, Index start, Index stop, std::string_view inserted);
std::pair<Visited_view, Text_splice> splice_out(const Visited_view &text, Index start, Index stop, bool track_overlaps);
// Raises "Splice not in flight" (source.id).
Visited_view splice_in(const Visited_view &text, const Text_splice &splice, Index at);
}  // namespace Text

}  // namespace penlark::ui
