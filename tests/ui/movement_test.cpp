// Where the caret goes, on a small tree: the paragraph an index is in, visual lines up and down
// aiming at the caret's horizontal place, how far a page goes. Through the window: moves by
// word, visual line, paragraph and page, driven as the keys' selectors.
#include "ui/movement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/editor_fixture.h"
#include "tests/ui/tree_util.h"
#include "ui/view.h"

namespace penlark::ui {
namespace {

using testing::editor_template;
using testing::laid_out;

TEST(Movements, AnIndexIsInTheParagraphWhoseBytesOrEndHoldIt) {
  // "ab" 0..2, "" 3, "cde" 4..7: eight positions.
  const Root r = laid_out(editor_template({"ab", "", "cde"}), {600, 400});
  const Visited_view field = Visited::of_root(r);
  EXPECT_EQ(Movements::field_positions(field), 8);
  const std::vector<std::pair<Index, Index>> firsts = {{0, 0}, {2, 0}, {3, 3}, {4, 4}, {7, 4}};
  for (const auto &[index, first] : firsts) {
    const Movements::Paragraph_at p = Movements::paragraph_at(field, index);
    EXPECT_EQ(p.first, first) << index;
    EXPECT_EQ(p.text(), first == 0 ? "ab" : first == 3 ? "" : "cde") << index;
  }
}

// Fifteen words of four letters wrap into the lines [0, 55) and [55, 74); "xy" follows at 75.
// Text starts 30 points in, ten points a character.
std::string wrapped() {
  std::string s;
  for (int i = 0; i < 15; ++i) s += i ? " abcd" : "abcd";
  return s;
}

TEST(Movements, VisualLinesUpAndDownAimAtTheInset) {
  const Root r = laid_out(editor_template({wrapped(), "xy"}), {600, 400});
  const Visited_view field = Visited::of_root(r);
  struct Case {
    Index from;
    int d;
    double x;                 // the inset from the field's left
    std::optional<Index> to;  // line_beyond
    Index vertical;           // vertical_line_movement
  };
  const std::vector<Case> cases = {
      {10, +1, 130, 65, 65},  // ten characters into the second visual line
      {10, +1, 500, 74, 74},  // past the short line's end: its end
      {65, +1, 130, 77, 77},  // into the next paragraph, held to its end
      {65, -1, 60, 3, 3},
      {76, -1, 40, 56, 56},
      {76, +1, 40, std::nullopt, 77},  // from the last line: the document's end
      {10, -1, 130, std::nullopt, 0},  // from the first: its start
  };
  for (const Case &c : cases) {
    const Position from{c.from, Affinity::Downstream};
    const Inset aim = inset::From_left{c.x};
    const auto beyond = Movements::line_beyond(field, from, c.d, aim);
    EXPECT_EQ(beyond ? std::optional<Index>(beyond->index) : std::nullopt, c.to) << c.from << " " << c.d;
    EXPECT_EQ(Movements::vertical_line_movement(field, from, c.d, aim).index, c.vertical) << c.from << " " << c.d;
  }
  // No place known (or none given): the caret's own.
  EXPECT_EQ(Movements::vertical_line_movement(field, {12, Affinity::Downstream}, +1, inset::unknown()).index, 67);
  EXPECT_EQ(Movements::vertical_line_movement(field, {12, Affinity::Downstream}, +1, std::nullopt).index, 67);
}

TEST(Movements, APageIsTheScrollViewsHeightOrTheFields) {
  const auto paragraphs = [] {
    return Stack::create(
        {{Text::create("a"), Stack_override::default_()}, {Text::create("b"), Stack_override::default_()}});
  };
  // A scroll view 150 high in a field as high as the window.
  Stack_override fixed;
  fixed.size = fit::Fit_none{Stack_length::dp(150), Stack_length::dp(500)};
  const Root scrolled =
      laid_out(Text_field::create({}, nullptr, Stack::create({{testing::scroll_of(paragraphs()), fixed}})), {600, 300});
  EXPECT_DOUBLE_EQ(Visited::size(Visited::of_root(scrolled)).height, 300);
  EXPECT_DOUBLE_EQ(Movements::page_height(Visited::of_root(scrolled), 2), 150);
  // No scroll view: the field's own height.
  const Root unscrolled = laid_out(Text_field::create({}, nullptr, paragraphs()), {600, 300});
  EXPECT_DOUBLE_EQ(Movements::page_height(Visited::of_root(unscrolled), 2), 300);
}

}  // namespace
}  // namespace penlark::ui

