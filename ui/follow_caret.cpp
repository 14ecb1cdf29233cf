#include "ui/follow_caret.h"

#include <algorithm>

#include "std/error.h"

namespace penlark::ui {

Root follow_caret(const Root &root, Id field_id) {
  const Visited_view top = Visited::of_root(root);
  const auto field = Visited::descendant(top, field_id);
  if (!field) return root;
  const auto *record = text_field_val(field->view);
  if (!record || record->selections.empty()) return root;
  const Position caret = record->selections.begin()->second.extent;

  const Index n = Text_field::text_positions(*record);
  const Position at{std::clamp<Index>(caret.index, 0, std::max<Index>(n - 1, 0)), caret.affinity};
  const auto paragraph = Visited::descendant(*field, Text_field::lookup_by_text_position(*record, at.index));
  if (!paragraph) return root;
  const auto *text = text_val(paragraph->view);
  if (!text || !text->layout_data) return root;
  const auto scroll = Visited::bubble(*field, id(paragraph->view), [](const Visited_view &v) -> std::optional<Visited_view> {
    if (scroll_val(v.view)) return v;
    return std::nullopt;
  });
  if (!scroll) return root;

  const auto lines = text->layout_data->lines();
  const Rect line = lines.at(static_cast<std::size_t>(Visited::text_line_index(*paragraph, at))).layout_frame();
  const double line_top = Visited::origin_from_root(*paragraph).y + line.y;
  // What must show: the caret's line and one line's height above and below it.
  const double want_top = line_top - line.height;
  const double want_bottom = line_top + 2 * line.height;
  const double view_top = Visited::origin_from_root(*scroll).y;
  const double view_bottom = view_top + Visited::size(*scroll).height;

  double delta = 0;
  if (want_top < view_top)
    delta = want_top - view_top;
  else if (want_bottom > view_bottom)
    // A view too short for the margins shows the line's top first.
    delta = std::min(want_bottom - view_bottom, std::max(0.0, line_top - view_top));
  const double offset = scroll_val_exn(scroll->view).offset;
  const Visited_view content = Visited::scroll_child(*scroll);
  const double overflow = std::max(0.0, Visited::size(content).height - Visited::size(*scroll).height);
  const double next = std::clamp(offset + delta, 0.0, overflow);
  if (next == offset) return root;

  const Id scroll_id = id(scroll->view);
  return apply_root(
      [&](Visited_view v) {
        auto moved = update_descendant(v, scroll_id, [&](Visited_view s) { return Scroll::update(next, nullptr, s); });
        return moved ? std::move(*moved) : v;
      },
      root);
}

}  // namespace penlark::ui
