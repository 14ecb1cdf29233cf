// The editor driven end to end through the headless shell: typing, key commands, the mouse,
// scrolling, and what "v1.data" holds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/editor_fixture.h"
#include "ui/view.h"

namespace penlark::editor::testing {
namespace {

using headless::Mouse;

using testing::pairs_of;  // of a field's selections; this file adds those of a stored document

std::vector<Pair> pairs_of(const Persist::Document &d) {
  std::vector<Pair> out;
  for (const auto &s : d.selections) out.push_back({s.anchor, s.extent});
  return out;
}

const char *const family =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧

// ---- Typing and saving ---------------------------------------------------------------------------

TEST_F(Editor_test, TypingHelloReturnWorldIsSavedWithTheCaret) {
  start();
  type("hello");
  press("insertNewline:");
  type("world");

  auto file = saved();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->contents, "hello\nworld");
  EXPECT_EQ(pairs_of(*file), (std::vector<Pair>{{11, 11}}));
  EXPECT_EQ(paragraphs(), (std::vector<std::string>{"hello", "world"}));

  // The window shows both paragraphs, 30 points in and one line plus 12 points apart.
  std::vector<std::pair<std::string, Point>> texts;
  for (const auto &op : draw().all_ops())
    if (const auto *t = std::get_if<headless::Text_op>(&op)) texts.push_back({t->text, t->origin});
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, Point>>{{"hello", {30, 30}}, {"world", {30, 60}}}));
}

TEST_F(Editor_test, EveryEditIsSavedAtOnce) {
  start();
  type("a");
  EXPECT_EQ(saved()->contents, "a");
  type("b");
  EXPECT_EQ(saved()->contents, "ab");
  press("deleteBackward:");
  EXPECT_EQ(saved()->contents, "a");
  EXPECT_EQ(saved(), shown());
}

// ---- Key commands --------------------------------------------------------------------------------

struct Key_case {
  std::vector<Pair> selection;  // stored, before the keys
  std::vector<std::string> selectors;
  Pair expected;  // (anchor, extent) of the one selection after
};

TEST_F(Editor_test, ArrowsShiftArrowsDocumentEndsAndSelectAll) {
  // "hello\nworld": indices 0..5 in the first paragraph, 6..11 in the second (n - 1 = 11).
  const std::vector<Key_case> cases = {
      {{{5, 5}}, {"moveLeft:"}, {4, 4}},
      {{{0, 0}}, {"moveLeft:"}, {0, 0}},
      {{{11, 11}}, {"moveRight:"}, {11, 11}},
      {{{5, 5}}, {"moveRight:"}, {6, 6}},  // over the break: one step
      {{{6, 6}}, {"moveBackward:"}, {5, 5}},
      {{{3, 3}}, {"moveForward:"}, {4, 4}},
      {{{3, 3}}, {"moveRightAndModifySelection:", "moveRightAndModifySelection:"}, {3, 5}},
      {{{3, 3}}, {"moveLeftAndModifySelection:", "moveRight:"}, {3, 3}},
      {{{2, 5}}, {"moveLeft:"}, {2, 2}},
      {{{2, 5}}, {"moveRight:"}, {5, 5}},
      {{{5, 2}}, {"moveRight:"}, {5, 5}},
      {{{5, 2}}, {"moveLeft:"}, {2, 2}},
      {{{2, 5}}, {"moveWordRight:"}, {11, 11}},  // from the extent, over the break to the word's end
      {{{5, 2}}, {"moveToEndOfLine:"}, {5, 5}},
      {{{7, 7}}, {"moveToBeginningOfDocument:"}, {0, 0}},
      {{{2, 2}}, {"moveToEndOfDocument:"}, {11, 11}},
      {{{2, 2}}, {"moveToEndOfDocumentAndModifySelection:"}, {2, 11}},
      {{{9, 9}}, {"moveToBeginningOfDocumentAndModifySelection:"}, {9, 0}},
      {{{4, 4}}, {"selectAll:"}, {0, 11}},
      {{{4, 4}}, {"moveToEndOfParagraph:", "pageDown:", "moveWordLeft:", "moveToBeginningOfLine:"}, {6, 6}},
      {{{2, 2}}, {"moveUp:"}, {0, 0}},      // first line: the document's start
      {{{8, 8}}, {"moveDown:"}, {11, 11}},  // last line: the document's end
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.selectors) + " from " + ::testing::PrintToString(c.selection));
    stop();
    store(doc("hello\nworld", c.selection));
    start();
    for (const auto &s : c.selectors) press(s);
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{c.expected}));
    // Moving the caret is not an edit: nothing is written.
    EXPECT_EQ(saved(), doc("hello\nworld", c.selection));
  }
}