namespace penlark::editor::testing {
namespace {

struct Move_case {
  Pair from;
  std::vector<std::string> selectors;
  Pair expected;  // (anchor, extent)
};

class Moves_test : public Editor_test {
 protected:
  void run(const std::string &contents, const std::vector<Move_case> &cases) {
    for (const auto &c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.selectors) + " from " + ::testing::PrintToString(c.from));
      stop();
      store(doc(contents, {c.from}));
      start();
      for (const auto &s : c.selectors) press(s);
      EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{c.expected}));
    }
  }
};

// "foo, bar.baz (qux)" holds indices 0..18: the words are "foo" [0, 3), "bar.baz" [5, 12) (a
// full stop between letters does not end a word) and "qux" [14, 17). "héllo wörld" starts at
// 19: "héllo" [19, 25), "wörld" [26, 32), where the text ends.
const std::string words_text = "foo, bar.baz (qux)\nh\xC3\xA9llo w\xC3\xB6rld";

TEST_F(Moves_test, WordMovesStopAtWordEndsAndStartsOverPunctuationAndAccents) {
  run(words_text, {
                      {{0, 0}, {"moveWordRight:"}, {3, 3}},
                      {{3, 3}, {"moveWordRight:"}, {12, 12}},    // over ", " to the end of "bar.baz"
                      {{17, 17}, {"moveWordRight:"}, {18, 18}},  // no word left: the paragraph's end
                      {{18, 18}, {"moveWordRight:"}, {25, 25}},  // over the break to "héllo"'s end
                      {{25, 25}, {"moveWordRight:"}, {32, 32}},
                      {{32, 32}, {"moveWordRight:"}, {32, 32}},
                      {{18, 18}, {"moveWordLeft:"}, {14, 14}},
                      {{14, 14}, {"moveWordLeft:"}, {5, 5}},
                      {{8, 8}, {"moveWordLeft:"}, {5, 5}},      // from inside a word: its start
                      {{19, 19}, {"moveWordLeft:"}, {14, 14}},  // back over the break
                      {{29, 29}, {"moveWordLeft:"}, {26, 26}},
                      {{26, 26}, {"moveWordLeft:"}, {19, 19}},
                      {{0, 0}, {"moveWordLeft:"}, {0, 0}},
                      {{0, 0}, {"moveWordRightAndModifySelection:", "moveWordRightAndModifySelection:"}, {0, 12}},
                      {{12, 12}, {"moveWordLeftAndModifySelection:"}, {12, 5}},
                      {{2, 9}, {"moveWordLeft:"}, {5, 5}},  // a selection moves from its extent
                  });
}

TEST_F(Moves_test, WordDeletionsTakeTheSpanToTheWordEdge) {
  const std::vector<std::tuple<Pair, std::string, Persist::Document>> cases = {
      {{12, 12}, "deleteWordBackward:", doc("foo,  (qux)\nh\xC3\xA9llo w\xC3\xB6rld", {{5, 5}})},
      {{4, 4}, "deleteWordForward:", doc("foo, (qux)\nh\xC3\xA9llo w\xC3\xB6rld", {{4, 4}})},
      {{19, 19}, "deleteWordBackward:", doc("foo, bar.baz (h\xC3\xA9llo w\xC3\xB6rld", {{14, 14}})},
      {{29, 29}, "deleteWordForward:", doc("foo, bar.baz (qux)\nh\xC3\xA9llo w\xC3\xB6", {{29, 29}})},
  };
  for (const auto &[from, selector, expected] : cases) {
    SCOPED_TRACE(selector + " from " + ::testing::PrintToString(from));
    stop();
    store(doc(words_text, {from}));
    start();
    press(selector);
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(saved(), expected);
  }
}

// Fifteen words of four letters: the 540-point line holds eleven of them and a space, so the
// first visual line is [0, 55) and the second [55, 74).
std::string wrapped() {
  std::string s;
  for (int i = 0; i < 15; ++i) s += i ? " abcd" : "abcd";
  return s;
}

