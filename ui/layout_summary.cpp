/*
 * Condenses consecutive children into one record of sums, extremes and end positions. A record
 * starts from a single child's view, then grows by joining two neighbouring runs or by appending
 * one estimated paragraph; both ways use the same test of whether the children still follow one
 * another at one gap. Order matters: the left run gives the first origin, the right one the last
 * position.
 */
#include "ui/layout_summary.h"

#include <algorithm>
#include <limits>

#include "ui/view_kinds.h"

namespace penlark::ui {

namespace {

// Whether a run ending with a child at `last_y` of `last_height`, then one at `next_y`, chains
// with the gap both share (a run of one child takes the other's).
std::optional<double> chain_gap(const Layout_summary &a, double next_x, double next_y,
                                const std::optional<double> &next_gap) {
  if (!a.chained || a.first_origin.x != next_x) return std::nullopt;
  // With no gap known on either side it is solved from the positions: a child at 0 of height 20,
  // then one at 28, gives 28 - 20 - 0 = 8.
  const double gap = a.gap ? *a.gap : next_gap ? *next_gap : next_y - a.last_height - a.last_y;
  const bool agree = (!a.gap || *a.gap == gap) && (!next_gap || *next_gap == gap);
  // Compared exactly, so a solved gap that rounding keeps from reproducing next_y breaks the
  // chain.
  if (agree && chained_after(a.last_y, gap, a.last_height) == next_y) return gap;
  return std::nullopt;
}

}  // namespace

Layout_summary Layout_summary::of_one(bool plain, bool text_or_spacer, bool settled, const Size_constraint &constraint,
                                      Point origin, Size size) {
  Layout_summary s;
  s.plain = plain;
  s.all_settled = text_or_spacer || settled;
  // An unsettled text still counts in all_settled but names no constraint here.
  if (settled) s.settled_under = constraint;
  s.span_top = origin.y;
  s.span_bottom = origin.y + std::max(size.height, 0.0);
  s.height_sum = size.height;
  s.width_max = size.width;
  s.first_origin = origin;
  s.last_y = origin.y;
  s.last_height = size.height;
  // Unbounded until the caller knows better, so a child of unknown ink is never taken to lie
  // outside a band.
  s.ink_top = -std::numeric_limits<double>::infinity();
  s.ink_bottom = std::numeric_limits<double>::infinity();
  return s;
}

void Layout_summary::estimate_ink() {
  estimated = true;
  ink_top = span_top;
  ink_bottom = span_bottom;
}

Layout_summary Layout_summary::of(const Stack_child &c) {
  const Common &own = common(c.view);
  Layout_summary s =
      of_one(c.stack_override == Stack_override::default_(), is<Text_record>(c.view) || is<Empty_record>(c.view),
             c.view->settled, own.size_constraint, own.origin, own.size);
  if (const Text_record *text = text_val(c.view); text && ui::estimated(*text)) {
    s.estimate_ink();
  } else if (text && text->layout_data) {
    const Rect layout = text->layout_data->layout_frame();
    const Rect ink = text->layout_data->render_frame();
    // The frames are relative to the paragraph, hence the added origin.
    s.ink_top = own.origin.y + std::min(layout.y, ink.y);
    s.ink_bottom = own.origin.y + std::max(layout.y + layout.height, ink.y + ink.height);
  }
  return s;
}

void Layout_summary::then_estimate(double x, double y, Size size) {
  const double h = size.height;
  const double bottom = y + std::max(h, 0.0);
  height_sum = height_sum + h;
  width_max = std::max(width_max, size.width);
  span_top = std::min(span_top, y);
  span_bottom = std::max(span_bottom, bottom);
  ink_top = std::min(ink_top, y);
  ink_bottom = std::max(ink_bottom, bottom);
  // Must run before last_y and last_height are overwritten, as it reads the previous child's. A
  // chain once broken stays broken.
  const std::optional<double> g = chain_gap(*this, x, y, std::nullopt);
  chained = g.has_value();
  gap = g;
  last_y = y;
  last_height = h;
}

Layout_summary joined(const Layout_summary &a, const Layout_summary &b) {
  Layout_summary s;
  s.plain = a.plain && b.plain;
  s.all_settled = a.all_settled && b.all_settled;
  s.estimated = a.estimated || b.estimated;
  // Differing constraints leave this empty, and so does one side having none.
  if (a.settled_under == b.settled_under) s.settled_under = a.settled_under;
  s.height_sum = a.height_sum + b.height_sum;
  s.width_max = std::max(a.width_max, b.width_max);
  s.span_top = std::min(a.span_top, b.span_top);
  s.span_bottom = std::max(a.span_bottom, b.span_bottom);
  s.ink_top = std::min(a.ink_top, b.ink_top);
  s.ink_bottom = std::max(a.ink_bottom, b.ink_bottom);
  s.first_origin = a.first_origin;
  s.last_y = b.last_y;
  s.last_height = b.last_height;
  s.chained = false;
  if (b.chained) {
    const std::optional<double> g = chain_gap(a, b.first_origin.x, b.first_origin.y, b.gap);
    s.chained = g.has_value();
    s.gap = g;
  }
  return s;
}

}  // namespace penlark::ui