TEST_F(Editor_test, CaretMovesClampAtTheDocumentEndsWithTheirAffinities) {
  store(doc("ab", {{0, 0}}));
  start();
  press("moveLeft:");
  ASSERT_EQ(selections().size(), 1u);
  EXPECT_EQ(selections()[0].extent, (ui::Position{0, Affinity::Downstream}));
  press("moveToEndOfDocument:");
  EXPECT_EQ(selections()[0].extent, (ui::Position{2, Affinity::Downstream}));
  press("moveRight:");
  EXPECT_EQ(selections()[0].extent, (ui::Position{2, Affinity::Upstream}));
  press("moveToBeginningOfDocument:");
  EXPECT_EQ(selections()[0].extent, (ui::Position{0, Affinity::Upstream}));
}

TEST_F(Editor_test, UpAndDownKeepTheStickyPlaceOverAShortLine) {
  // Paragraphs at indices 0..8, 9..11 and 12..20.
  store(doc("abcdefgh\nab\nabcdefgh", {{5, 5}}));
  start();
  press("moveRight:");  // caret at 6; its place is 60 points into the paragraph
  ASSERT_EQ(pairs_of(selections()), (std::vector<Pair>{{6, 6}}));
  const ui::Inset place = selections()[0].inset;
  EXPECT_EQ(place, ui::Inset(ui::inset::From_left{30 + 60}));

  const std::vector<std::pair<std::string, Pair>> steps = {
      {"moveDown:", {11, 11}},  // the short line ends before the place
      {"moveDown:", {18, 18}},  // back under the first place, not under the short line's end
      {"moveUp:", {11, 11}},
      {"moveUp:", {6, 6}},
  };
  for (const auto &[selector, expected] : steps) {
    press(selector);
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{expected})) << selector;
    EXPECT_EQ(selections()[0].inset, place) << selector;
  }
}

TEST_F(Editor_test, DeleteBackwardAcrossABreakJoinsTheParagraphs) {
  store(doc("ab\ncd", {{3, 3}}));
  start();
  press("deleteBackward:");
  EXPECT_EQ(paragraphs(), (std::vector<std::string>{"abcd"}));
  EXPECT_EQ(saved(), doc("abcd", {{2, 2}}));
}

struct Delete_case {
  std::string contents;
  std::vector<Pair> selection;
  std::string selector;
  Persist::Document expected;
};

TEST_F(Editor_test, Deletions) {
  const std::vector<Delete_case> cases = {
      {"ab\ncd", {{2, 2}}, "deleteForward:", doc("abcd", {{2, 2}})},
      {"ab\ncd", {{5, 5}}, "deleteForward:", doc("ab\ncd", {{5, 5}})},  // the end: nothing to delete
      {"ab", {{0, 0}}, "deleteBackward:", doc("ab", {{0, 0}})},         // the start: an empty span
      {"ab", {{1, 1}}, "deleteBackward:", doc("b", {{0, 0}})},
      {"hello\nworld", {{7, 2}}, "deleteWordBackward:", doc("heorld", {{2, 2}})},  // a selection goes whatever the key
      {"hello\nworld", {{2, 7}}, "deleteForward:", doc("heorld", {{2, 2}})},
      {"a\nb\nc\nd", {{1, 5}}, "deleteBackward:", doc("a\nd", {{1, 1}})},
      {"hello", {{3, 3}}, "deleteWordBackward:", doc("lo", {{0, 0}})},
      {"hello", {{3, 3}}, "deleteToEndOfParagraph:", doc("hel", {{3, 3}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.contents + " " + c.selector);
    stop();
    store(doc(c.contents, c.selection));
    start();
    press(c.selector);
    EXPECT_EQ(shown(), c.expected);
    // Even an edit that changes nothing is written.
    EXPECT_EQ(saved(), c.expected);
  }
}

TEST_F(Editor_test, DeleteForwardAtTheEndOfAFirstStartWritesTheFile) {
  start();
  ASSERT_FALSE(file_exists(dir_.file()));
  press("deleteForward:");
  EXPECT_EQ(saved(), doc("", {{0, 0}}));
}

TEST_F(Editor_test, ReturnSplitsTheParagraphAndTheCaretStartsTheNewOne) {
  const std::vector<std::pair<Pair, std::pair<std::vector<std::string>, Pair>>> cases = {
      {{1, 1}, {{"a", "bc"}, {2, 2}}},
      {{3, 3}, {{"abc", ""}, {4, 4}}},
      {{0, 0}, {{"", "abc"}, {1, 1}}},
      {{1, 3}, {{"a", ""}, {2, 2}}},  // a selection is replaced by the break
  };
  for (const auto &[caret, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(caret));
    stop();
    store(doc("abc", {caret}));
    start();
    press("insertNewline:");
    EXPECT_EQ(paragraphs(), expected.first);
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{expected.second}));
  }
}

