// What the children's tree (ui/children) sums over a stack's children: how many, their metrics,
// the least and greatest identifier among them, and what layout needs of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ui/layout_summary.h"
#include "ui/metrics.h"

namespace penlark::ui {

class Child_item;

struct Child_summary {
  std::size_t count = 0;  // children (0: the summary of none)
  Metrics metrics;
  // The least and greatest identifier of the children: a search by identifier passes over the
  // runs whose range leaves it out (paragraphs made together have consecutive identifiers).
  std::int64_t id_min = 0;
  std::int64_t id_max = 0;
  Layout_summary layout;

  static Child_summary of(const Child_item &item);
  friend Child_summary operator+(const Child_summary &a, const Child_summary &b) {
    if (a.count == 0) return b;
    if (b.count == 0) return a;
    return {a.count + b.count, a.metrics + b.metrics, std::min(a.id_min, b.id_min), std::max(a.id_max, b.id_max),
            joined(a.layout, b.layout)};
  }
  friend bool operator==(const Child_summary &, const Child_summary &) = default;
};

}  // namespace penlark::ui
