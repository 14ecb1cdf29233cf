// Several selections from the keyboard, as pure steps on a laid-out document: the next
// occurrence (Ctrl+D), every occurrence (Ctrl+Shift+L) and a caret on the visual line above or
// below each caret (Shift+Alt+Up and Down). Selections are given and read as (anchor, extent)
// in id order, so the last is the newest.
#include "bin/multi_caret.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bin/document.h"
#include "tests/support/editor_fixture.h"
#include "ui/layout.h"
#include "ui/view_for_tree.h"

namespace penlark::editor {
namespace {

using namespace ui;
using Pair = std::pair<Index, Index>;

// Runs the commands that add selections on a laid-out document and compares the resulting anchor
// and extent pairs, then repeats the main paths through real keys in the editor. The value tests
// build a root, call one command and expect either a new root or nothing when no selection would
// change. Order matters throughout: the newest selection is the one searched from and scrolled to,
// while Escape leaves the oldest. Indices count UTF-8 bytes over the whole document, with one for
// each paragraph break. The inset is the horizontal place a caret aims for when it goes up or
// down.
Selection sel(Index anchor, Index extent, double inset = 0) {
  return {{anchor, Affinity::Upstream}, {extent, Affinity::Upstream}, inset::From_left{inset}};
}

// The size has to be set before the layout, because the lines wrap at its width: 600 points less
// 30 on either side leaves 540, or 54 characters of 10 points.
Root laid_out(const std::vector<std::string> &paragraphs, const std::vector<Selection> &selections) {
  Root r = For_tree::update_root_context(For_tree::create_root(make_template(paragraphs, selections, nullptr)),
                                         [](Root_context c) {
                                           c.size = {600, 400};
                                           return c;
                                         });
  return Layout::apply_root(r);
}

// Reads the map in id order and keeps the anchor first, so a backwards selection stays visible as
// such. Affinity and inset are left out of the comparison.
std::vector<Pair> pairs(const Root &root) {
  std::vector<Pair> out;
  for (const auto &[id, s] : text_field_val_exn(root.view).selections) out.push_back({s.anchor.index, s.extent.index});
  return out;
}

// Takes ranges as well as carets: a pair with two different ends becomes a selection, reversed if
// the anchor is the larger. The inset is 0, which does not matter to the occurrence commands.
std::vector<Selection> carets(const std::vector<Pair> &ps) {
  std::vector<Selection> out;
  for (auto [a, e] : ps) out.push_back(sel(a, e));
  return out;
}

// "foo bar foo" holds 0..11, its break 11; "foobar foo" 12..22.
const std::vector<std::string> foo = {"foo bar foo", "foobar foo"};
// "café" 0..5, "cafés" 6..12, "éé" 13..17 (é is two bytes).
const std::vector<std::string> accents = {"café cafés éé"};

// The flag whole_words is the mode going into the command and whole_words_after the mode it must
// hand back. A word picked by a caret turns the mode on, so that the next search skips longer
// words; text selected by hand leaves it off.
struct Case {
  const char *what;
  std::vector<std::string> paragraphs;
  std::vector<Pair> before;
  bool whole_words;
  std::optional<std::vector<Pair>> after;  // none: nothing changes
  bool whole_words_after = false;
};

// Both occurrence commands have this signature, so one runner serves them.
void check(const std::vector<Case> &cases,
           std::optional<multi_caret::Occurrences> (*command)(const Root &, bool whole_words)) {
  for (const Case &c : cases) {
    const auto result = command(laid_out(c.paragraphs, carets(c.before)), c.whole_words);
    // Must stop the test on a mismatch, since the expected pairs are dereferenced below.
    ASSERT_EQ(result.has_value(), c.after.has_value()) << c.what;
    if (!result) continue;
    EXPECT_EQ(pairs(result->root), *c.after) << c.what;
    EXPECT_EQ(result->whole_words, c.whole_words_after) << c.what;
  }
}

TEST(Multi_caret, NextOccurrence) {
  // With "foo" at 0 and 8 selected, the next match by hand is 12 to 15 inside "foobar", but as a
  // whole word it is 19 to 22. Matches are those of one scan from the document's start, so "aaaa"
  // gives 0 to 2 and 2 to 4, and "aaa" just the first. A match with a caret strictly inside is
  // taken; a caret at its edge leaves it free. The search wraps, and reports nothing when no free
  // match remains.
  const std::vector<Case> cases = {
      {"a caret inside a word selects it", foo, {{1, 1}}, false, {{{0, 3}}}, true},
      {"a caret at a word's end selects it", foo, {{3, 3}}, false, {{{0, 3}}}, true},
      {"a caret at a word's start selects that word", foo, {{4, 4}}, false, {{{4, 7}}}, true},
      {"a caret between spaces has no word", {"a  b"}, {{2, 2}}, false, std::nullopt},
      {"every caret on a word selects it, once", foo, {{1, 1}, {2, 2}, {5, 5}}, false, {{{0, 3}, {4, 7}}}, true},
      {"carets off words stay", {"a  b"}, {{2, 2}, {4, 4}}, false, {{{2, 2}, {3, 4}}}, true},
      {"the next occurrence after the newest", foo, {{0, 3}}, false, {{{0, 3}, {8, 11}}}},
      {"by hand, inside a longer word too", foo, {{0, 3}, {8, 11}}, false, {{{0, 3}, {8, 11}, {12, 15}}}},
      {"as a whole word after a caret's word", foo, {{0, 3}, {8, 11}}, true, {{{0, 3}, {8, 11}, {19, 22}}}, true},
      {"round the end to the start", foo, {{19, 22}}, false, {{{19, 22}, {0, 3}}}},
      {"the newest is searched, backwards or not", foo, {{0, 3}, {11, 8}}, false, {{{0, 3}, {11, 8}, {12, 15}}}},
      {"every occurrence taken", foo, {{0, 3}, {8, 11}, {12, 15}, {19, 22}}, false, std::nullopt},
      {"only itself", {"one two"}, {{0, 3}}, false, std::nullopt},
      {"overlaps: the scan from the start's matches", {"aaaa"}, {{0, 2}}, false, {{{0, 2}, {2, 4}}}},
      {"overlaps: none that does not overlap", {"aaa"}, {{0, 2}}, false, std::nullopt},
      {"a caret inside the match", {"ab xx ab"}, {{1, 1}, {6, 8}}, false, std::nullopt},
      {"a caret at a match's end", {"ab xx ab"}, {{2, 2}, {6, 8}}, false, {{{2, 2}, {6, 8}, {0, 2}}}},
      {"case counts", {"Word word WORD word"}, {{5, 9}}, false, {{{5, 9}, {15, 19}}}},
      {"a word of two-byte letters", accents, {{2, 2}}, false, {{{0, 5}}}, true},
      {"as a whole word it is alone", accents, {{0, 5}}, true, std::nullopt},
      {"by hand it is in the longer word", accents, {{0, 5}}, false, {{{0, 5}, {6, 11}}}},
      {"a letter of two bytes", accents, {{3, 5}}, false, {{{3, 5}, {9, 11}}}},
      {"a selection over a paragraph break", foo, {{8, 14}}, false, std::nullopt},
      {"a selection of a paragraph's break alone", foo, {{11, 12}}, false, std::nullopt},
  };
  check(cases, multi_caret::select_next_occurrence);
}

TEST(Multi_caret, AllOccurrences) {
  // The newest selection supplies the text and stays last, with its direction, after the others in
  // document order. In "aaaaaa" the scan finds 0, 2 and 4, but 1 to 3 overlaps the first two, so
  // only 4 to 6 is added. In "aaaa" every match overlaps it and nothing changes.
  const std::vector<Case> cases = {
      {"the word at a caret, as a whole word; the caret's own last",
       foo,
       {{1, 1}},
       false,
       {{{8, 11}, {19, 22}, {0, 3}}},
       true},
      {"the selected text, inside words too", foo, {{8, 11}}, false, {{{0, 3}, {12, 15}, {19, 22}, {8, 11}}}},
      {"the newest keeps its direction", foo, {{11, 8}}, false, {{{0, 3}, {12, 15}, {19, 22}, {11, 8}}}},
      {"other selections give way", foo, {{4, 7}, {0, 3}}, true, {{{8, 11}, {19, 22}, {0, 3}}}, true},
      {"again: nothing to do", foo, {{8, 11}, {19, 22}, {0, 3}}, true, std::nullopt},
      {"a caret off words", {"a  b"}, {{2, 2}}, false, std::nullopt},
      {"a selection over a paragraph break", foo, {{8, 14}}, false, std::nullopt},
      {"two-byte letters", accents, {{3, 5}}, false, {{{9, 11}, {13, 15}, {15, 17}, {3, 5}}}},
      {"a selection no scan finds keeps its place", {"aaaa"}, {{1, 3}}, false, std::nullopt},
      {"matches it overlaps give way", {"aaaaaa"}, {{1, 3}}, false, {{{4, 6}, {1, 3}}}},
  };
  check(cases, multi_caret::select_all_occurrences);
}

// The headless typesetter advances 10 points a character and lays 54 to a line at the window's
// width; the page starts 30 points in, so a caret before character k stands at 30 + 10k.
TEST(Multi_caret, CaretsAboveAndBelowAtTheStickyPlace) {
  // The wrapped paragraph's second visual line starts at 26 + 54 = 80, so index 36, ten characters
  // into the first, has 90 below it.
  const std::vector<std::string> page = {"0123456789", "abc", "ABCDEFGHIJ", std::string(100, 'x')};
  // Paragraphs start at 0, 11, 15 and 26; the last wraps after 54 characters.
  struct Column {
    const char *what;
    std::vector<Selection> before;
    int d;
    std::optional<std::vector<Pair>> after;
  };
  // Index 5 stands at 30 + 50 = 80 points. Below it "abc" is too short, so the caret lands on its
  // end, 14, yet still aims at 80 and reaches 15 + 5 = 20 on the line after. A place that already
  // holds a caret or lies in a selection gets none: going up from 14 would land on 5, inside 2 to
  // 7.
  const std::vector<Column> cases = {
      {"below, onto a shorter line's end", {sel(5, 5, 80)}, +1, {{{5, 5}, {14, 14}}}},
      {"the short line's caret aims where the column does",
       {sel(5, 5, 80), sel(14, 14, 80)},
       +1,
       {{{5, 5}, {14, 14}, {20, 20}}}},
      {"above, from a selection's caret", {sel(15, 20, 80)}, -1, {{{15, 20}, {14, 14}}}},
      {"none above the first line", {sel(5, 5, 80)}, -1, std::nullopt},
      {"none below the last line", {sel(90, 90, 130)}, +1, std::nullopt},
      {"onto the next visual line of a wrapped paragraph", {sel(36, 36, 130)}, +1, {{{36, 36}, {90, 90}}}},
      {"two carets that land on one place make one", {sel(5, 5, 80), sel(8, 8, 110)}, +1, {{{5, 5}, {8, 8}, {14, 14}}}},
      {"none where a selection is", {sel(14, 14, 80), sel(2, 7)}, -1, std::nullopt},
      {"new ones from the nearest: the lowest is the newest",
       {sel(16, 16, 40), sel(1, 1, 40)},
       +1,
       {{{16, 16}, {1, 1}, {12, 12}, {27, 27}}}},
      {"upwards the highest is the newest",
       {sel(16, 16, 40), sel(28, 28, 50)},
       -1,
       {{{16, 16}, {28, 28}, {17, 17}, {12, 12}}}},
  };
  for (const Column &c : cases) {
    const auto result = multi_caret::add_carets_vertically(laid_out(page, c.before), c.d);
    ASSERT_EQ(result.has_value(), c.after.has_value()) << c.what;
    if (!result) continue;
    EXPECT_EQ(pairs(*result), *c.after) << c.what;
    // The new carets keep the sticky place they were aimed by.
    const auto &made = text_field_val_exn(result->view).selections;
    // Compares with the first selection of the case, so a new case must list first the one whose
    // place the newest caret takes. Where carets at 80 and 110 land together on 14, the one made
    // keeps 80.
    EXPECT_EQ(made.get().rbegin()->second.inset, c.before.front().inset) << c.what;
  }
}

// ---- From the keyboard, in the editor -------------------------------------------------------------

constexpr std::uint16_t key_d = 32, key_l = 38, key_c = 46, key_v = 47, key_z = 44, key_up = 103, key_down = 108;
constexpr std::uint32_t ctrl = PL_MOD_CONTROL, shift = PL_MOD_SHIFT, alt = PL_MOD_OPTION;

class Carets_test : public testing::Editor_test {
 protected:
  // The characters default to none, as Ctrl+D and the arrow commands are recognised by key code.
  void key(std::uint16_t code, std::uint32_t flags, std::string_view chars = "") const {
    headless::key_down(window(), code, chars, flags);
  }
  // Saves written once every save handed over is done.
  std::uint64_t writes() const {
    finish_saving();
    return app_->session->startup.saver->written();
  }
};

// The first Ctrl+D selects the word at the caret and the next two add the other occurrences.
// Typing then replaces the three at once, leaving carets after the letters at 1, 7 and 9.
TEST_F(Carets_test, OccurrencesTypedOverAtOnceAndUndoneToTheSelectionsOfBefore) {
  store(testing::doc("cat dog cat\ncat", {{1, 1}}));
  start();
  key(key_d, ctrl);
  EXPECT_EQ(shown(), testing::doc("cat dog cat\ncat", {{0, 3}}));
  key(key_d, ctrl);
  key(key_d, ctrl);
  const Persist::Document three = testing::doc("cat dog cat\ncat", {{0, 3}, {8, 11}, {12, 15}});
  EXPECT_EQ(shown(), three);
  EXPECT_EQ(writes(), 0u) << "selecting saves nothing";
  type("X");
  EXPECT_EQ(shown(), testing::doc("X dog X\nX", {{1, 1}, {7, 7}, {9, 9}}));
  // One save for the whole edit, not one per selection.
  EXPECT_EQ(writes(), 1u);
  EXPECT_EQ(saved(), shown());
  key(key_z, ctrl, "z");
  // Undo brings back the three selections and not just the text; Escape then has a main selection,
  // the oldest, to fall back to.
  EXPECT_EQ(shown(), three);
  // Escape: the main selection alone; once more changes nothing.
  press("cancelOperation:");
  EXPECT_EQ(shown(), testing::doc("cat dog cat\ncat", {{0, 3}}));
  press("cancelOperation:");
  EXPECT_EQ(shown(), testing::doc("cat dog cat\ncat", {{0, 3}}));
}

TEST_F(Carets_test, EveryOccurrenceCopiedJoinedAndPastedLineByLine) {
  store(testing::doc("cat dog cat\ncat", {{1, 1}}));
  start();
  key(key_l, ctrl | shift, "L");
  // The word the caret was on comes last although it stands first in the text, so id order and
  // document order differ for the paste below.
  EXPECT_EQ(shown(), testing::doc("cat dog cat\ncat", {{8, 11}, {12, 15}, {0, 3}}));
  key(key_c, ctrl, "c");
  EXPECT_EQ(headless::clipboard_text(PL_CLIPBOARD), "cat\ncat\ncat");
  // As many lines as selections (a last break ends the last line): one at each, in document
  // order.
  headless::set_clipboard_text(PL_CLIPBOARD, "1\n2\n3\n");
  key(key_v, ctrl, "v");
  // The lines go out by position: the selection at 0 gets "1" even though it is the newest.
  EXPECT_EQ(shown().contents, "1 dog 2\n3");
  EXPECT_EQ(saved(), shown());
  key(key_z, ctrl, "z");
  // This undo also restores the three selections, which the second paste needs.
  EXPECT_EQ(shown().contents, "cat dog cat\ncat");
  // Any other number of lines: the whole text at each.
  headless::set_clipboard_text(PL_CLIPBOARD, "1\n2");
  key(key_v, ctrl, "v");
  EXPECT_EQ(shown().contents, "1\n2 dog 1\n2\n1\n2");
}

TEST_F(Carets_test, AColumnOfCaretsKeepsItsPlaceOverAShortLine) {
  store(testing::doc("abcd\nab\nabcd", {{2, 2}}));
  start();
  // A move gives the stored caret its horizontal place.
  press("moveRight:");
  press("moveLeft:");
  // Column 2 lies at the end of "ab", index 7. The second press aims by the same horizontal place
  // and reaches 8 + 2 = 10.
  key(key_down, shift | alt);
  key(key_down, shift | alt);
  EXPECT_EQ(shown(), testing::doc("abcd\nab\nabcd", {{2, 2}, {7, 7}, {10, 10}}));
  key(key_down, shift | alt);
  EXPECT_EQ(shown(), testing::doc("abcd\nab\nabcd", {{2, 2}, {7, 7}, {10, 10}})) << "nothing below the last line";
  type("|");
  EXPECT_EQ(shown().contents, "ab|cd\nab|\nab|cd");
  key(key_up, shift | alt);
  EXPECT_EQ(shown().selections.size(), 3u) << "every line above has its caret";
  // Alt with another key, or Ctrl with it, is not these commands.
  key(key_down, alt);
  key(key_down, shift | alt | ctrl);
  EXPECT_EQ(shown().selections.size(), 3u);
}

// The second "cat" is 200 one-letter paragraphs below, so the view has to travel far to show it.
// Escape drops that selection, and the view must return to the one left at the top.
TEST_F(Carets_test, TheViewFollowsTheNewestSelection) {
  std::string contents = "cat";
  for (int i = 0; i < 200; ++i) contents += "\nx";
  contents += "\ncat";
  store(testing::doc(contents, {{1, 1}}));
  start();
  key(key_d, ctrl);
  key(key_d, ctrl);
  EXPECT_EQ(shown().selections.size(), 2u);
  EXPECT_GT(scroll_offset(), 1000) << "the occurrence at the end shows";
  press("cancelOperation:");
  EXPECT_EQ(scroll_offset(), 0) << "the main selection alone shows";
}

}  // namespace
}  // namespace penlark::editor