TEST_F(Editor_test, TypingOverASelectionSpanningTwoParagraphsJoinsThemFirst) {
  store(doc("hello\nworld", {{3, 8}}));
  start();
  type("x");
  EXPECT_EQ(saved(), doc("helxrld", {{4, 4}}));
}

TEST_F(Editor_test, CommandsNotActedUponPrintALineAndChangeNothing) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"uppercaseWord:",
       {R"(("action not yet implemented" (action Select_word)))",
        R"(("action not yet implemented" (action Uppercase_selection)))"}},
      {"scrollPageDown:", {R"(("action not yet implemented" (action (Scroll Page_down))))"}},
      {"centerSelectionInVisibleArea:", {R"(("action not yet implemented" (action Scroll_to_selection)))"}},
      {"deleteBackwardByDecomposingPreviousCharacter:",
       {R"(("action not yet implemented" (action Decomposing_backspace)))"}},
      {"makeBaseWritingDirectionRightToLeft:",
       {R"(("action not yet implemented" (action (Set_paragraph_writing_direction Right_to_left))))"}},
      {"insertBacktab:", {R"(("action not yet implemented" (action Insert_backtab)))"}},
      {"noop:", {}},
  };
  store(doc("ab", {{1, 1}}));
  start();
  for (const auto &[selector, lines] : cases) {
    clear_diag();
    press(selector);
    EXPECT_EQ(diag_lines(), lines) << selector;
  }
  EXPECT_EQ(shown(), doc("ab", {{1, 1}}));
  EXPECT_EQ(saved(), doc("ab", {{1, 1}}));
}

TEST_F(Editor_test, TabInsertsATabCharacterAtEverySelection) {
  const std::vector<std::tuple<std::vector<Pair>, std::string, Persist::Document>> cases = {
      {{{1, 1}}, "insertTab:", doc("a\tb\ncd", {{2, 2}})},
      {{{0, 4}}, "insertTab:", doc("\td", {{1, 1}})},  // over a selection across the break
      {{{1, 1}, {4, 4}}, "insertTabIgnoringFieldEditor:", doc("a\tb\nc\td", {{2, 2}, {6, 6}})},
  };
  for (const auto &[selection, selector, expected] : cases) {
    SCOPED_TRACE(selector + " at " + ::testing::PrintToString(selection));
    stop();
    store(doc("ab\ncd", selection));
    start();
    clear_diag();
    press(selector);
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(saved(), expected);
    EXPECT_EQ(diag_lines(), std::vector<std::string>{});
  }
}

TEST_F(Editor_test, TheInputSystemReadsTheFirstSelectionAsALowHighRange) {
  store(doc("abcdefghijk", {{9, 4}, {1, 1}}));
  start();
  EXPECT_EQ(headless::selected_range(window()), (std::optional<Pair>{{4, 9}}));
  stop();
  store(doc("abc", {}));
  start();
  EXPECT_EQ(headless::selected_range(window()), std::nullopt);
}

TEST_F(Editor_test, EveryKeyGoesOnToTextInput) {
  start();
  for (std::uint16_t code : {0, 1, 14, 28, 30, 105, 111, 999})
    EXPECT_TRUE(headless::key_down(window(), code, "", 0)) << code;
  EXPECT_TRUE(headless::key_down(window(), 30, "a", PL_MOD_CONTROL));
}

