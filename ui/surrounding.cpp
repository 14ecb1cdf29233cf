/*
 * Finds the main caret's paragraph and cuts a window of its bytes around the caret, turning field
 * indices into paragraph offsets (minus `first`) and then window offsets (minus `from`); a failed
 * lookup on the way gives nullopt.
 */
#include "ui/surrounding.h"

#include <algorithm>
#include <string_view>

#include "std/utf8.h"

namespace penlark::ui {

std::optional<Surrounding> surrounding(const Root &root, Id field_id, std::int64_t max_bytes) {
  const auto field = Visited::descendant(Visited::of_root(root), field_id);
  if (!field) return std::nullopt;
  const auto *record = text_field_val(field->view);
  if (!record || record->selections.empty()) return std::nullopt;
  const Selection &main = record->selections.begin()->second;
  const Index n = Text_field::text_positions(*record);
  const Index caret = std::clamp<Index>(main.extent.index, 0, std::max<Index>(n - 1, 0));
  const auto paragraph = Visited::descendant(*field, Text_field::lookup_by_text_position(*record, caret));
  if (!paragraph) return std::nullopt;
  const auto *text = text_val(paragraph->view);
  if (!text) return std::nullopt;
  const std::string_view all = text->text;
  const Index first = paragraph->ctx.env.prefix.text_positions;
  const auto size = static_cast<std::int64_t>(all.size());
  const std::int64_t at = utf8::char_start_at_or_before(all, caret - first);

  // Half the room before the caret; what the paragraph's start leaves unused goes after it.
  const std::int64_t budget = std::max<std::int64_t>(max_bytes, 0);
  // With 100 ASCII bytes and a budget of 40, a caret at 50 gives 30 to 70, and one at 10 gives 0
  // to 40. Rounding inward keeps the piece within budget.
  std::int64_t from = utf8::char_start_at_or_after(all, std::max<std::int64_t>(0, at - budget / 2));
  std::int64_t to = std::min(size, from + budget);
  if (to < size) to = utf8::char_start_at_or_before(all, to);
  from = std::min(from, at);
  to = std::max(to, at);

  Surrounding s;
  s.text = std::string(all.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  s.cursor = at - from;
  // The anchor may lie in another paragraph; it then lands on the nearer edge of the piece.
  s.anchor = std::clamp<std::int64_t>(main.anchor.index - first - from, 0, to - from);
  s.start = first + from;
  return s;
}

}  // namespace penlark::ui