TEST_F(Moves_test, HomeAndEndGoToTheVisualLinesEnds) {
  run(wrapped() + "\nxy", {
                              {{10, 10}, {"moveToEndOfLine:"}, {55, 55}},
                              {{10, 10}, {"moveToBeginningOfLine:"}, {0, 0}},
                              {{60, 60}, {"moveToBeginningOfLine:"}, {55, 55}},
                              {{60, 60}, {"moveToEndOfLine:"}, {74, 74}},
                              // The end of the first line stays on it: Home goes back to 0.
                              {{10, 10}, {"moveToEndOfLine:", "moveToBeginningOfLine:"}, {0, 0}},
                              // The start of the second line stays on it: End goes to 74.
                              {{60, 60}, {"moveToBeginningOfLine:", "moveToEndOfLine:"}, {74, 74}},
                              {{76, 76}, {"moveToBeginningOfLine:"}, {75, 75}},
                              {{10, 10}, {"moveToEndOfLineAndModifySelection:"}, {10, 55}},
                              {{60, 60}, {"moveToBeginningOfLineAndModifySelection:"}, {60, 55}},
                          });
}

TEST_F(Moves_test, EndPutsTheCaretAtTheEndOfTheWrappedLine) {
  store(doc(wrapped(), {{10, 10}}));
  start();
  press("moveToEndOfLine:");
  ASSERT_EQ(selections().size(), 1u);
  EXPECT_EQ(selections()[0].extent, (ui::Position{55, Affinity::Upstream}));
  EXPECT_EQ(selections()[0].inset, ui::Inset(ui::inset::From_left{30 + 550}));
}

TEST_F(Moves_test, ParagraphMovesGoToTheEndsThenOnToTheNextParagraph) {
  // "ab" 0..2, "" 3, "cd" 4..6.
  run("ab\n\ncd", {
                      {{1, 1}, {"moveToEndOfParagraph:"}, {2, 2}},
                      {{2, 2}, {"moveToEndOfParagraph:"}, {3, 3}},
                      {{2, 2}, {"moveToEndOfParagraph:", "moveToEndOfParagraph:"}, {6, 6}},
                      {{6, 6}, {"moveToEndOfParagraph:"}, {6, 6}},
                      {{5, 5}, {"moveToBeginningOfParagraph:"}, {4, 4}},
                      {{4, 4}, {"moveToBeginningOfParagraph:"}, {3, 3}},
                      {{4, 4}, {"moveToBeginningOfParagraph:", "moveToBeginningOfParagraph:"}, {0, 0}},
                      {{0, 0}, {"moveToBeginningOfParagraph:"}, {0, 0}},
                      {{5, 5}, {"moveToBeginningOfParagraphAndModifySelection:"}, {5, 4}},
                      {{1, 1}, {"moveToEndOfParagraphAndModifySelection:"}, {1, 2}},
                  });
}

TEST_F(Moves_test, PageMovesCarryTheCaretAndTheViewByTheWindowsHeight) {
  // The stored caret's sticky place is the field's left edge: pages aim at each paragraph's start.
  store(doc(numbered(40), {{1, 1}}));
  start();
  press("pageDown:");
  // 400 points further down: paragraph 13, whose line's middle is 1 point from the aim; the view
  // went down the same 400 points.
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{52, 52}}));
  EXPECT_DOUBLE_EQ(scroll_offset(), 400);
  press("pageDown:");
  // Paragraph 26 would sit 10 points from the window's top: the view goes 8 points less far,
  // to keep a line's margin above the caret.
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{104, 104}}));
  EXPECT_DOUBLE_EQ(scroll_offset(), 792);
  // The last page: nowhere further down but the document's end, and the view at the bottom.
  press("pageDown:");
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{159, 159}}));
  EXPECT_DOUBLE_EQ(scroll_offset(), 848);
  press("pageDown:");
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{159, 159}}));
  EXPECT_DOUBLE_EQ(scroll_offset(), 848);
  press("pageUp:");
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{104, 104}}));
  EXPECT_DOUBLE_EQ(scroll_offset(), 448);
  press("pageUpAndModifySelection:");
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{104, 52}}));
  // The first page: nowhere further up but the document's start, and the view at the top.
  press("pageUpAndModifySelection:");
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{104, 0}}));
  EXPECT_DOUBLE_EQ(scroll_offset(), 0);
  press("pageUpAndModifySelection:");
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{104, 0}}));
  // Nothing was edited.
  EXPECT_EQ(saved(), doc(numbered(40), {{1, 1}}));
}

TEST_F(Moves_test, PageMovesInAShortDocumentGoToItsEnds) {
  run("ab\ncd", {
                    {{1, 1}, {"pageDown:"}, {5, 5}},
                    {{4, 4}, {"pageUp:"}, {0, 0}},
                    {{1, 1}, {"pageDownAndModifySelection:"}, {1, 5}},
                });
}

}  // namespace
}  // namespace penlark::editor::testing
