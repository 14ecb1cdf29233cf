// Where a laid-out scroll view stands, which scroll view a window's scrollbar stands for, and
// moving it: the offset set, then held by layout between the least and the greatest offset.
#include "ui/scroll_position.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/tree_util.h"
#include "ui/layout.h"

namespace penlark::ui {
namespace {

using testing::editor_template;
using testing::laid_out;

// Forty one-line paragraphs (18 points high, 12 apart, 30 of padding above and below): a page
// 1248 points high in a 400-point window, 848 of it below the window.
std::vector<std::string> forty() { return std::vector<std::string>(40, "p"); }

TEST(Scroll_position, ALaidOutViewTellsItsOffsetPageAndExtent) {
  const Root r = laid_out(editor_template(forty(), {}, 100), {600, 400});
  EXPECT_EQ(main_scroll(r), (Scroll_position{100, 400, 1248, 0}));
  EXPECT_DOUBLE_EQ(main_scroll(r)->overflow(), 848);
  // Content shorter than the page overflows by nothing.
  EXPECT_DOUBLE_EQ((Scroll_position{0, 400, 100, 0}.overflow()), 0);
}

TEST(Scroll_position, LayoutHoldsTheOffsetSetBetweenTheLeastAndTheOverflow) {
  struct Case {
    double inset;
    double asked;
    double held;
  };
  const std::vector<Case> cases = {
      {0, 500, 500}, {0, 5000, 848}, {0, -100, 0},
      // Something covering the page's top lets the content's top show below it.
      {40, -100, -40}, {40, -20, -20}, {40, 5000, 848},
  };
  const Root start = laid_out(editor_template(forty()), {600, 400});
  for (const Case &c : cases) {
    const Root r = Layout::apply_root(scrolled_to(with_top_inset(start, c.inset), c.asked));
    const auto p = main_scroll(r);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->offset, c.held) << c.inset << " " << c.asked;
    EXPECT_DOUBLE_EQ(p->inset, c.inset);
    EXPECT_DOUBLE_EQ(p->least(), -c.inset);
  }
}

TEST(Scroll_position, ASmallerInsetMovesTheContentUpByWhatItNoLongerAllows) {
  const Root start = laid_out(editor_template(forty()), {600, 400});
  const Root covered = Layout::apply_root(scrolled_to(with_top_inset(start, 40), -40));
  EXPECT_DOUBLE_EQ(main_scroll(covered)->offset, -40);
  const Root uncovered = Layout::apply_root(with_top_inset(covered, 10));
  EXPECT_DOUBLE_EQ(main_scroll(uncovered)->offset, -10);
  // The inset it has already: the same tree.
  EXPECT_EQ(with_top_inset(uncovered, 10).view, uncovered.view);
}

View button_around(View child) {
  With::Button_args args;
  args.child = std::move(child);
  return make_view(With::button(Default::button(), std::move(args)));
}

// The main scroll view is found going down through views of one child; a stack (of any number of
// children) ends the search, as does a root with no scroll view at all.
TEST(Scroll_position, TheMainScrollViewIsBelowViewsOfOneChild) {
  const View scroll = testing::scroll_of(Stack::create({{Text::create("a"), Stack_override::default_()}}), 0);
  const Root in_button = laid_out(Text_field::create({}, nullptr, button_around(scroll)), {600, 400});
  EXPECT_EQ(main_scroll_view(in_button), &scroll_val_exn(button_val_exn(text_field_val_exn(in_button.view).child).child));

  const Root in_stack =
      laid_out(Text_field::create({}, nullptr, Stack::create({{scroll, Stack_override::default_()}})), {600, 400});
  EXPECT_EQ(main_scroll_view(in_stack), nullptr);
  EXPECT_EQ(main_scroll(in_stack), std::nullopt);
  // Nothing to move: the same tree.
  EXPECT_EQ(scrolled_to(in_stack, 10).view, in_stack.view);
  EXPECT_EQ(with_top_inset(in_stack, 10).view, in_stack.view);
}

}  // namespace
}  // namespace penlark::ui
