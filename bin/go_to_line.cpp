/*
 * Turns typed text into a line number, finds the main caret's line, and moves the caret to a
 * chosen line. A line here is a paragraph, however many rows it wraps to, and the paragraph list
 * converts between its index and text positions. Moving takes two updates in order: the first sets
 * the selection, the second reads where layout put the caret and scrolls if needed.
 */
#include "bin/go_to_line.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "bin/document.h"
#include "ui/follow_caret.h"
#include "ui/gesture.h"
#include "ui/scroll_position.h"

namespace penlark::editor {

std::optional<std::int64_t> parse_line_number(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(' ');
  const std::string_view digits = text.substr(first, last - first + 1);
  std::int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Checked before multiplying, so n * 10 + d cannot overflow: 9223372036854775807 passes, while
    // the same number ending in 8 is refused.
    if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

Line_of_caret line_of_caret(const ui::Root &root) {
  const ui::Children &paragraphs = document_paragraphs(root).children;
  const auto &field = ui::text_field_val_exn(root.view);
  Line_of_caret out{1, static_cast<std::int64_t>(std::max<std::size_t>(paragraphs.size(), 1))};
  if (field.selections.empty()) return out;
  const ui::Index n = ui::Text_field::text_positions(field);
  // The inner max keeps the upper bound at 0 when there are no positions, since std::clamp needs
  // its bounds in order.
  const ui::Index caret =
      std::clamp<ui::Index>(field.selections.begin()->second.extent.index, 0, std::max<ui::Index>(n - 1, 0));
  if (const auto found = paragraphs.find_text_position(caret))
    out.current = static_cast<std::int64_t>(found->index) + 1;
  return out;
}

ui::Root caret_at_line(const ui::Root &root, std::int64_t line) {
  const ui::Children &paragraphs = document_paragraphs(root).children;
  if (paragraphs.empty()) return root;
  const auto count = static_cast<std::int64_t>(paragraphs.size());
  const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(line, 1, count) - 1);
  // The positions of all earlier paragraphs add up to this one's first position.
  const ui::Position start{paragraphs.prefix(index).text_positions, Affinity::Downstream};
  return ui::Gesture::update_selections(root, ui::id(root.view), [&](const ui::Selection_map &) {
    return ui::Selection_map{{ui::Selection::Id::create(), ui::Selection{start, start, ui::inset::From_left{0.0}}}};
  });
}

void go_to_line(const Update &update, std::int64_t line) {
  std::optional<ui::Id> field;
  update([&](const ui::Root &root) {
    field = ui::id(root.view);
    return caret_at_line(root, line);
  });
  update([&](const ui::Root &root) {
    const std::optional<Rect> caret = ui::main_caret_rect(root, *field);
    const std::optional<ui::Scroll_position> at = ui::main_scroll(root);
    if (!caret || !at) return root;
    // The caret's rectangle is in the window's coordinates: it shows when it lies inside.
    if (caret->y >= 0 && caret->y + caret->height <= at->page) return root;
    // With offset 1000, page 600 and a caret of height 20 at y 900, this gives 1610, which puts
    // the caret's centre at 300, half the page.
    return ui::scrolled_to(root, at->offset + caret->y + caret->height / 2 - at->page / 2);
  });
  // Laying out there may have moved the line by what estimates above it were off.
  ui::follow_caret(update, *field);
}

void go_to_line(const ui::Tree &tree, std::int64_t line) {
  go_to_line([&tree](const std::function<ui::Root(ui::Root)> &f) { tree.update(f); }, line);
}

}  // namespace penlark::editor
