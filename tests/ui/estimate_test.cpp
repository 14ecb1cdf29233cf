// A paragraph's guessed size: its characters at half the font size each, wrapped at the width
// offered, in lines of the typeset height with the style's spacing between them.
#include "ui/estimate.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace penlark::ui {
namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

TEST(Estimate, CharactersWrapAtTheWidthIntoLinesWithTheStylesSpacing) {
  const Text_style style = Text_style::default_();  // 15-point font, lines 20 apart: 5 between lines
  const Text_style large{30, 40};                   // 15 points a character, 10 between lines
  struct Case {
    const char *what;
    std::int64_t characters;
    Size_constraint constraint;
    Text_style style;
    Size size;
    std::int64_t lines;
  };
  const Size_constraint column{{0, 0}, {540, unbounded}};
  const std::vector<Case> cases = {
      {"empty: one line", 0, column, style, {0, 18}, 1},
      {"short: as wide as its characters", 10, column, style, {75, 18}, 1},
      {"exactly the width", 72, column, style, {540, 18}, 1},
      {"just past it", 73, column, style, {540, 2 * 18 + 5}, 2},
      {"many lines", 1000, column, style, {540, 14 * 18 + 13 * 5}, 14},
      {"a larger font", 100, column, large, {540, 3 * 18 + 2 * 10}, 3},
      {"held to the least width", 10, {{600, 0}, {600, unbounded}}, style, {600, 18}, 1},
      {"and the greatest height", 1000, {{0, 0}, {540, 100}}, style, {540, 100}, 14},
      {"no width: no wrapping", 10, {{0, 0}, {0, unbounded}}, style, {0, 18}, 1},
  };
  for (const Case &c : cases) {
    const Estimate e = estimate_paragraph(c.characters, c.constraint, 18, c.style);
    EXPECT_EQ(e.size, c.size) << c.what;
    EXPECT_EQ(e.lines, c.lines) << c.what;
    EXPECT_EQ(e.maximum, c.constraint.max) << c.what;
  }
}

TEST(Estimate, ANegativeWidthOfferedIsRecordedAsNone) {
  const Estimate e = estimate_paragraph(10, {{-20, 0}, {-10, unbounded}}, 18, Text_style::default_());
  EXPECT_EQ(e.maximum, (Size{0, unbounded}));
  EXPECT_EQ(e.lines, 1);
}

}  // namespace
}  // namespace penlark::ui
