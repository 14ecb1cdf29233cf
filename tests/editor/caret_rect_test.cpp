// Input methods are told where the main caret is after every layout that moved it, in the
// window's content coordinates, so their candidate window appears beside it.
#include <gtest/gtest.h>

#include <optional>

#include "tests/editor/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

// The reported box's top-left corner.
std::optional<Point> caret_corner(pl_window *w) {
  const auto r = headless::caret_rect(w);
  if (!r) return std::nullopt;
  EXPECT_EQ(r->width, 2);
  EXPECT_GT(r->height, 0);
  return Point{r->x, r->y};
}

TEST_F(Editor_test, TheCaretRectangleFollowsTypingLineBreaksAndClicks) {
  start();
  // Paragraph text starts 30 points in; every headless character advances 10 points.
  EXPECT_EQ(caret_corner(window()), (std::optional<Point>{{30, 30}}));
  type("hello");
  EXPECT_EQ(caret_corner(window()), (std::optional<Point>{{80, 30}}));
  press("insertNewline:");
  type("wo");
  EXPECT_EQ(caret_corner(window()), (std::optional<Point>{{50, 60}}));
  mouse(headless::Mouse::Down, point_of(2));
  mouse(headless::Mouse::Up, point_of(2));
  EXPECT_EQ(caret_corner(window()), (std::optional<Point>{{50, 30}}));
}

TEST_F(Editor_test, TheCaretRectangleMovesWithTheScrolledView) {
  store(doc(std::string(60, '\n'), {{0, 0}}));
  start();
  const auto before = caret_corner(window());
  ASSERT_TRUE(before);
  headless::scroll_at(window(), {100, 100}, 0, -3, false);  // three wheel lines down
  draw();
  const auto after = caret_corner(window());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->x, before->x);
  EXPECT_LT(after->y, before->y);
}

}  // namespace
}  // namespace penlark::editor::testing
