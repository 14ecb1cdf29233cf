#include "ui/selection_index.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace penlark::ui {

namespace {
Index low(const Selection_map::value_type *e) { return to_range(e->second).first; }
Index high(const Selection_map::value_type *e) { return to_range(e->second).second; }
}  // namespace

Selection_index::Selection_index(const Selection_map &selections) {
  // Sorted with their low ends beside them (reading them through the entries costs a cache miss
  // each, and a sort reads them many times).
  std::vector<std::pair<Index, Entry>> keyed;
  keyed.reserve(selections.size());
  for (const auto &entry : selections) keyed.emplace_back(low(&entry), &entry);
  std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  by_low_.reserve(keyed.size());
  highest_to_.reserve(keyed.size() / block + 1);
  Index highest = 0;
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    by_low_.push_back(keyed[k].second);
    highest = std::max(highest, high(keyed[k].second));
    if (k % block == block - 1 || k + 1 == keyed.size()) highest_to_.push_back(highest);
  }
}

std::vector<const Selection *> Selection_index::touching(Index start, Index length) const {
  // From the first block in which a span (or one before it) reaches `start`, up to the last
  // entry that starts before the end.
  const auto b = static_cast<std::size_t>(std::lower_bound(highest_to_.begin(), highest_to_.end(), start) -
                                          highest_to_.begin());
  std::vector<Entry> found;
  for (std::size_t k = b * block; k < by_low_.size() && low(by_low_[k]) < start + length; ++k)
    if (high(by_low_[k]) >= start) found.push_back(by_low_[k]);
  std::sort(found.begin(), found.end(), [](Entry x, Entry y) { return x->first < y->first; });
  std::vector<const Selection *> out;
  out.reserve(found.size());
  for (Entry e : found) out.push_back(&e->second);
  return out;
}

const Selection_index &Selection_index::of(const Shared_selection_map &selections) {
  struct Kept {
    Shared_selection_map map;  // holds the map, so its address names it while kept
    std::optional<Selection_index> index;
  };
  static thread_local Kept kept;
  if (!kept.index || &kept.map.get() != &selections.get()) {
    kept.index.reset();
    kept.map = selections;
    kept.index.emplace(kept.map.get());
  }
  return *kept.index;
}

}  // namespace penlark::ui
