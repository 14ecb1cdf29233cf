/*
 * Folds metrics field by field, so an empty list sums to zero, and writes them as a named record.
 */
#include "ui/metrics.h"

namespace penlark::ui {

Metrics Metrics::concat(const std::vector<Metrics> &ms) {
  Metrics total;
  for (const Metrics &m : ms) total = total + m;
  return total;
}

Sexp to_sexp(const Metrics &m) {
  return sexp::record(
      {{"text_positions", sexp::of_int(m.text_positions)}, {"softwrap_lines", sexp::of_int(m.softwrap_lines)}});
}

}  // namespace penlark::ui
