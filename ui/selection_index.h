// A text field's selections ordered by where they lie, for finding the few that touch one
// paragraph without going over all of them: painting a frame asks that of every paragraph it
// draws, and a field may hold a million carets.
#pragma once

#include <cstddef>
#include <vector>

#include "ui/selection.h"

namespace penlark::ui {

class Selection_index {
 public:
  explicit Selection_index(const Selection_map &selections);
  // The selections whose span [low end, high end] meets [start, start + length), in id order.
  std::vector<const Selection *> touching(Index start, Index length) const;

  // The index of this map, made once and kept while the map is the last one asked for (on this
  // thread): frames that show the same selections share it.
  static const Selection_index &of(const Shared_selection_map &selections);

 private:
  using Entry = const Selection_map::value_type *;
  static constexpr std::size_t block = 64;
  std::vector<Entry> by_low_;      // the map's entries, by their selections' low ends
  std::vector<Index> highest_to_;  // the highest high end in by_low_'s blocks 0..b
};

}  // namespace penlark::ui
