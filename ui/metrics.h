// What a view contributes to the text of the nearest enclosing text field.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "std/sexp.h"

namespace penlark::ui {

struct Metrics {
  std::int64_t text_positions = 0;  // a paragraph of n bytes has n + 1 positions
  std::int64_t softwrap_lines = 0;  // visual lines its paragraphs were typeset into

  static Metrics zero() { return {}; }
  static Metrics concat(const std::vector<Metrics> &ms);
  friend Metrics operator+(Metrics a, Metrics b) {
    return {a.text_positions + b.text_positions, a.softwrap_lines + b.softwrap_lines};
  }
  friend Metrics operator-(Metrics a, Metrics b) {
    return {a.text_positions - b.text_positions, a.softwrap_lines - b.softwrap_lines};
  }
  friend bool operator==(const Metrics &, const Metrics &) = default;
};

Sexp to_sexp(const Metrics &m);

}  // namespace penlark::ui
