// Input methods that read the text around the caret get a bounded piece of the caret's
// paragraph; their requests to delete around the caret are edits like typing: saved and undone.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

using headless::Surrounding;

constexpr std::uint16_t key_z = 44;

void undo(pl_window *w) { headless::key_down(w, key_z, "z", PL_MOD_CONTROL); }

TEST_F(Editor_test, TheTextAroundTheCaretIsItsParagraphWithTheSelection) {
  store(doc("first\nsecond one\nthird", {{6, 6}}));
  start();
  // The caret at the start of the second paragraph (field index 6).
  EXPECT_EQ(headless::surrounding(window()), (Surrounding{"second one", 0, 0, 6}));
  type("é");
  EXPECT_EQ(headless::surrounding(window()), (Surrounding{"ésecond one", 2, 2, 6}));
  // Shift+Right twice: the anchor stays, the caret moves over "se".
  press("moveRightAndModifySelection:");
  press("moveRightAndModifySelection:");
  EXPECT_EQ(headless::surrounding(window()), (Surrounding{"ésecond one", 4, 2, 6}));
  // A selection reaching into the next paragraph: its other end is clamped into the piece.
  press("moveToEndOfDocument:");
  press("moveToBeginningOfDocumentAndModifySelection:");
  EXPECT_EQ(headless::surrounding(window()), (Surrounding{"first", 0, 5, 0}));
}

TEST_F(Editor_test, TheTextAroundTheCaretIsBoundedAndCutAtCharacters) {
  // A long paragraph of two-byte letters after one ASCII byte, so that byte offsets that are
  // half the bound land inside a character; the caret in the middle.
  std::string para = "x";
  for (int i = 0; i < 5000; ++i) para += "é";
  const std::int64_t caret = 1 + 2 * 2500;
  store(doc(para + "\nnext", {{caret, caret}}));
  start();
  const auto s = headless::surrounding(window());
  ASSERT_TRUE(s);
  EXPECT_LE(s->text.size(), static_cast<std::size_t>(PL_SURROUNDING_MAX));
  EXPECT_GE(s->text.size(), static_cast<std::size_t>(PL_SURROUNDING_MAX) - 2);
  EXPECT_TRUE(valid_utf8(s->text));
  EXPECT_EQ(para.substr(static_cast<std::size_t>(s->start), s->text.size()), s->text);
  EXPECT_EQ(s->start + s->cursor, caret);
  EXPECT_NEAR(static_cast<double>(s->cursor), PL_SURROUNDING_MAX / 2.0, 2);

  // Near the paragraph's start the room before the caret goes after it.
  press("moveToBeginningOfDocument:");
  const auto at_start = headless::surrounding(window());
  ASSERT_TRUE(at_start);
  EXPECT_EQ(at_start->start, 0);
  EXPECT_EQ(at_start->cursor, 0);
  EXPECT_GE(at_start->text.size(), static_cast<std::size_t>(PL_SURROUNDING_MAX) - 1);
}

TEST_F(Editor_test, DeletingAroundTheCaretIsAnEditThatIsSavedAndUndone) {
  start();
  type("año nuevo");
  // Two characters before the caret ("vo"), then one after the caret that is not there.
  ASSERT_TRUE(headless::delete_surrounding(window(), -2, 2));
  EXPECT_EQ(shown(), doc("año nue", {{8, 8}}));
  EXPECT_EQ(saved(), doc("año nue", {{8, 8}}));
  // Counted in characters: the one character before the caret is the whole "ñ".
  press("moveToBeginningOfDocument:");
  press("moveRight:");
  press("moveRight:");
  ASSERT_TRUE(headless::delete_surrounding(window(), -1, 1));
  EXPECT_EQ(shown(), doc("ao nue", {{1, 1}}));
  // Beyond the piece nothing is deleted: the request is cut to it.
  ASSERT_TRUE(headless::delete_surrounding(window(), -5, 100));
  EXPECT_EQ(shown(), doc("", {{0, 0}}));
  EXPECT_EQ(saved(), doc("", {{0, 0}}));

  // A deletion before the caret is a step as a BackSpace is; one that reaches past the caret on
  // both sides is a step of its own, as a deleted selection is; the caret moved between the
  // first and the second.
  undo(window());
  EXPECT_EQ(shown(), doc("ao nue", {{1, 1}}));
  undo(window());
  EXPECT_EQ(shown(), doc("año nue", {{3, 3}}));
  undo(window());
  EXPECT_EQ(shown(), doc("año nuevo", {{10, 10}}));
  EXPECT_EQ(saved(), doc("año nuevo", {{10, 10}}));
}

}  // namespace
}  // namespace penlark::editor::testing
