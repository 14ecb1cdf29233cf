// The layout pass against the headless typesetter (every code point 10 wide, lines 18 high and
// 23 apart). The pass is one pass split by concern over ui/layout*.cpp: what each kind and a
// stack's literal steps make (layout_kinds, layout_stack, layout_text) is tested here; the
// passes that keep what did not change, lay out the visible band first and lay stacks out from
// their summaries (layout_reuse, layout_band, layout_summarised) are tested against the full
// pass in tests/equivalence; the summaries themselves in layout_summary_test.
#include <gtest/gtest.h>

#include <limits>

#include "std/error.h"
#include "tests/ui/tree_util.h"
#include "ui/view_for_layout.h"

namespace penlark::ui {
namespace {

using namespace testing;

// Builds small view trees, lays them out for a given root size and checks the constraint, size and
// origin stored on the resulting views. A parent hands its child a constraint, the child's size
// answers it, and the parent then places the child, so the expected numbers follow from the root
// size less the spaces around each view. A pass returns a new Root instead of changing the old
// one: tests that edit or resize assign it back to r and look their views up again before reading
// them. Several tests also follow state that depends on layout, such as scroll offsets, selection
// insets and views chosen by callbacks.
constexpr double inf = std::numeric_limits<double>::infinity();

// Five words of nine letters and a space, then one more word: 59 bytes; at 540 points the
// first line takes the five words (490 points of ink, its last space hanging).
const std::string six_words = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";

// Fixes both lengths of a child, main first and cross second, so in a vertical stack the arguments
// read as height, then width. The spaces of the override stay at their defaults.
Stack_override fit_none(Stack_length main, Stack_length cross) {
  Stack_override o;
  o.size = fit::Fit_none{main, cross};
  return o;
}

View empty_view() { return make_view(Default::empty()); }

const Common &common_of(const View &v) { return common(v); }

TEST(Layout, EditorTreeAt600By400) {
  Root r = laid_out(editor_template({"hello world", "", six_words}), {600, 400});
  EXPECT_EQ(common_of(r.view).size, (Size{600, 400}));
  EXPECT_EQ(common_of(r.view).size_constraint, Size_constraint::exactly({600, 400}));
  const View &scroll = field_of(r).child;
  EXPECT_EQ(common_of(scroll).size, (Size{600, 400}));
  const View &stack = scroll_of_root(r).child;
  // The scroll passes its width on as an exact one but leaves the height unbounded, which is what
  // lets the stack grow past the window.
  EXPECT_EQ(common_of(stack).size_constraint, (Size_constraint{{600, 0}, {600, inf}}));
  // 30 + 18 + 12 + 18 + 12 + (18 + 5 + 18) + 30
  EXPECT_EQ(common_of(stack).size, (Size{600, 161}));
  EXPECT_EQ(common_of(stack).origin, (Point{0, 0}));

  // Sizes are those of the ink: 11 code points give 110. The empty paragraph has no width but
  // still takes one line of 18, and the wrapped one takes 18 + 5 + 18 = 41.
  const Size expected_sizes[] = {{110, 18}, {0, 18}, {490, 41}};
  // Each y is the previous one plus that paragraph's height and the spacing of 12: 30, then 30 +
  // 18 + 12 = 60, then 60 + 18 + 12 = 90.
  const Point expected_origins[] = {{30, 30}, {30, 60}, {30, 90}};
  for (std::size_t i = 0; i < 3; ++i) {
    const View &p = paragraph(r, i);
    // The width offered is 600 less a margin of 30 on each side. The minimum is 0, so a short
    // paragraph is not stretched to the full 540.
    EXPECT_EQ(common_of(p).size_constraint, (Size_constraint{{0, 0}, {540, inf}})) << i;
    EXPECT_EQ(common_of(p).size, expected_sizes[i]) << i;
    EXPECT_EQ(common_of(p).origin, expected_origins[i]) << i;
    EXPECT_TRUE(text_val_exn(p).layout_data.has_value()) << i;
  }
  const auto lines = text_val_exn(paragraph(r, 2)).layout_data->lines();
  ASSERT_EQ(lines.size(), 2u);
  // Ranges are half open and leave no gap: the space at index 49 hangs past the ink but still
  // belongs to the first line, so the second starts at 50.
  EXPECT_EQ(lines[0].character_range(), (std::pair<std::int64_t, std::int64_t>{0, 50}));
  EXPECT_EQ(lines[1].character_range(), (std::pair<std::int64_t, std::int64_t>{50, 59}));
  // The soft-wrap metrics follow the new layout data.
  EXPECT_EQ(Text_field::softwrap_lines(field_of(r)), 4);
  // A paragraph of n code points has n + 1 caret positions, hence 11 + 1, 0 + 1 and 59 + 1.
  EXPECT_EQ(Text_field::text_positions(field_of(r)), 12 + 1 + 60);
}

TEST(Layout, EmptyStackIsOnlyItsSpaces) {
  Root r = laid_out(editor_template({}), {600, 400});
  // Only the leading and trailing 30 remain; the spacing of 12 goes between children, so with none
  // it adds nothing.
  EXPECT_EQ(common_of(scroll_of_root(r).child).size, (Size{600, 60}));
}

TEST(Layout, ResizeRewrapsAtTheNewWidth) {
  Root r = laid_out(editor_template({"hello world", six_words}), {600, 400});
  // Lays out a tree that already carries layout data for 600 points, so lines kept from the first
  // pass would show up below as a wrong line count.
  r = Layout::apply_root(sized(r, {300, 200}));
  EXPECT_EQ(common_of(r.view).size, (Size{300, 200}));
  const View &p = paragraph(r, 1);
  EXPECT_EQ(common_of(p).size_constraint.max.width, 240);
  // Two words a line: 3 lines.
  EXPECT_EQ(text_val_exn(p).layout_data->line_count(), 3u);
  // 240 points hold 24 code points, so a line takes two words and its last space hangs, leaving 19
  // code points or 190 points of ink.
  EXPECT_EQ(common_of(p).size, (Size{190, 18 * 3 + 5 * 2}));
  EXPECT_EQ(common_of(p).origin, (Point{30, 30 + 18 + 12}));
}

TEST(Layout, WindowNarrowerThanTheMarginsTypesetsAtZeroWidth) {
  // The paragraphs are offered 50 - 60 = -10 points; the typesetter is given 0 (one code point
  // a line) and the rest of the pass goes on.
  Root r = laid_out(editor_template({"hello world"}, {caret(3)}), {50, 400});
  const View &p = paragraph(r, 0);
  EXPECT_EQ(common_of(p).size_constraint.max.width, -10);
  // The 11 code points make 10 lines, not 11, because the space hangs at the end of the line that
  // holds the "o" before it.
  EXPECT_EQ(text_val_exn(p).layout_data->line_count(), 10u);
  // Turning a point into a position still works on such a paragraph.
  auto pos = Visited::position(Visited::of_root(r), {40, 35});
  ASSERT_TRUE(pos.has_value());
  EXPECT_EQ(pos->index, 0);
}

// A requested scroll offset and the one the pass must store after limiting it to the range from 0
// to the overflow.
struct Scroll_case {
  double offset;
  double expected;
};

TEST(Layout, ScrollOffsetIsClampedToTheOverflow) {
  // A stack 1000 high in a 400 high scroll overflows by 600.
  Stack::Create_args tall;
  // A leading space alone gives the stack its height, so no children are needed.
  tall.leading_space = Stack_length::dp(1000);
  for (Scroll_case c : {Scroll_case{700, 600}, {-5, 0}, {300, 300}, {600, 600}}) {
    Root r = laid_out(scroll_of(Stack::create({}, tall), c.offset), {600, 400});
    const Scroll_record &s = scroll_val_exn(r.view);
    EXPECT_EQ(s.offset, c.expected) << c.offset;
    EXPECT_EQ(common_of(s.child).size, (Size{600, 1000}));
    // Scrolling down moves the child up, so its origin is the stored offset negated; it has to use
    // the limited value, not the requested one.
    EXPECT_EQ(common_of(s.child).origin, (Point{0, -c.expected})) << c.offset;
  }
  // A stack shorter than the scroll cannot scroll at all.
  Root r = laid_out(editor_template({"a"}, {}, 50), {600, 400});
  // The content is 30 + 18 + 30 = 78 high in a scroll of 400, so there is no overflow and the
  // requested 50 becomes 0.
  EXPECT_EQ(scroll_of_root(r).offset, 0);
  EXPECT_EQ(common_of(scroll_of_root(r).child).origin, (Point{0, 0}));
}

// The weights 1 and 3 split the root's 400 points into four shares of 100. Stretching needs a
// bounded main length, so the stack is the root here and not the child of a scroll.
TEST(Layout, StretchSharesTheFreeMainLength) {
  View t = Stack::create({{empty_view(), fit_none(Stack_length::stretch(1), Stack_length::dp(10))},
                          {empty_view(), fit_none(Stack_length::stretch(3), Stack_length::dp(10))}});
  Root r = laid_out(t, {50, 400});
  const Stack_record &s = stack_val_exn(r.view);
  EXPECT_EQ(common_of(r.view).size, (Size{50, 400}));
  EXPECT_EQ(common_of(s.children[0].view).size, (Size{10, 100}));
  EXPECT_EQ(common_of(s.children[1].view).size, (Size{10, 300}));
  EXPECT_EQ(common_of(s.children[0].view).origin, (Point{0, 0}));
  EXPECT_EQ(common_of(s.children[1].view).origin, (Point{0, 100}));
}

// One child in a vertical stack 600 wide, with the spaces on either side of it and the x and width
// it must end up with.
struct Cross_case {
  const char *name;
  Stack_length before;
  Stack_length after;
  Fit size;
  bool text;  // a paragraph "abc" (30 wide) instead of an empty view
  double x;
  double width;
};

TEST(Layout, CrossSpacesPlaceTheChild) {
  // Two stretches share what the child leaves: (600 - 100) / 2 = 250 for the fixed child and (600
  // - 30) / 2 = 285 for the measured text, which has to be typeset before it can be placed.
  // Percentages are taken of the whole 600, not of what the spaces leave: 10 percent is 60, and 50
  // percent is 300 even with 7 + 3 used by the spaces.
  const Cross_case cases[] = {
      {"stretch both sides centres", Stack_length::stretch(1), Stack_length::stretch(1),
       fit::Fit_none{Stack_length::dp(20), Stack_length::dp(100)}, false, 250, 100},
      {"percent 10 before", Stack_length::percent(10), Stack_length::dp(0),
       fit::Fit_none{Stack_length::dp(20), Stack_length::dp(100)}, false, 60, 100},
      {"measured child centred", Stack_length::stretch(1), Stack_length::stretch(1), fit::Fit_all{}, true, 285, 30},
      {"fixed cross length", Stack_length::dp(7), Stack_length::dp(3), fit::Fit_main{Stack_length::percent(50)}, true,
       7, 300},
  };
  for (const Cross_case &c : cases) {
    Stack_override o;
    o.cross_space_before = c.before;
    o.cross_space_after = c.after;
    o.size = c.size;
    View child = c.text ? Text::create("abc") : empty_view();
    Root r = laid_out(Stack::create({{child, o}}), {600, 400});
    const View &laid = stack_val_exn(r.view).children[0].view;
    EXPECT_EQ(common_of(laid).origin.x, c.x) << c.name;
    EXPECT_EQ(common_of(laid).size.width, c.width) << c.name;
  }
}

TEST(Layout, FitMainTypesetsAtTheFixedCrossLength) {
  Stack_override o;
  o.size = fit::Fit_main{Stack_length::dp(200)};
  Root r = laid_out(Stack::create({{Text::create(six_words), o}}), {600, 400});
  const View &p = stack_val_exn(r.view).children[0].view;
  // A fixed cross length becomes both minimum and maximum width, while the height stays free to
  // follow the text.
  EXPECT_EQ(common_of(p).size_constraint, (Size_constraint{{200, 0}, {200, inf}}));
  // Two words a line at 200 points, and the width is forced up to 200.
  EXPECT_EQ(text_val_exn(p).layout_data->line_count(), 3u);
  // The widest line has only 190 points of ink; the minimum of 200 makes up the rest.
  EXPECT_EQ(common_of(p).size.width, 200);
}

TEST(Layout, GapsFromOverridesReplaceTheStackSpaces) {
  Stack::Create_args args;
  args.leading_space = Stack_length::dp(5);
  args.trailing_space = Stack_length::dp(7);
  args.spacing = Stack_length::dp(11);
  // An override on one side of a gap is enough to drop the stack's spacing of 11: the first gap is
  // just the 2 before this child. Where both neighbours set a space the two add up, as 3 + 4 does
  // in the second gap.
  Stack_override middle = fit_none(Stack_length::dp(10), Stack_length::dp(10));
  middle.main_space_before = Stack_length::dp(2);
  middle.main_space_after = Stack_length::dp(3);
  Stack_override last = fit_none(Stack_length::dp(10), Stack_length::dp(10));
  last.main_space_before = Stack_length::dp(4);
  View stack = Stack::create({{empty_view(), fit_none(Stack_length::dp(10), Stack_length::dp(10))},
                              {empty_view(), middle},
                              {empty_view(), last}},
                             args);
  // In a scroll the stack may be as tall as it likes: 5 + 10 + 2 + 10 + (3 + 4) + 10 + 7.
  Root r = laid_out(scroll_of(stack), {600, 400});
  const Stack_record &s = stack_val_exn(scroll_val_exn(r.view).child);
  EXPECT_EQ(s.common.size, (Size{600, 51}));
  EXPECT_EQ(common_of(s.children[0].view).origin.y, 5);
  EXPECT_EQ(common_of(s.children[1].view).origin.y, 17);
  // The child before ends at 17 + 10 = 27, and the gap of 3 + 4 brings this one to 34.
  EXPECT_EQ(common_of(s.children[2].view).origin.y, 34);
}

TEST(Layout, HorizontalStack) {
  Stack::Create_args args;
  args.orientation = Orientation::Horizontal;
  args.leading_space = Stack_length::dp(1);
  args.spacing = Stack_length::dp(5);
  Root r = laid_out(
      Stack::create(
          {{Text::create("ab"), Stack_override::default_()}, {Text::create("cde"), Stack_override::default_()}}, args),
      {600, 400});
  const Stack_record &s = stack_val_exn(r.view);
  // The axes swap with the orientation: the width is now the unbounded main length, and the height
  // is limited to the stack's 400.
  EXPECT_EQ(common_of(s.children[0].view).size_constraint, (Size_constraint{{0, 0}, {inf, 400}}));
  EXPECT_EQ(common_of(s.children[0].view).origin, (Point{1, 0}));
  // 1 of leading space, 20 for "ab" and 5 of spacing.
  EXPECT_EQ(common_of(s.children[1].view).origin, (Point{26, 0}));
  EXPECT_EQ(s.common.size, (Size{600, 400}));
}

// A negative width is tolerated by a paragraph, which typesets at 0, but a stack raises instead,
// because no size can satisfy a minimum of 0 and a maximum of -10.
TEST(Layout, CrossClampWithMinimumAboveMaximumRaises) {
  // The inner stack is offered 50 - 60 = -10 points across, below its minimum of 0.
  Stack::Create_args args;
  args.cross_space_before = Stack_length::dp(30);
  args.cross_space_after = Stack_length::dp(30);
  View t = Stack::create({{Stack::create({}), Stack_override::default_()}}, args);
  try {
    laid_out(t, {50, 400});
    // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
    FAIL() << "expected an error";
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), "stack layout: minimum greater than maximum");
  }
}

