// Moves by word, visual line, paragraph and page, driven through the headless shell as the
// keys' selectors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/editor_fixture.h"
#include "ui/view.h"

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
