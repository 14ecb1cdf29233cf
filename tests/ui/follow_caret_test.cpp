// Input methods are told where the main caret is after every layout that moved it, in the
// window's content coordinates, so their candidate window appears beside it; and the view
// follows the caret after keyboard edits and moves.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/editor_fixture.h"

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

// ---- The view follows the caret ------------------------------------------------------------------

// Whether the caret's line and a line's margin above and below it are inside the window.
bool caret_shown_with_margin(const Point &caret) { return caret.y - 5 - 18 >= 0 && caret.y - 5 + 2 * 18 <= 400; }

TEST_F(Editor_test, TypingPastTheBottomScrollsTheLeastThatShowsTheCaret) {
  start();
  for (int i = 0; i < 30; ++i) {
    type("line");
    press("insertNewline:");
  }
  type("end");
  ASSERT_EQ(selections().size(), 1u);
  const Point caret = point_of(selections()[0].extent.index);
  EXPECT_TRUE(caret_shown_with_margin(caret)) << caret.y;
  // The least scroll that shows the document's last line with the page's bottom margin under it.
  EXPECT_DOUBLE_EQ(caret.y - 5 + 18 + 30, 400);
  EXPECT_GT(scroll_offset(), 0);
}

TEST_F(Editor_test, TheWheelScrollsFreelyAndTheNextKeyBringsTheCaretBack) {
  // The caret in the second paragraph, whose line starts at 30 + 18 + 12 = 60.
  store(doc(numbered(40), {{5, 5}}));
  start();
  headless::scroll_at(window(), {300, 200}, 0, -10, false);  // ten lines down: the caret is off
  EXPECT_DOUBLE_EQ(scroll_offset(), 200);
  draw();
  EXPECT_DOUBLE_EQ(scroll_offset(), 200);
  press("moveRight:");
  // Back up just enough: the caret's line one line below the window's top.
  EXPECT_DOUBLE_EQ(scroll_offset(), 60 - 18);
  EXPECT_TRUE(caret_shown_with_margin(point_of(6)));
  // A move that keeps the caret in sight does not scroll.
  press("moveDown:");
  EXPECT_DOUBLE_EQ(scroll_offset(), 60 - 18);
}

// On the document's first and last lines the view shows the page's margin as well, as at start:
// the first line 30 points below the window's top, the last one 30 above its bottom. Elsewhere a
// line's height is the margin kept. 40 paragraphs make a page 1248 high, 848 more than the window.
TEST_F(Editor_test, FollowingTheCaretToTheDocumentsEndsShowsThePagesMargins) {
  struct Case {
    const char *name;
    Pair from;
    double scrolled;  // by the wheel first, in points down
    std::vector<std::string> selectors;
    double offset;
  };
  const std::vector<Case> cases = {
      {"start from the middle", {80, 80}, 500, {"moveToBeginningOfDocument:"}, 0},
      {"start selecting", {80, 80}, 500, {"moveToBeginningOfDocumentAndModifySelection:"}, 0},
      {"up onto the first line", {9, 9}, 40, {"moveUp:", "moveUp:"}, 0},
      {"up onto the second line", {9, 9}, 80, {"moveUp:"}, 60 - 18},
      {"end from the middle", {80, 80}, 100, {"moveToEndOfDocument:"}, 848},
      {"end selecting", {80, 80}, 100, {"moveToEndOfDocumentAndModifySelection:"}, 848},
      {"down onto the last line", {151, 151}, 700, {"moveDown:", "moveDown:"}, 848},
      {"down onto the line before it", {151, 151}, 700, {"moveDown:"}, 1170 + 2 * 18 - 400},
      {"typing on the last line", {159, 159}, 0, {"insertText:"}, 848},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    store(doc(numbered(40), {c.from}));
    start();
    if (c.scrolled > 0) headless::scroll_at(window(), {300, 200}, 0, -c.scrolled);
    draw();
    for (const std::string &s : c.selectors)
      if (s == "insertText:")
        type("x");
      else
        press(s);
    EXPECT_DOUBLE_EQ(scroll_offset(), c.offset);
  }
}

}  // namespace
}  // namespace penlark::editor::testing