TEST(Layout, OverlayObserverCoversTheLaidOutMain) {
  // Starts at a size no layout gives, so the test also fails if the callback never runs.
  Size seen{-1, -1};
  auto callback =
      std::make_shared<const Overlay_callback>([&seen](const Visited_view &observer, const Visited_view &main) {
        // Main must be laid out before the callback runs: the size read here is the finished 50 by
        // 18, not zero.
        seen = common(main.view).size;
        return Visited_view{Text::create("over"), observer.ctx};
      });
  With::Overlay_args args;
  args.main = Text::create("hello");
  args.callback = callback;
  View overlay = make_view(With::overlay(Default::overlay(), std::move(args)));
  Root r = laid_out(Stack::create({{overlay, Stack_override::default_()}}), {600, 400});
  const Overlay_record &o = overlay_val_exn(stack_val_exn(r.view).children[0].view);
  EXPECT_EQ(seen, (Size{50, 18}));
  EXPECT_EQ(common_of(o.main).size, (Size{50, 18}));
  // The view returned by the callback is laid out in turn, held to exactly main's size: "over" has
  // 40 points of ink but ends up 50 wide.
  EXPECT_EQ(common_of(o.observer).size_constraint, Size_constraint::exactly({50, 18}));
  EXPECT_EQ(common_of(o.observer).size, (Size{50, 18}));
  EXPECT_EQ(common_of(o.observer).origin, (Point{0, 0}));
  EXPECT_EQ(text_val_exn(o.observer).text, "over");
  EXPECT_TRUE(text_val_exn(o.observer).layout_data.has_value());
  // The overlay keeps its own (new: zero) size, forced into its constraint.
  EXPECT_EQ(o.common.size, (Size{0, 0}));
}

