#include "ui/follow_caret.h"

#include <algorithm>

#include "std/error.h"

namespace penlark::ui {

namespace {

// The field's main caret (the selection with the smallest id's extent), its paragraph and the
// visual line it is on; none without a selection or a typeset paragraph.
struct Main_caret {
  Visited_view field;
  Visited_view paragraph;
  Position at;
  os::Line line;
};

std::optional<Main_caret> main_caret(const Visited_view &top, Id field_id) {
  const auto field = Visited::descendant(top, field_id);
  if (!field) return std::nullopt;
  const auto *record = text_field_val(field->view);
  if (!record || record->selections.empty()) return std::nullopt;
  const Position caret = record->selections.begin()->second.extent;
  const Index n = Text_field::text_positions(*record);
  const Position at{std::clamp<Index>(caret.index, 0, std::max<Index>(n - 1, 0)), caret.affinity};
  const auto paragraph = Visited::descendant(*field, Text_field::lookup_by_text_position(*record, at.index));
  if (!paragraph) return std::nullopt;
  const auto *text = text_val(paragraph->view);
  if (!text) return std::nullopt;
  const std::optional<os::Text> layout = Visited::layout_data(*text);
  if (!layout) return std::nullopt;
  os::Line line = value_exn(layout->line(static_cast<std::size_t>(Visited::text_line_index(*paragraph, at))));
  return Main_caret{*field, *paragraph, at, std::move(line)};
}

}  // namespace

std::optional<Rect> main_caret_rect(const Root &root, Id field_id) {
  const auto caret = main_caret(Visited::of_root(root), field_id);
  if (!caret) return std::nullopt;
  const Point origin = Visited::origin_from_root(caret->paragraph);
  const Index k = caret->at.index - caret->paragraph.ctx.env.prefix.text_positions;
  const Rect line = caret->line.layout_frame();
  return Rect{origin.x + caret->line.point(k).x, origin.y + line.y, 2, line.height};
}

Root follow_caret(const Root &root, Id field_id) {
  const Visited_view top = Visited::of_root(root);
  const auto caret = main_caret(top, field_id);
  if (!caret) return root;
  const Visited_view &field = caret->field;
  const auto *paragraph = &caret->paragraph;
  const auto scroll =
      Visited::bubble(field, id(paragraph->view), [](const Visited_view &v) -> std::optional<Visited_view> {
        if (scroll_val(v.view)) return v;
        return std::nullopt;
      });
  if (!scroll) return root;

  // The line's top in the scrolled content: the origins below the content view summed (the
  // content's own origin is the scroll offset, which is not part of where the line is).
  const auto path = value_exn(Visited::path_views(*scroll, id(paragraph->view)));
  double line_top = 0;
  for (std::size_t i = 2; i < path.size(); ++i) line_top += Visited::origin(path[i]).y;
  const Rect line = caret->line.layout_frame();
  line_top += line.y;

  // What must show: the caret's line and one line's height above and below it.
  const double want_top = line_top - line.height;
  const double want_bottom = line_top + 2 * line.height;
  const double offset = scroll_val_exn(scroll->view).offset;
  const double height = Visited::size(*scroll).height;
  double next = offset;
  if (want_top < offset)
    next = want_top;
  else if (want_bottom > offset + height)
    // A view too short for the margins shows the line's top first.
    next = std::min(want_bottom - height, line_top);
  const Visited_view content = Visited::scroll_child(*scroll);
  const double overflow = std::max(0.0, Visited::size(content).height - height);
  next = std::clamp(next, 0.0, overflow);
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
