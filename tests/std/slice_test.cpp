/*
 * Checks slicing of strings and vectors by optional start and stop, with negative positions
 * counted from the end.
 */
#include "std/slice.h"

#include <gtest/gtest.h>

namespace penlark {
namespace {

TEST(Slice, StringCases) {
  struct Case {
    std::optional<std::int64_t> start, stop;
    std::string expected;
  } cases[] = {
      {1, {}, "ello"}, {{}, -1, "hell"}, {-3, -1, "ll"}, {{}, 0, ""}, {{}, {}, "hello"}, {5, {}, ""}, {2, 2, ""},
  };
  // For "hello", -3 and -1 become 2 and 4, giving "ll".
  for (const auto &c : cases) EXPECT_EQ(slice(c.start, c.stop, "hello"), c.expected);
}

TEST(Slice, StopZeroShortcutsEvenWithBadStart) { EXPECT_EQ(slice(9, 0, "hello"), ""); }

TEST(Slice, OutOfBoundsFails) {
  // A start past the stop throws, while an equal pair such as 2, 2 gives an empty result.
  EXPECT_THROW(slice(3, 2, "hello"), std::invalid_argument);
  EXPECT_THROW(slice({}, 6, "hello"), std::invalid_argument);
  // -6 + 5 is -1, before the first byte.
  EXPECT_THROW(slice(-6, {}, "hello"), std::invalid_argument);
}

TEST(Slice, ListsFollowTheSameRules) {
  std::vector<int> v{1, 2, 3, 4, 5};
  EXPECT_EQ(slice(1, {}, v), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(slice(-3, -1, v), (std::vector<int>{3, 4}));
  EXPECT_EQ(slice({}, 0, v), std::vector<int>{});
  EXPECT_THROW(slice(0, 7, v), std::invalid_argument);
}

}  // namespace
}  // namespace penlark
