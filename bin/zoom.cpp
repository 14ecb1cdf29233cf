#include "bin/zoom.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "bin/document.h"
#include "bin/session.h"
#include "ui/scroll_position.h"

namespace penlark::editor::zoom {

namespace {

constexpr int last_level = static_cast<int>(sizes.size()) - 1;

// A paragraph's place in the window: its top's distance from the window's top, or, when the
// window's top cuts it, the share of its height above the window.
struct Anchor {
  std::size_t index;
  double window_y;
  std::optional<double> share;
};

std::optional<Anchor> anchor_of(const ui::Root &root) {
  const ui::Scroll_record &scroll = document_scroll(root);
  const ui::Children &paragraphs = document_paragraphs(root).children;
  if (paragraphs.empty()) return std::nullopt;
  const double offset = scroll.offset;
  const double page = scroll.common.size.height;
  const auto &field = ui::text_field_val_exn(root.view);
  if (!field.selections.empty()) {
    const ui::Index n = ui::Text_field::text_positions(field);
    const ui::Index caret = std::clamp<ui::Index>(field.selections.begin()->second.extent.index, 0, n - 1);
    if (const auto found = paragraphs.find_text_position(caret)) {
      const ui::Common c = paragraphs.common_at(found->index);
      const double top = c.origin.y - offset;
      if (top + c.size.height > 0 && top < page) return Anchor{found->index, top, std::nullopt};
    }
  }
  const std::optional<std::size_t> first = paragraphs.first_reaching_below(offset);
  if (!first) return std::nullopt;
  const ui::Common c = paragraphs.common_at(*first);
  const double top = c.origin.y - offset;
  if (top >= 0 || c.size.height <= 0) return Anchor{*first, top, std::nullopt};
  return Anchor{*first, top, -top / c.size.height};
}

// The offset that puts the anchor's paragraph back in its place, as far as the content reaches.
double offset_for(const ui::Root &root, const Anchor &anchor) {
  const ui::Common c = document_paragraphs(root).children.common_at(anchor.index);
  const double wanted = anchor.share ? c.origin.y + *anchor.share * c.size.height : c.origin.y - anchor.window_y;
  return std::clamp(wanted, 0.0, ui::scroll_position(document_scroll(root)).overflow());
}

}  // namespace

Text_style style(int level) {
  const double size = sizes[static_cast<std::size_t>(std::clamp(level, 0, last_level))];
  return {size, size + std::round(size * (20.0 - 15.0) / 15.0)};
}

int stepped(int level, int steps) { return std::clamp(level + steps, 0, last_level); }

void apply(const Update &update, const Text_style &style) {
  std::optional<Anchor> anchor;
  update([&](ui::Root root) {
    anchor = anchor_of(root);
    root.ctx.text_style = style;
    return root;
  });
  if (!anchor) return;
  // Laying out where the paragraph went typesets what the window shows there, which may move it
  // by what estimates were off: then it is put back once more.
  for (int pass = 0; pass < 2; ++pass) {
    bool moved = false;
    update([&](const ui::Root &root) {
      const double wanted = offset_for(root, *anchor);
      if (wanted == document_scroll(root).offset) return root;
      moved = true;
      return ui::scrolled_to(root, wanted);
    });
    if (!moved) return;
  }
}

void apply(const ui::Tree &tree, const Text_style &style) {
  apply([&tree](const std::function<ui::Root(ui::Root)> &f) { tree.update(f); }, style);
}

}  // namespace penlark::editor::zoom

namespace penlark::editor {

void zoom_to(Session &session, const ui::Tree &tree, int level) {
  if (level == session.zoom_level) return;
  session.zoom_level = level;
  zoom::apply(tree, zoom::style(level));
}

void zoom_by(Session &session, double steps) {
  if (!session.window_open || !std::isfinite(steps)) return;
  session.zoom_steps += steps;
  // Whole steps are taken; what is left adds to the gesture's next steps.
  const double whole = std::trunc(session.zoom_steps);
  if (whole == 0) return;
  session.zoom_steps -= whole;
  if (std::optional<ui::Tree> tree = session.tree.lock())
    zoom_to(session, *tree, zoom::stepped(session.zoom_level, static_cast<int>(std::clamp(whole, -100.0, 100.0))));
}

}  // namespace penlark::editor