TEST(Layout, ResponsiveChildChosenByTheConstraint) {
  auto callback = std::make_shared<const Responsive_callback>([](const Visited_view &child, const Size_constraint &c) {
    // The child is picked from the constraint, before any size is known, and keeps the context of
    // the view it replaces.
    return Visited_view{Text::create(c.max.width > 500 ? "wide" : "narrow"), child.ctx};
  });
  With::Responsive_args args;
  args.callback = callback;
  View t = make_view(With::responsive(Default::responsive(), std::move(args)));
  // The same tree is laid out at widths on both sides of the threshold of 500.
  for (auto [width, expected] : {std::pair<double, const char *>{600, "wide"}, {300, "narrow"}}) {
    Root r = laid_out(t, {width, 400});
    const Text_record &child = text_val_exn(responsive_val_exn(r.view).child);
    EXPECT_EQ(child.text, expected);
    EXPECT_TRUE(child.layout_data.has_value());
    // The root's exact constraint reaches the chosen child unchanged, so its size is the window's
    // and not that of its ink.
    EXPECT_EQ(child.common.size, (Size{width, 400}));
  }
}

TEST(Layout, ButtonLaysOutItsChildWithItsConstraint) {
  With::Button_args args;
  args.child = Text::create("ok");
  Root r = laid_out(make_view(With::button(Default::button(), std::move(args))), {600, 400});
  EXPECT_EQ(common_of(r.view).size, (Size{600, 400}));
  EXPECT_EQ(common_of(button_val_exn(r.view).child).size_constraint, Size_constraint::exactly({600, 400}));
}

