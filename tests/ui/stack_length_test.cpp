/*
 * Checks lengths built from fixed points, a fraction of the parent and stretch units, which add
 * field by field. `calculate` resolves one item to points from the parent's length and the sum
 * over all items, since a stretch share depends on what the others take. The two minimum functions
 * work from a single length, and give nullopt once the parent fraction reaches 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/stack_length.h"

namespace penlark::ui {
namespace {

using L = Stack_length;

TEST(Stack_length, ConstructorsAndSum) {
  EXPECT_EQ(L::dp(3), (L{3, 0, 0}));
  EXPECT_EQ(L::percent(50.0), (L{0, 0.5, 0}));
  EXPECT_EQ(L::stretch(2), (L{0, 0, 2}));
  EXPECT_EQ(L::zero(), (L{0, 0, 0}));
  EXPECT_EQ(L::dp(1) + L::percent(20) + L::stretch(3), (L{1, 0.2, 3}));
  EXPECT_EQ(to_sexp(L::dp(30)).to_string(), "((display_points 30) (parent_units 0) (stretch_units 0))");
}

struct Calculate_case {
  const char *name;
  L item;
  double parent;
  L total;
  double expected;
};

TEST(Stack_length, Calculate) {
  // With a parent of 200, 200 - 40 = 160 is left for 4 stretch units: 40 for one, 120 for three.
  // With 30 the remainder is negative, and the share must be 0, not below it.
  const L shared = L::dp(40) + L::stretch(1) + L::stretch(3);  // (40, 0, 4)
  const Calculate_case cases[] = {
      {"fixed ignores total", L::dp(10), 500, L::dp(10) + L::stretch(7), 10},
      {"percent of parent", L::percent(50.0), 200, L::percent(50.0), 100},
      {"stretch 1 of 4 in 200", L::stretch(1), 200, shared, 40},
      {"stretch 3 of 4 in 200", L::stretch(3), 200, shared, 120},
      {"fixed among stretches", L::dp(40), 200, shared, 40},
      {"overflow: no share", L::stretch(1), 30, shared, 0},
      {"overflow: no share 3", L::stretch(3), 30, shared, 0},
      {"overflow: fixed kept", L::dp(40), 30, shared, 40},
      {"mixed fields", L{5, 0.1, 1}, 100, L{5, 0.1, 1}, 5 + 10 + 85},
  };
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(L::calculate(c.item, c.parent, c.total), c.expected) << c.name;
}

TEST(Stack_length, CalculateNaNGivesNoShare) {
  // A NaN remaining length makes the share 0, but the NaN parent still reaches the result.
  EXPECT_EQ(L::calculate(L::stretch(1), 100, L{NAN, 0, 1}), 0);
  EXPECT_TRUE(std::isnan(L::calculate(L::percent(10), NAN, L::percent(10))));
}

TEST(Stack_length, MinPossibleDp) {
  // The parent must hold 30 points plus half of itself: 30 / (1 - 0.5) = 60.
  EXPECT_EQ(L::min_possible_dp(L::dp(30) + L::percent(50.0)), 60);
  EXPECT_EQ(L::min_possible_dp(L::percent(100.0)), std::nullopt);
  EXPECT_EQ(L::min_possible_dp(L::percent(150.0)), std::nullopt);
  EXPECT_EQ(L::min_possible_dp(L::stretch(1)), 0);
}

TEST(Stack_length, MinDpGivenParent) {
  // Here the parent is known, so its fraction is simply added: 30 + 0.5 * 200 = 130.
  EXPECT_EQ(L::min_dp_given_parent(L::dp(30) + L::percent(50.0), 200), 130);
  EXPECT_EQ(L::min_dp_given_parent(L{30, 1.0, 0}, 200), std::nullopt);
  EXPECT_EQ(L::min_dp_given_parent(L::dp(7) + L::stretch(5), 200), 7);
}

TEST(Stack_length, OnlyDp) {
  EXPECT_TRUE(L::only_dp(L::dp(5)));
  EXPECT_FALSE(L::only_dp(L::stretch(0.5)));
  EXPECT_FALSE(L::only_dp(L::percent(1.0)));
  // NaN is not equal to 0, so it counts as a parent part.
  EXPECT_FALSE(L::only_dp(L{0, NAN, 0}));
}

}  // namespace
}  // namespace penlark::ui
