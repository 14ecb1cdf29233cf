// Stacks: the steps every stack layout takes (the constraint of a child that measures itself,
// the cross and main lengths, the stack made with its children placed), and the literal layout
// that takes them child by child: children that measure themselves, the cross length, children
// whose cross length the stack fixes, the main length, children fixed on both axes, then every
// child's origin.
#include <cmath>

#include "ui/layout_pass.h"
#include "ui/view_for_layout.h"

namespace penlark::ui::Layout {

namespace {

// The cross spaces before and after a child: its override's, else the stack's defaults.
std::pair<Stack_length, Stack_length> cross_of_child(const Stack_record &s, const Stack_override &o) {
  return {o.cross_space_before.value_or(s.cross_space_before()), o.cross_space_after.value_or(s.cross_space_after())};
}

// Whether any child of the stack has an override size of kind F; a pass over the children that
// would visit none of them is skipped (visiting with the identity changes nothing).
template <class F>
bool any_fit(const Stack_record &s) {
  for (const Stack_child &c : s.children)
    if (std::holds_alternative<F>(c.stack_override->size)) return true;
  return false;
}

}  // namespace

Visited_view Pass::stack_layout(const Size_constraint &constraint, const Visited_view &v,
                                const std::optional<Band> &band) {
  if (summarised(stack_val_exn(v.view))) return summarised_stack_layout(constraint, v, band);
  const Orientation m = stack_val_exn(v.view).orientation;
  const std::vector<Stack_length> gaps = calc_gaps(stack_val_exn(v.view));
  Visited_view a = layout_a(v, constraint);
  const double cross = calc_cross_dp(stack_val_exn(a.view), constraint);
  Visited_view b = layout_b(std::move(a), cross);
  auto [total, main] = calc_main_length_and_dp(stack_val_exn(b.view), gaps, constraint);
  Visited_view c = layout_c(std::move(b), main, total, cross);
  Common common = stack_val_exn(c.view).common;
  common.size_constraint = constraint;
  common.size = constraint.clamp(Size::create(main, cross, m));
  View positioned = position_children(c.view, gaps, main, total, cross, common);
  return {std::move(positioned), std::move(c.ctx)};
}

// ---- The steps -----------------------------------------------------------------------------------

Size_constraint Pass::measuring_itself(const Stack_length &cross_before, const Stack_length &cross_after,
                                       const Size_constraint &constraint, Orientation m) {
  const double max_c = Size::axis(constraint.max, flip(m));
  const std::optional<double> taken = Stack_length::min_dp_given_parent(cross_before + cross_after, max_c);
  const double room = taken ? max_c - *taken : 0;
  return {Size::zero(), Size::create(infinity, room, m)};
}

double Pass::cross_length(std::optional<double> largest, const Size_constraint &constraint, Orientation c) {
  return clamp_exn(largest.value_or(0), Size::axis(constraint.min, c), Size::axis(constraint.max, c), "cross");
}

std::pair<Stack_length, double> Pass::main_length(const Stack_length &total, const Size_constraint &constraint,
                                                  Orientation m) {
  const double min_m = Size::axis(constraint.min, m);
  const double max_m = Size::axis(constraint.max, m);
  const bool finite = std::isfinite(max_m);
  if (total.stretch_units != 0 && finite) return {total, max_m};
  const std::optional<double> need = Stack_length::min_possible_dp(total);
  if (!need) return {total, finite ? max_m : 0};
  return {total, clamp_exn(*need, min_m, max_m, "main")};
}

View Pass::placed_stack(Stack_record record, const Common &common) const {
  record.common = common;
  return made(std::move(record), common.size_constraint);
}

// ---- The literal layout ----------------------------------------------------------------------------

// Gap 0 before the first child, gap i between children i-1 and i, gap n after the last.
std::vector<Stack_length> Pass::calc_gaps(const Stack_record &s) {
  const std::size_t n = s.children.size();
  if (n == 0) return {s.leading_space() + s.trailing_space()};
  std::vector<Stack_length> gaps;
  gaps.reserve(n + 1);
  // The gap before each child, then the one after the last.
  const Stack_override *previous = nullptr;
  auto gap = [&](const Stack_override *next) {
    const std::optional<Stack_length> before = previous ? previous->main_space_after : std::nullopt;
    const std::optional<Stack_length> after = next ? next->main_space_before : std::nullopt;
    if (before && after)
      gaps.push_back(*before + *after);
    else if (before)
      gaps.push_back(*before);
    else if (after)
      gaps.push_back(*after);
    else if (!previous)
      gaps.push_back(s.leading_space());
    else if (!next)
      gaps.push_back(s.trailing_space());
    else
      gaps.push_back(s.spacing());
  };
  // The children are made for the walk when runs hold them: their overrides are copied here.
  std::vector<Child_override> overrides;
  overrides.reserve(n);
  for (const Stack_child &child : s.children) overrides.push_back(child.stack_override);
  for (const Child_override &o : overrides) {
    gap(&o.get());
    previous = &o.get();
  }
  gap(nullptr);
  return gaps;
}

// Children that measure themselves on both axes, bounded on the cross axis by what the cross
// spaces leave.
Visited_view Pass::layout_a(Visited_view v, const Size_constraint &constraint) {
  const Stack_record &s = stack_val_exn(v.view);
  if (!any_fit<fit::Fit_all>(s)) return v;
  return Stack::map_children(v, [&](std::size_t, const Stack_child &child) -> Visit_fn {
    const Stack_override &o = child.stack_override;
    if (!std::holds_alternative<fit::Fit_all>(o.size)) return identity();
    auto [cb, ca] = cross_of_child(s, o);
    return layout_unless_settled(child.view, measuring_itself(cb, ca, constraint, s.orientation));
  });
}

double Pass::calc_cross_dp(const Stack_record &s, const Size_constraint &constraint) {
  const Orientation c = flip(s.orientation);
  std::optional<double> largest;
  for (const Stack_child &child : s.children) {
    auto [cb, ca] = cross_of_child(s, child.stack_override);
    const Stack_length len = Stack_override::cross_length(child.stack_override)
                                 .value_or(Stack_length::dp(Size::axis(For_layout::size(child.view), c)));
    const Stack_length total_c = (len + cb) + ca;
    if (!Stack_length::only_dp(total_c)) return Size::axis(constraint.max, c);
    // Only display points: the smallest parent that holds it always exists.
    const double need = *Stack_length::min_possible_dp(total_c);
    if (!largest || need > *largest) largest = need;
  }
  return cross_length(largest, constraint, c);
}

// Children whose cross length the stack fixes; they measure themselves on the main axis.
Visited_view Pass::layout_b(Visited_view v, double cross) {
  const Stack_record &s = stack_val_exn(v.view);
  if (!any_fit<fit::Fit_main>(s)) return v;
  const Orientation m = s.orientation;
  return Stack::map_children(v, [&](std::size_t, const Stack_child &child) -> Visit_fn {
    const Stack_override &o = child.stack_override;
    const auto *f = std::get_if<fit::Fit_main>(&o.size);
    if (!f) return identity();
    auto [cb, ca] = cross_of_child(s, o);
    const double w = Stack_length::calculate(f->cross, cross, (cb + ca) + f->cross);
    return layout_unless_settled(child.view, {Size::create(0, w, m), Size::create(infinity, w, m)});
  });
}

// (total of the main axis, the stack's main length).
std::pair<Stack_length, double> Pass::calc_main_length_and_dp(const Stack_record &s,
                                                              const std::vector<Stack_length> &gaps,
                                                              const Size_constraint &constraint) {
  const Orientation m = s.orientation;
  Stack_length children = Stack_length::zero();
  for (const Stack_child &child : s.children)
    children = children + Stack_override::main_length(child.stack_override)
                              .value_or(Stack_length::dp(Size::axis(For_layout::size(child.view), m)));
  Stack_length all_gaps = Stack_length::zero();
  for (const Stack_length &g : gaps) all_gaps = all_gaps + g;
  return main_length(children + all_gaps, constraint, m);
}

// Children whose size the stack fixes on both axes.
Visited_view Pass::layout_c(Visited_view v, double main, const Stack_length &total, double cross) {
  const Stack_record &s = stack_val_exn(v.view);
  if (!any_fit<fit::Fit_none>(s)) return v;
  const Orientation m = s.orientation;
  return Stack::map_children(v, [&](std::size_t, const Stack_child &child) -> Visit_fn {
    const Stack_override &o = child.stack_override;
    const auto *f = std::get_if<fit::Fit_none>(&o.size);
    if (!f) return identity();
    auto [cb, ca] = cross_of_child(s, o);
    const Size size = Size::create(Stack_length::calculate(f->main, main, total),
                                   Stack_length::calculate(f->cross, cross, (cb + ca) + f->cross), m);
    return layout_unless_settled(child.view, Size_constraint::exactly(size));
  });
}

// Origins along the main axis (gaps resolved against the main length) and across it; the stack
// comes out with `common` (its constraint and size). Moving children changes no metrics.
View Pass::position_children(const View &stack, const std::vector<Stack_length> &gaps, double main,
                             const Stack_length &total, double cross, const Common &common) {
  Stack_record out = stack_val_exn(stack);
  const Orientation m = out.orientation;
  const Orientation c = flip(m);
  double p = Stack_length::calculate(gaps[0], main, total);
  // Children that stay where they were keep their view, and subtrees of them stay shared.
  out.children = out.children.map([&](std::size_t i, const Stack_child &child) {
    auto [cb, ca] = cross_of_child(out, child.stack_override);
    const Size size = For_layout::size(child.view);
    const double across = Stack_length::calculate(cb, cross, (cb + ca) + Stack_length::dp(Size::axis(size, c)));
    View moved = with_origin(child.view, Point::create(p, across, m));
    p = chained_after(p, Stack_length::calculate(gaps[i + 1], main, total), Size::axis(size, m));
    return moved;
  });
  return placed_stack(std::move(out), common);
}

}  // namespace penlark::ui::Layout
