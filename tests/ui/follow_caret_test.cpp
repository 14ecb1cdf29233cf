// The view follows the newest caret, on a small tree: the least scroll that shows its line with a
// line's margin, the page's margin at the document's ends; the main caret's box. Through the
// window: input methods are told where the main caret is after every layout that moved it, in
// the window's content coordinates, so their candidate window appears beside it; and the view
// follows the caret after keyboard edits and moves.
#include "ui/follow_caret.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/editor_fixture.h"
#include "tests/ui/tree_util.h"
#include "ui/scroll_position.h"

namespace penlark::ui {
namespace {

using testing::caret;
using testing::editor_template;
using testing::laid_out;

// Forty one-line paragraphs of three bytes: paragraph i starts at index 4 i, its line 18 high at
// 30 + 30 i in the page, which is 1248 high; a 400-point window scrolls down to 848.
std::vector<std::string> forty() { return std::vector<std::string>(40, "pqr"); }

double followed(const std::vector<Selection> &selections, double offset, double inset = 0, double height = 400) {
  const Root r = laid_out(editor_template(forty(), selections, offset), {600, height});
  const Root covered = Layout::apply_root(scrolled_to(with_top_inset(r, inset), offset));
  return main_scroll(Layout::apply_root(follow_caret(covered, id(covered.view))))->offset;
}

TEST(Follow_caret, TheLeastScrollThatShowsTheCaretsLineWithALinesMargin) {
  struct Case {
    const char *what;
    Index caret;
    double offset;
    double inset;
    double height;
    double followed;
  };
  // Paragraph 20's line is [630, 648]: it shows with its margins from offset 266 (666 at the
  // window's bottom) to 612.
  const std::vector<Case> cases = {
      {"from above", 80, 0, 0, 400, 266},
      {"from below", 80, 800, 0, 400, 612},
      {"shown already", 80, 400, 0, 400, 400},
      {"under what covers the top", 80, 800, 40, 400, 572},
      {"a window too short for the margins: the line's top", 80, 0, 0, 30, 630},
      {"the first line: the page's top margin too", 0, 500, 0, 400, 0},
      {"with something over it", 1, 500, 40, 400, -40},
      {"the second line: a line's margin", 4, 500, 0, 400, 60 - 18},
      {"the last line: the page's bottom margin too", 156, 0, 0, 400, 848},
  };
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(followed({caret(c.caret)}, c.offset, c.inset, c.height), c.followed) << c.what;
  }
}

TEST(Follow_caret, TheNewestCaretIsFollowedAndTheMainOnesBoxTold) {
  // The first selection made is the main one; the last the newest.
  const std::vector<Selection> two = {caret(5), caret(80)};
  EXPECT_DOUBLE_EQ(followed(two, 0), 266);
  const Root r = laid_out(editor_template(forty(), two, 100), {600, 400});
  // Index 5 is one character into paragraph 1, whose line is at 60 in the page: 100 above it
  // in the scrolled window.
  EXPECT_EQ(main_caret_rect(r, id(r.view)), (std::optional<Rect>{{40, -40, 2, 18}}));
  // With no selection there is nothing to follow or tell.
  const Root none = laid_out(editor_template(forty(), {}, 100), {600, 400});
  EXPECT_EQ(follow_caret(none, id(none.view)).view, none.view);
  EXPECT_EQ(main_caret_rect(none, id(none.view)), std::nullopt);
}

}  // namespace
}  // namespace penlark::ui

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
