#include "ui/follow_caret.h"

#include <algorithm>
#include <vector>

#include "std/error.h"
#include "ui/scroll_position.h"

namespace penlark::ui {

namespace {

// Which caret of the field: the main one (the selection with the smallest id) or the newest (the
// largest id).
enum class Which { Main, Newest };

// A caret of the field (that selection's extent), the views from the field down to its
// paragraph, and the visual line it is on; none without a selection or a typeset paragraph.
struct Caret {
  std::vector<Visited_view> path;  // the field first, the paragraph last
  Position at;
  os::Line line;
  bool first_line;  // the field's first visual line
  bool last_line;   // the field's last visual line
  const Visited_view &paragraph() const { return path.back(); }
};

std::optional<Caret> caret_of(const Visited_view &top, Id field_id, Which which) {
  const auto field = Visited::descendant(top, field_id);
  if (!field) return std::nullopt;
  const auto *record = text_field_val(field->view);
  if (!record || record->selections.empty()) return std::nullopt;
  const Position caret = which == Which::Main ? record->selections.begin()->second.extent
                                              : record->selections.get().rbegin()->second.extent;
  const Index n = Text_field::text_positions(*record);
  const Position at{std::clamp<Index>(caret.index, 0, std::max<Index>(n - 1, 0)), caret.affinity};
  auto path = Visited::path_views(*field, Text_field::lookup_by_text_position(*record, at.index));
  if (!path) return std::nullopt;
  const Visited_view &paragraph = path->back();
  const auto *text = text_val(paragraph.view);
  if (!text) return std::nullopt;
  const std::optional<os::Text> layout = Visited::typeset_layout_data(*text);
  if (!layout) return std::nullopt;
  const auto line_index = static_cast<std::size_t>(Visited::text_line_index(paragraph, at));
  os::Line line = value_exn(layout->line(line_index));
  const Index before = paragraph.ctx.env.prefix.text_positions;
  const bool first = before == 0 && line_index == 0;
  const bool last = before + text->metrics.text_positions == n && line_index + 1 == layout->line_count();
  return Caret{std::move(*path), at, std::move(line), first, last};
}

}  // namespace

std::optional<Rect> main_caret_rect(const Root &root, Id field_id) {
  const auto caret = caret_of(Visited::of_root(root), field_id, Which::Main);
  if (!caret) return std::nullopt;
  const Point origin = Visited::origin_from_root(caret->paragraph());
  const Index k = caret->at.index - caret->paragraph().ctx.env.prefix.text_positions;
  const Rect line = caret->line.layout_frame();
  return Rect{origin.x + caret->line.point(k).x, origin.y + line.y, 2, line.height};
}

Root follow_caret(const Root &root, Id field_id) {
  const auto caret = caret_of(Visited::of_root(root), field_id, Which::Newest);
  if (!caret) return root;
  // The nearest scroll view above the paragraph.
  const std::vector<Visited_view> &path = caret->path;
  std::size_t at = path.size() - 1;
  while (at > 0 && !scroll_val(path[at].view)) --at;
  if (!scroll_val(path[at].view) || at + 1 >= path.size()) return root;
  const Visited_view &scroll = path[at];

  // The line's top in the scrolled content: the origins below the content view summed (the
  // content's own origin is the scroll offset, which is not part of where the line is).
  double line_top = 0;
  for (std::size_t i = at + 2; i < path.size(); ++i) line_top += Visited::origin(path[i]).y;
  const Rect line = caret->line.layout_frame();
  line_top += line.y;

  // What must show: the caret's line and one line's height above and below it; on the field's
  // first (last) line, everything above (below) it, the page's margin included. The view shows
  // its content from the offset down, but for its top inset, which something over it covers.
  const Scroll_position position = scroll_position(scroll_val_exn(scroll.view));
  const double want_top = caret->first_line ? 0 : line_top - line.height;
  const double want_bottom = caret->last_line ? position.extent : line_top + 2 * line.height;
  const double offset = position.offset;
  const double height = position.page;
  // The least offset that shows what must show below, and the greatest that shows what must show
  // above; a view too short for both shows the line's top and as much below it as it can. (So
  // following again from where this goes stays there.)
  const double least = want_bottom - height;
  const double greatest = want_top - position.inset;
  double next = least <= greatest ? std::clamp(offset, least, greatest) : std::min(least, line_top - position.inset);
  next = std::clamp(next, position.least(), position.overflow());
  if (next == offset) return root;

  const Id scroll_id = id(scroll.view);
  return apply_root(
      [&](Visited_view v) {
        auto moved = update_descendant(v, scroll_id, [&](Visited_view s) { return Scroll::update(next, nullptr, s); });
        return moved ? std::move(*moved) : v;
      },
      root);
}

void follow_caret(const std::function<void(const std::function<Root(Root)> &)> &update, Id field_id) {
  for (int pass = 0; pass < 2; ++pass) {
    bool moved = false;
    update([&](Root root) {
      Root next = follow_caret(root, field_id);
      moved = next.view != root.view;
      return next;
    });
    if (!moved) return;
  }
}

}  // namespace penlark::ui