// ---- Text from the input system ------------------------------------------------------------------

TEST_F(Editor_test, ACommitHoldingLineBreaksBecomesParagraphs) {
  store(doc("ab", {{1, 1}}));
  start();
  headless::insert_text(window(), "x\ny\n\nz");
  EXPECT_EQ(paragraphs(), (std::vector<std::string>{"ax", "y", "", "zb"}));
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{7, 7}}));
  EXPECT_EQ(saved(), doc("ax\ny\n\nzb", {{7, 7}}));
  // What was saved comes back as the same paragraphs.
  stop();
  start();
  EXPECT_EQ(paragraphs(), (std::vector<std::string>{"ax", "y", "", "zb"}));
}

TEST_F(Editor_test, AReplacementRangeFromTheInputSystemIsKeptInsideTheText) {
  struct Case {
    std::string contents;
    Pair range;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abcd", {1, 3}, "aXd"},   {"abcd", {3, 1}, "aXd"},       {"abcd", {2, 99}, "abX"},
      {"abcd", {-3, 1}, "Xbcd"}, {"a\xC3\xA9z", {2, 3}, "aXz"},  // both ends inside "é": the whole character
      {"ab\ncd", {1, 4}, "aXd"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.contents + " " + ::testing::PrintToString(c.range));
    stop();
    store(doc(c.contents, {{0, 0}}));
    start();
    headless::insert_text(window(), "X", c.range);
    EXPECT_EQ(saved()->contents, c.expected);
    EXPECT_TRUE(valid_utf8(saved()->contents));
  }
}

// ---- Several selections from a stored file -------------------------------------------------------

TEST_F(Editor_test, SeveralSelectionsAreEachEditedInTheirOwnPlace) {
  struct Case {
    std::string contents;
    std::vector<Pair> selections;
    std::string action;  // text to type, or a selector ending in ':'
    Persist::Document expected;
  };
  const std::vector<Case> cases = {
      {"abcdefg", {{1, 1}, {5, 5}}, "x", doc("axbcdexfg", {{2, 2}, {7, 7}})},
      {"abcdefg", {{5, 5}, {1, 1}}, "x", doc("axbcdexfg", {{7, 7}, {2, 2}})},
      {"abcdefg", {{0, 2}, {4, 6}}, "deleteBackward:", doc("cdg", {{0, 0}, {2, 2}})},
      {"abcdefg", {{4, 6}, {0, 2}}, "deleteBackward:", doc("cdg", {{2, 2}, {0, 0}})},
      {"abcdefg", {{2, 2}, {5, 5}}, "deleteBackward:", doc("acdfg", {{1, 1}, {3, 3}})},
      {"abcdefg", {{2, 2}, {3, 3}}, "deleteForward:", doc("abefg", {{2, 2}, {2, 2}})},
      {"ab\ncd", {{1, 1}, {4, 4}}, "insertNewline:", doc("a\nb\nc\nd", {{2, 2}, {6, 6}})},
      {"ab\ncd", {{1, 4}, {5, 5}}, "xy", doc("axydxy", {{3, 3}, {6, 6}})},
      // Two carets in one place, and a caret inside a selection, are one place to edit.
      {"abc", {{1, 1}, {1, 1}}, "x", doc("axbc", {{2, 2}, {2, 2}})},
      {"abcdef", {{1, 4}, {2, 2}}, "x", doc("axef", {{2, 2}, {2, 2}})},
      {"abcdef", {{1, 4}, {2, 3}}, "deleteBackward:", doc("aef", {{1, 1}, {1, 1}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.contents + " " + c.action + " " + ::testing::PrintToString(c.selections));
    stop();
    store(doc(c.contents, c.selections));
    start();
    if (c.action.back() == ':')
      press(c.action);
    else
      type(c.action);
    EXPECT_EQ(saved(), c.expected);
    EXPECT_EQ(shown(), c.expected);
  }
}

// ---- Text that is not ASCII ----------------------------------------------------------------------

TEST_F(Editor_test, BackspaceRemovesOneWholeCharacterAtATime) {
  start();
  type("\xC3\xA9");                  // é
  type("\xE6\x97\xA5\xE6\x9C\xAC");  // 日本
  type(family);
  const std::string all = std::string("\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC") + family;
  ASSERT_EQ(saved()->contents, all);

  const std::vector<std::string> after = {"\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC", "\xC3\xA9\xE6\x97\xA5", "\xC3\xA9", ""};
  for (const auto &expected : after) {
    press("deleteBackward:");
    const auto file = saved();
    EXPECT_EQ(file->contents, expected);
    EXPECT_TRUE(valid_utf8(file->contents));
    const auto end = static_cast<std::int64_t>(expected.size());
    EXPECT_EQ(pairs_of(*file), (std::vector<Pair>{{end, end}}));
  }
}

TEST_F(Editor_test, ArrowsAndDeleteForwardStepOverWholeCharacters) {
  // "é" written as e + combining acute, then the family emoji, then "x".
  const std::string text = std::string("e\xCC\x81") + family + "x";
  store(doc(text, {{0, 0}}));
  start();
  const std::vector<std::pair<std::string, std::int64_t>> steps = {
      {"moveRight:", 3}, {"moveRight:", 21}, {"moveRight:", 22}, {"moveLeft:", 21}, {"moveLeft:", 3}, {"moveLeft:", 0},
  };
  for (const auto &[selector, index] : steps) {
    press(selector);
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{index, index}})) << selector << " to " << index;
  }
  press("moveRight:");
  press("deleteForward:");
  EXPECT_EQ(saved(), doc("e\xCC\x81x", {{3, 3}}));
  press("moveRightAndModifySelection:");
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{3, 4}}));
}

