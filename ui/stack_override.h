// Per-child layout overrides of a stack.
#pragma once

#include <optional>
#include <variant>

#include "ui/stack_length.h"

namespace penlark::ui {

namespace fit {
// Carries no length: main_length and cross_length both give nullopt, and any two compare equal.
struct Fit_all {
  friend bool operator==(const Fit_all &, const Fit_all &) = default;
};
// Gives a length across the stack only; main_length still answers nullopt.
struct Fit_main {
  Stack_length cross;
  friend bool operator==(const Fit_main &, const Fit_main &) = default;
};
struct Fit_none {
  Stack_length main;
  Stack_length cross;
  friend bool operator==(const Fit_none &, const Fit_none &) = default;
};
}  // namespace fit
using Fit = std::variant<fit::Fit_all, fit::Fit_main, fit::Fit_none>;

// An unset space is not the same as a zero one: the two compare unequal and are written
// differently by to_sexp.
struct Stack_override {
  std::optional<Stack_length> main_space_before;
  std::optional<Stack_length> main_space_after;
  std::optional<Stack_length> cross_space_before;
  std::optional<Stack_length> cross_space_after;
  // Fit_all by default, so an override from default_() supplies no length on either axis.
  Fit size = fit::Fit_all{};

  static Stack_override default_() { return {}; }
  static std::optional<Stack_length> main_length(const Stack_override &o);
  static std::optional<Stack_length> cross_length(const Stack_override &o);
  friend bool operator==(const Stack_override &, const Stack_override &) = default;
};

Sexp to_sexp(const Fit &f);
Sexp to_sexp(const Stack_override &o);

}  // namespace penlark::ui
