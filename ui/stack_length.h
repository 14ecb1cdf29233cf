// Lengths along a stack's axes: display points, a fraction of the parent, and a stretch weight.
#pragma once

#include <optional>

#include "std/sexp.h"

namespace penlark::ui {

struct Stack_length {
  double display_points = 0;
  double parent_units = 0;
  double stretch_units = 0;

  static Stack_length dp(double x) { return {x, 0, 0}; }
  static Stack_length percent(double p) { return {0, p / 100.0, 0}; }
  static Stack_length stretch(double s) { return {0, 0, s}; }
  static Stack_length zero() { return {}; }
  friend Stack_length operator+(Stack_length a, Stack_length b) {
    return {a.display_points + b.display_points, a.parent_units + b.parent_units, a.stretch_units + b.stretch_units};
  }
  friend bool operator==(const Stack_length &, const Stack_length &) = default;

  // The resolved length of t given the parent's length and the sum of all items of the axis.
  static double calculate(const Stack_length &t, double parent, const Stack_length &total);
  static bool only_dp(const Stack_length &t);
  static std::optional<double> min_possible_dp(const Stack_length &t);
  static std::optional<double> min_dp_given_parent(const Stack_length &t, double parent);
};

Sexp to_sexp(const Stack_length &l);

}  // namespace penlark::ui
