/*
 * Resolves one stack length against its parent and the axis total, and finds the least parent size
 * that its fixed and fractional parts allow.
 */
#include "ui/stack_length.h"

namespace penlark::ui {

double Stack_length::calculate(const Stack_length &t, double parent, const Stack_length &total) {
  double remaining = parent - (total.display_points + total.parent_units * parent);
  // Comparisons with NaN are false, so a NaN in either test gives no share.
  double share = 0;
  // With parent 100 and a total of 20 points, 0.5 units and stretch 2, 30 remains, so an item of
  // stretch 1 gets 15.
  if (t.stretch_units > 0 && remaining > 0) share = remaining * t.stretch_units / total.stretch_units;
  return (t.parent_units * parent + share) + t.display_points;
}

bool Stack_length::only_dp(const Stack_length &t) { return t.parent_units == 0 && t.stretch_units == 0; }

std::optional<double> Stack_length::min_possible_dp(const Stack_length &t) {
  // Solves parent = points + units * parent: 30 points with 0.25 units need 40. Stretch plays no
  // part.
  double free = 1.0 - t.parent_units;
  if (free > 0) return t.display_points / free;
  return std::nullopt;
}

std::optional<double> Stack_length::min_dp_given_parent(const Stack_length &t, double parent) {
  if (t.parent_units < 1.0) return t.display_points + t.parent_units * parent;
  return std::nullopt;
}

Sexp to_sexp(const Stack_length &l) {
  return sexp::record({{"display_points", sexp::of_double(l.display_points)},
                       {"parent_units", sexp::of_double(l.parent_units)},
                       {"stretch_units", sexp::of_double(l.stretch_units)}});
}

}  // namespace penlark::ui