TEST(Layout, StaleInsetsAreRecomputedAfterAnEdit) {
  // Caret on the second line of the wrapped paragraph, 2 code points in.
  Root r = laid_out(editor_template({"hello world", "", six_words}, {caret(13 + 52)}), {600, 400});
  // Paragraphs start at positions 0, 12 and 13, so 13 + 52 is index 52 of the third, whose second
  // line begins at 50. The inset is still the 0 it was created with, not the caret's real
  // distance.
  EXPECT_EQ(field_of(r).selections.begin()->second.inset, (Inset{inset::From_left{0}}));
  // Without the flag the pass leaves insets alone.
  EXPECT_FALSE(field_of(r).needs_inset_update);

  // Inserting one character in the first paragraph moves the caret's position by one but not its
  // place on screen. The edit only raises the flag; the inset itself waits for the next pass,
  // which has the new lines.
  r = apply_root(
      [&](Visited_view v) {
        return value_exn(
            update_descendant(v, id(paragraph(r, 0)), [](Visited_view p) { return Text::replace(p, 0, 0, "X"); }));
      },
      r);
  EXPECT_TRUE(field_of(r).needs_inset_update);
  r = Layout::apply_root(r);
  const Selection &s = field_of(r).selections.begin()->second;
  EXPECT_EQ(s.extent.index, 14 + 52);
  // The left margin of 30 plus two code points of 10 on the caret's line.
  EXPECT_EQ(s.inset, (Inset{inset::From_left{30 + 20}}));
  EXPECT_FALSE(field_of(r).needs_inset_update);
}

}  // namespace
}  // namespace penlark::ui
