/*
 * Walks the view tree and reports the text whose typeset frame reaches a vertical band, adding up
 * origins so that frames and band are compared in root coordinates. Text views are tested
 * directly, a stack's children through its grouped tree so that groups outside the band are
 * skipped, and other views by recursion.
 */
#include "ui/paragraphs_in_band.h"

#include <algorithm>

#include "std/error.h"

namespace penlark::ui {

namespace {

// Holds f by reference, so it must not outlive the call that made it.
struct Walk {
  double top, bottom;
  std::int64_t whole;
  const std::function<void(std::string_view, std::int64_t, std::int64_t, double)> &f;

  void paragraph(const Text_record &rec, Point origin) const {
    if (!rec.layout_data) return;
    const os::Text &typeset = *rec.layout_data;
    const Rect frame = typeset.layout_frame();
    if (origin.y + frame.y + frame.height < top || origin.y + frame.y > bottom) return;
    const std::string_view text = rec.text.view();
    const auto n = static_cast<std::int64_t>(text.size());
    if (n <= whole || typeset.line_count() == 0) {
      f(text, 0, n, origin.y);
      return;
    }
    // Lines are looked up in the paragraph's own coordinates: with origin.y 100, a band from 130
    // to 180 is asked for at 30 and 80.
    const std::size_t lo = typeset.line_nearest({0, top - origin.y});
    const std::size_t hi = typeset.line_nearest({0, bottom - origin.y});
    f(text, value_exn(typeset.line(lo)).character_range().first, value_exn(typeset.line(hi)).character_range().second,
      origin.y);
  }

  void visit(const Visited_view &v) const {
    if (const Text_record *text = text_val(v.view)) {
      paragraph(*text, Visited::origin_from_root(v));
      return;
    }
    if (const Stack_record *stack = stack_val(v.view)) {
      const Point parent_origin = v.ctx.env.parent_origin_from_root + stack->common.origin;
      // Runs of paragraphs not made into nodes hold nothing typeset.
      stack->children.for_each_node(
          [&](std::size_t, const Stack_child &child) {
            if (const Text_record *text = text_val(child.view)) paragraph(*text, parent_origin + text->common.origin);
          },
          [&](const Children::Group &g) {
            // Group spans are relative to the stack, hence the added parent origin; returning true
            // passes over the whole group.
            return parent_origin.y + g.layout.span_bottom < top || parent_origin.y + g.layout.span_top > bottom;
          });
      return;
    }
    for (const Visited_view &child : Visited::children(v)) visit(child);
  }
};

}  // namespace

void for_each_paragraph_in_band(
    const Root &root, double top, double bottom, std::int64_t whole,
    const std::function<void(std::string_view text, std::int64_t from, std::int64_t to, double top)> &f) {
  if (!root.view) return;
  Walk{top, bottom, whole, f}.visit(Visited::of_root(root));
}

}  // namespace penlark::ui