// ---- The mouse -----------------------------------------------------------------------------------

TEST_F(Editor_test, PressDragAndReleaseMakeOneSelection) {
  store(doc("abcdefghijkl", {{0, 0}}));
  start();
  const ui::Selection::Id before = ui::text_field_val_exn(root().view).selections.begin()->first;

  mouse(Mouse::Down, point_of(3));
  EXPECT_EQ(headless::cursor_shape(window()), headless::Cursor::I_beam);
  // Between press and release the field holds no selection; the gesture shows the dragged one.
  EXPECT_TRUE(selections().empty());
  mouse(Mouse::Drag, point_of(7));
  EXPECT_TRUE(selections().empty());
  const ui::Root during = root();
  const auto *dragging = std::get_if<ui::mouse_action::Text_selection>(&during.ctx.mouse_action);
  ASSERT_NE(dragging, nullptr);
  EXPECT_EQ(dragging->selection.anchor.index, 3);
  EXPECT_EQ(dragging->selection.extent.index, 7);

  const Point release = point_of(9);
  mouse(Mouse::Up, release);
  const auto &field = ui::text_field_val_exn(root().view);
  ASSERT_EQ(field.selections.size(), 1u);
  const auto &[id, s] = *field.selections.begin();
  EXPECT_GT(id, before);
  EXPECT_EQ(s.anchor.index, 3);
  EXPECT_EQ(s.extent.index, 9);
  EXPECT_EQ(s.inset, ui::Inset(ui::inset::From_left{release.x}));
  EXPECT_TRUE(std::holds_alternative<ui::mouse_action::Empty>(root().ctx.mouse_action));

  // Typing replaces what the mouse selected.
  type("Z");
  EXPECT_EQ(saved(), doc("abcZjkl", {{4, 4}}));
}

TEST_F(Editor_test, EditingWhileTheButtonIsDownKeepsTheDragInsideTheText) {
  // Keys still work while the mouse button is held: the text the drag started in can go away.
  store(doc("abc\ndefghijkl", {{0, 0}}));
  start();
  mouse(Mouse::Down, point_of(12));
  press("selectAll:");
  press("deleteBackward:");
  EXPECT_EQ(saved(), doc("", {{0, 0}}));
  type("xy");
  mouse(Mouse::Drag, point_of(1));
  mouse(Mouse::Up, point_of(1));
  // The drag's start was pulled back into the emptied text, so it selects from the start.
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{0, 1}}));
  type("\xC3\xA9");
  EXPECT_EQ(saved(), doc("\xC3\xA9y", {{2, 2}}));
}

