// The selections that touch a paragraph, found through the index: the same as going over every
// selection, in id order, for maps of a few and of many blocks; and the index kept for the map
// last asked for.
#include "ui/selection_index.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace penlark::ui {
namespace {

Selection span(Index anchor, Index extent) {
  return Selection{{anchor, Affinity::Downstream}, {extent, Affinity::Downstream}, inset::From_left{0}};
}

// The ids of the selections the index finds.
std::vector<std::int64_t> ids_touching(const Selection_map &m, const Selection_index &index, Index start,
                                       Index length) {
  std::vector<std::int64_t> out;
  for (const Selection *s : index.touching(start, length))
    for (const auto &[id, t] : m)
      if (&t == s) out.push_back(id.value);
  return out;
}

// Every selection whose span [low end, high end] meets [start, start + length), in id order.
std::vector<std::int64_t> ids_touching_by_scan(const Selection_map &m, Index start, Index length) {
  std::vector<std::int64_t> out;
  for (const auto &[id, s] : m) {
    const auto [lo, hi] = to_range(s);
    if (lo < start + length && hi >= start) out.push_back(id.value);
  }
  return out;
}

TEST(Selection_index, ASpanTouchesWhatItMeetsOrEndsAt) {
  // Ids given out of the spans' order; one selection is reversed.
  const Selection_map m = {{{1}, span(20, 20)}, {{2}, span(4, 2)}, {{3}, span(10, 14)}, {{4}, span(0, 0)}};
  const Selection_index index(m);
  struct Case {
    Index start, length;
    std::vector<std::int64_t> ids;
  };
  const std::vector<Case> cases = {
      {0, 5, {2, 4}},   // [0, 5) holds the caret at 0 and [2, 4]
      {4, 6, {2}},      // a span ending where the range starts touches it; one starting at its end not
      {5, 5, {}},       // between spans
      {14, 6, {3}},     // the caret at 20 is just past [14, 20)
      {14, 7, {1, 3}},  // in id order
      {0, 100, {1, 2, 3, 4}},
      {21, 10, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ids_touching(m, index, c.start, c.length), c.ids) << c.start << " " << c.length;
}

// Thousands of selections over many blocks: short ones and a few long ones, so that a block's
// spans may reach far past where those after it start.
TEST(Selection_index, ManySelectionsAnswerAsAScanOfThemAll) {
  std::mt19937 rng(7);
  for (const int count : {1, 63, 64, 65, 3000}) {
    Selection_map m;
    for (int i = 0; i < count; ++i) {
      const Index at = static_cast<Index>(rng() % 20000);
      const Index len = rng() % 50 == 0 ? static_cast<Index>(rng() % 5000) : static_cast<Index>(rng() % 4);
      const bool reversed = rng() % 2 == 0;
      m.emplace(Selection::Id{i + 1}, reversed ? span(at + len, at) : span(at, at + len));
    }
    const Selection_index index(m);
    for (int q = 0; q < 300; ++q) {
      const Index start = static_cast<Index>(rng() % 26000);
      const Index length = static_cast<Index>(rng() % 200);
      ASSERT_EQ(ids_touching(m, index, start, length), ids_touching_by_scan(m, start, length))
          << count << " selections, [" << start << ", +" << length << ")";
    }
  }
}

TEST(Selection_index, TheIndexKeptIsTheLastMapsAskedFor) {
  const Shared_selection_map a = Selection_map{{{1}, span(2, 2)}};
  Shared_selection_map b = a;
  b.edit()[Selection::Id{2}] = span(30, 30);  // a map of its own now
  const Selection_index &first = Selection_index::of(a);
  EXPECT_EQ(&Selection_index::of(a), &first);
  EXPECT_EQ(ids_touching(b.get(), Selection_index::of(b), 0, 100), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(ids_touching(a.get(), Selection_index::of(a), 0, 100), (std::vector<std::int64_t>{1}));
}

}  // namespace
}  // namespace penlark::ui
