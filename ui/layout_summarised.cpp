// Stacks laid out from their children's summaries.
//
// A vertical stack whose children all have the default override and whose spaces are display
// points only (a document's paragraphs) has one constraint for every child, one gap between
// them and one x for all. With reuse, its pass visits only the runs of children that were not
// laid out under that constraint, takes the widest width and the heights' sum from the
// summaries, and moves only the children that are not where they belong. Every value is what
// the literal steps compute (layout_stack.cpp); sums of heights are added in another order, which gives the same
// double while heights are multiples of 1/1024 (as typeset line heights are).
#include <algorithm>

#include "ui/layout_pass.h"
#include "ui/view_for_layout.h"

namespace penlark::ui::Layout {

bool Pass::summarised(const Stack_record &s) const {
  if (!reuse_on || s.orientation != Orientation::Vertical) return false;
  const std::optional<Layout_summary> sum = s.children.layout_summary();
  return sum && sum->plain && Stack_length::only_dp(s.leading_space()) && Stack_length::only_dp(s.trailing_space()) &&
         Stack_length::only_dp(s.spacing()) && Stack_length::only_dp(s.cross_space_before()) &&
         Stack_length::only_dp(s.cross_space_after());
}

Visited_view Pass::summarised_stack_layout(const Size_constraint &constraint, const Visited_view &v,
                                           const std::optional<Band> &band) {
  const Stack_record &before = stack_val_exn(v.view);
  // Every child measures itself, bounded across by what the cross spaces leave (layout_a).
  const Size_constraint each =
      measuring_itself(before.cross_space_before(), before.cross_space_after(), constraint, Orientation::Vertical);
  const bool visible_first = band && before.children.metrics().text_positions >= visible_first_from;
  auto typeset = [this, each](Visited_view child) { return layout(each, child, false); };
  if (!visible_first) {
    // Estimates left from a longer document or another pass are typeset now.
    Visited_view a = Stack::map_children(
        v,
        [&](std::size_t, const Stack_child &ch) -> Visit_fn {
          if (const Text_record *text = text_val(ch.view); text && estimated(*text)) return typeset;
          return layout_unless_settled(ch.view, each);
        },
        [&](const Children::Group &g) { return group_settled(g.layout, each) && !g.layout.estimated; });
    return place_summarised(constraint, std::move(a));
  }

  // At a new width (or in a new style) every paragraph not typeset at it is estimated anew, so
  // heights change all the way down to the window, whose top would then show another
  // paragraph: the paragraph at the window's top keeps its place there instead (anchored_top).
  const std::optional<Placed> anchor =
      (before.common.size_constraint != constraint || restyle_) && band->window_top > 0
          ? first_reaching_below(before.children, band->window_top)
          : std::nullopt;

  // The paragraphs around selection ends, in order.
  std::vector<std::size_t> near_ends;
  for (const std::int64_t id : selection_ids_)
    if (const auto i = before.children.index_of_id(id))
      for (std::size_t k = *i == 0 ? 0 : *i - 1; k <= *i + 1 && k < before.children.size(); ++k)
        near_ends.push_back(k);
  std::sort(near_ends.begin(), near_ends.end());
  near_ends.erase(std::unique(near_ends.begin(), near_ends.end()), near_ends.end());
  auto listed = [](const std::vector<std::size_t> &list, std::size_t first, std::size_t count) {
    auto it = std::lower_bound(list.begin(), list.end(), first);
    return it != list.end() && *it < first + count;
  };

  // Where each child will be placed, found as place_summarised finds it while it can be (a run
  // passed over is followed only when its chain is in place): estimates are made there, so
  // placing them copies nothing.
  const double gap = before.spacing().display_points;
  const double across = before.cross_space_before().display_points;
  double p = before.leading_space().display_points;
  bool known = true;
  auto after = [&](double height) { p = chained_after(p, gap, height); };
  // What the next visit does (the callback below says it just before the child is visited).
  // One visiting function serves every child: the callback hands out a copy small enough to
  // need no allocation, as a document has a child per paragraph.
  enum class How { Typeset, Estimate, Layout } how = How::Layout;
  std::optional<Point> at;
  const Visit_fn visit = [&](Visited_view child) {
    Visited_view laid = how == How::Typeset    ? layout(each, child, false)
                        : how == How::Estimate ? estimate(each, child, at)
                                               : layout(each, child);
    after(For_layout::size(laid.view).height);
    return laid;
  };
  const Visit_fn visit_next = [&visit](Visited_view child) { return visit(std::move(child)); };
  // A run of paragraphs whose every one would be estimated where it is known to go is laid out
  // so without making their nodes.
  const Run_layout_fn lay_out_run = [&](std::size_t first, const Paragraph_run &run) -> std::optional<Paragraph_run> {
    if (!known || listed(near_ends, first, run.size())) return std::nullopt;
    Paragraph_run laid =
        run.laid_out({each, one_line_height(each), Point::create(p, across, Orientation::Vertical), gap, style_});
    const Layout_summary &r = laid.summary().layout;
    p = chained_after(r.last_y, gap, r.last_height);
    return laid;
  };
  Visited_view a = Stack::map_children(
      v,
      [&](std::size_t i, const Stack_child &ch) -> Visit_fn {
        const Text_record *text = text_val(ch.view);
        const bool near = listed(near_ends, i, 1);
        if (text && near && estimated(*text))
          how = How::Typeset;
        else if (settled(ch.view, each)) {
          after(For_layout::size(ch.view).height);
          return identity();
        } else if (text && !near) {
          how = How::Estimate;
          at = known ? std::optional(Point::create(p, across, Orientation::Vertical)) : std::nullopt;
        } else {
          how = How::Layout;
        }
        return visit_next;
      },
      [&](const Children::Group &g) {
        const Layout_summary &r = g.layout;
        if (!group_settled(r, each) || (r.estimated && listed(near_ends, g.first, g.count))) return false;
        if (known && r.chained && (!r.gap || *r.gap == gap) &&
            r.first_origin == Point::create(p, across, Orientation::Vertical))
          p = chained_after(r.last_y, gap, r.last_height);
        else
          known = false;
        return true;
      },
      lay_out_run);
  // Below the band and what widening it may add, estimates take up changes of height (when
  // the band stays where it was: an anchored one moves with its paragraph).
  const double reach = band->window_top - band->top;
  Visited_view out =
      place_summarised(constraint, std::move(a), anchor ? std::nullopt : std::optional(band->bottom + reach));

  // Estimates in the band are typeset, then the children placed again, until none is left
  // there (a typeset paragraph may be shorter than its estimate and bring the next into it).
  // Replacing estimates moves every child after them, so when some must be typeset, those a
  // further window above and below are typeset with them: moving the caret or scrolling line by
  // line then moves the children only once per window or so.
  double shift = anchor ? anchored_top(out, *anchor, band->window_top) - band->window_top : 0;
  double widen = 0;
  for (int round = 0; round < 16; ++round) {
    const double window_top = band->window_top + shift;
    const Children &children = stack_val_exn(out.view).children;
    std::vector<std::size_t> due;
    auto find_due = [&](double top, double bottom) {
      children.for_each(
          [&](std::size_t i, const Stack_child &ch) {
            const Text_record *text = text_val(ch.view);
            const Common &c = common(ch.view);
            if (text && estimated(*text) && c.origin.y + c.size.height >= top && c.origin.y <= bottom)
              due.push_back(i);
          },
          [&](const Children::Group &g) {
            return !g.layout.estimated || g.layout.span_bottom < top || g.layout.span_top > bottom;
          });
    };
    find_due(band->top + shift - widen, band->bottom + shift + widen);
    if (due.empty()) break;
    if (widen == 0) {
      widen = reach;
      due.clear();
      find_due(band->top + shift - widen, band->bottom + shift + widen);
    }
    double moved = 0;  // by typeset sizes wholly above the window's top
    Visited_view laid = Stack::map_children(
        out,
        [&](std::size_t i, const Stack_child &ch) -> Visit_fn {
          if (!listed(due, i, 1)) return identity();
          const Common &c = common(ch.view);
          const bool above = c.origin.y + c.size.height <= window_top;
          return [this, each, above, &moved, old = c.size.height](Visited_view child) {
            Visited_view t = layout(each, child, false);
            if (above) moved += For_layout::size(t.view).height - old;
            return t;
          };
        },
        [&](const Children::Group &g) { return !listed(due, g.first, g.count); });
    shift += moved;
    out = place_summarised(constraint, std::move(laid), band->bottom + shift + reach);
  }
  // The anchor, now typeset, says exactly where the window's top goes.
  if (anchor) shift = anchored_top(out, *anchor, band->window_top) - band->window_top;
  anchor_shift_ = shift;
  return out;
}

// The stack's size from its children's summary, and their origins (calc_cross_dp,
// calc_main_length_and_dp, position_children): runs already in place are passed over.
//
// With `absorb_from`, a change of height above is taken up by the estimates that lie wholly
// below that y, the first first: each one's height changes by the opposite amount, down to a
// line's height (what that leaves goes to the next), so every child after them stays where it
// was and is passed over, and the document keeps its length (a scrollbar's thumb does not move
// when estimates are replaced). An estimate is a guess either way; the document's length is
// off by what estimates took up until they are typeset.
Visited_view Pass::place_summarised(const Size_constraint &constraint, Visited_view a,
                                    std::optional<double> absorb_from) {
  const Orientation m = Orientation::Vertical;
  const Orientation c = flip(m);
  const Stack_record &s = stack_val_exn(a.view);
  const Layout_summary sum = *s.children.layout_summary();
  const double n = static_cast<double>(s.children.size());

  // The cross length (calc_cross_dp): adding the spaces keeps the order of widths.
  const double cross = cross_length(
      (sum.width_max + s.cross_space_before().display_points) + s.cross_space_after().display_points, constraint, c);

  // The main length (calc_main_length_and_dp).
  const Stack_length gaps =
      s.leading_space() + s.trailing_space() + Stack_length::dp(s.spacing().display_points * (n - 1));
  const auto [total, main] = main_length(Stack_length::dp(sum.height_sum) + gaps, constraint, m);

  Common common = s.common;
  common.size_constraint = constraint;
  common.size = constraint.clamp(Size::create(main, cross, m));

  // Origins (position_children): runs already in place are passed over.
  Stack_record out = s;
  const double across =
      Stack_length::calculate(out.cross_space_before(), cross, out.cross_space_before() + out.cross_space_after());
  const double gap = Stack_length::calculate(out.spacing(), main, total);
  double p = Stack_length::calculate(out.leading_space(), main, total);
  bool absorbed = false;
  // A run of paragraphs laid out as estimates, chained with this gap, is moved to where it
  // belongs without making their nodes, unless an estimate in it may have to take up a change
  // of height.
  const Run_layout_fn lay_out_run = [&](std::size_t, const Paragraph_run &run) -> std::optional<Paragraph_run> {
    const Layout_summary &r = run.summary().layout;
    if (!run.layout() || !r.chained || (r.gap && *r.gap != gap)) return std::nullopt;
    // (With room to spare for the rounding of the sums.)
    if (absorb_from && (r.last_y - r.first_origin.y) + p + 1 >= *absorb_from) return std::nullopt;
    Run_layout e = *run.layout();
    e.origin = Point::create(p, across, m);
    e.gap = gap;
    Paragraph_run laid = run.laid_out(e);
    p = chained_after(laid.summary().layout.last_y, gap, laid.summary().layout.last_height);
    return laid;
  };
  out.children = out.children.map(
      [&](std::size_t, const Stack_child &child) {
        const Common &own = ui::common(child.view);
        if (absorb_from && p >= *absorb_from && own.origin.y != p) {
          const Text_record *text = text_val(child.view);
          const double line = one_line_height(own.size_constraint.max);
          const double height = std::max(own.size.height - (p - own.origin.y), std::min(line, own.size.height));
          if (text && estimated(*text) && height != own.size.height) {
            View taken =
                sized(child.view, Size{own.size.width, height}, Point::create(p, across, m), own.size_constraint);
            absorbed = true;
            p = chained_after(p, gap, height);
            return taken;
          }
        }
        View moved = with_origin(child.view, Point::create(p, across, m));
        p = chained_after(p, gap, For_layout::size(child.view).height);
        return moved;
      },
      [&](const Children::Group &g) {
        const Layout_summary &r = g.layout;
        if (!r.chained || (r.gap && *r.gap != gap) || !(r.first_origin == Point::create(p, across, m))) return false;
        p = chained_after(r.last_y, gap, r.last_height);
        return true;
      },
      lay_out_run);
  if (absorbed) {
    // The heights' sum changed by what estimates took up (spaces are display points only).
    const double now = main_length(Stack_length::dp(out.children.layout_summary()->height_sum) + gaps, constraint, m).second;
    common.size = constraint.clamp(Size::create(now, cross, m));
  }
  return {placed_stack(std::move(out), common), std::move(a.ctx)};
}

}  // namespace penlark::ui::Layout