TEST_F(Editor_test, PressesAboveAndBelowTheTextGoToItsEnds) {
  store(doc("abc\ndef", {{2, 2}}));
  start();
  headless::click_at(window(), {300, 5});
  EXPECT_EQ(selections().at(0).extent, (ui::Position{0, Affinity::Upstream}));
  headless::click_at(window(), {300, 390});
  EXPECT_EQ(selections().at(0).extent, (ui::Position{7, Affinity::Downstream}));
  headless::click_at(window(), {5, 65});  // left of the second paragraph
  EXPECT_EQ(selections().at(0).extent.index, 4);
}

TEST_F(Editor_test, PlacesRightOfAWrappedLineAreAfterItsTrailingSpace) {
  // 54 characters fit a line: "a" x 50 and its space, then "b" x 52 on the second line.
  const std::string first(50, 'a'), second(52, 'b');
  const std::string text = first + " " + second;
  struct Case {
    const char *name;
    std::function<void()> place;
  };
  const std::vector<Case> cases = {
      // Left of the space's middle, right of the line's frame (which ends before the space).
      {"click right of the first line",
       [this] {
         headless::click_at(window(), {532, 35});
       }},
      {"Up from the end of the second line",
       [this] {
         press("moveRight:");  // the caret's place becomes the end of the second line
         press("moveUp:");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    store(doc(text, {{102, 102}}));
    start();
    c.place();
    // After the space, at the end of the first visual line.
    EXPECT_EQ(selections().at(0).extent, (ui::Position{51, Affinity::Upstream}));
    type("Z");
    EXPECT_EQ(saved(), doc(first + " Z" + second, {{52, 52}}));
    stop();
  }
}

// ---- Scrolling -----------------------------------------------------------------------------------

TEST_F(Editor_test, ScrollingByLinesAndPixelsStaysWithinTheText) {
  std::string contents;
  for (int i = 0; i < 30; ++i) contents += (i ? "\np" : "p") + std::to_string(i);
  store(doc(contents, {{0, 0}}));
  start();
  // 30 one-line paragraphs: 30 + 30 * 18 + 29 * 12 + 30 = 948 points, 548 more than the window.
  const Point middle{300, 200};
  const std::vector<std::tuple<double, bool, double>> steps = {
      {-3, false, 60},      // three wheel lines down
      {-12.5, true, 72.5},  // pixels
      {4, false, -7.5},     // four lines up would pass the top
      {-1000, true, 548},  {0, true, 548}, {2000, true, 0},
  };
  for (const auto &[platform_dy, precise, expected] : steps) {
    headless::scroll_at(window(), middle, 0, platform_dy, precise);
    EXPECT_DOUBLE_EQ(scroll_offset(), std::max(0.0, expected)) << platform_dy;
  }
  // The drawn paragraphs move with the offset.
  headless::scroll_at(window(), middle, 0, -2, false);
  for (const auto &op : draw().all_ops())
    if (const auto *t = std::get_if<headless::Text_op>(&op); t && t->text == "p0") {
      EXPECT_DOUBLE_EQ(t->origin.y, 30 - 40);
    }
}

TEST_F(Editor_test, AShortDocumentDoesNotScroll) {
  start();
  headless::scroll_at(window(), {300, 200}, 0, -5, false);
  EXPECT_EQ(scroll_offset(), 0);
}

// ---- The window's size ---------------------------------------------------------------------------

TEST_F(Editor_test, ADrawLaysOutOnlyWhenTheWindowChangedSize) {
  store(doc(std::string(60, 'a'), {{0, 0}}));
  start();
  const ui::View before = root().view;
  draw();
  EXPECT_EQ(root().view, before);                                                     // the same tree: no layout pass
  EXPECT_EQ(ui::Text_field::softwrap_lines(ui::text_field_val_exn(root().view)), 2);  // 54 per line at 600

  headless::set_content_size(window(), {800, 300});
  const auto frame = draw();
  EXPECT_EQ(ui::Text_field::softwrap_lines(ui::text_field_val_exn(root().view)), 1);
  EXPECT_EQ(root().ctx.size, (Size{800, 300}));
  ASSERT_EQ(frame.layers.size(), 1u);
  EXPECT_EQ(frame.layers[0].frame, (Rect{0, 0, 800, 300}));
}

}  // namespace
}  // namespace penlark::editor::testing
