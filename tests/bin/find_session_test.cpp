// Find and replace as a user drives it, through the headless shell's search bar: the keys and
// menu items that open it, incremental search from the caret with wrapping, the count filling
// in, next and previous, errors, the highlights, closing, and replacing (one edit, one undo
// step, one save, the file).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/editor_fixture.h"
#include "ui/follow_caret.h"
#include "ui/scroll_position.h"

namespace penlark::editor::testing {
namespace {

constexpr std::uint16_t key_f = 33, key_g = 34, key_h = 35, key_f3 = 61;
constexpr Color match_fill{1.0, 0.898, 0.482, 1.0};

class Find_bar_test : public Editor_test {
 protected:
  const headless::Find_bar &bar() const { return headless::find_bar(window()); }
  void key(std::uint16_t code, const char *chars, std::uint32_t flags) const {
    headless::key_down(window(), code, chars, flags);
  }
  // Frames until the census has counted every match, and one more that shows it.
  void counted() const {
    draw();  // a frame starts the census again after an edit
    for (int i = 0; i < 20000 && app_->session->find->counting(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      draw();
    }
    draw();
  }
  void search(std::string_view query, std::uint32_t options = 0) const {
    headless::find_bar_set_options(window(), options);
    headless::find_bar_type(window(), query);
    counted();
  }
  Pair selected() const { return pairs_of(selections()).at(0); }
  ui::Scroll_position position() const { return ui::main_scroll(root()).value(); }
  // The main caret's box in the window.
  Rect caret() const { return ui::main_caret_rect(root(), ui::id(root().view)).value(); }
  headless::Vertical_scroll scrollbar() const {
    draw();
    return headless::vertical_scroll(window()).value_or(headless::Vertical_scroll{});
  }
  // The match highlights the last frame drew.
  int highlights() const {
    int n = 0;
    for (const auto &op : draw().all_ops())
      if (const auto *r = std::get_if<headless::Rect_op>(&op); r && r->color == match_fill) ++n;
    return n;
  }
};

TEST_F(Find_bar_test, CtrlFOpensTheBarWithTheSelectionOnOneLineAsTheQuery) {
  store(doc("alpha beta\ngamma beta", {{6, 10}}));
  start();
  EXPECT_FALSE(bar().shown);
  key(key_f, "f", PL_MOD_CONTROL);
  EXPECT_TRUE(bar().shown);
  EXPECT_TRUE(bar().focused);
  EXPECT_FALSE(bar().replace);
  EXPECT_EQ(bar().query, "beta");
  counted();
  EXPECT_EQ(bar().count, "1 of 2");
  EXPECT_EQ(selected(), (Pair{6, 10}));
  // A selection over a paragraph break leaves the query as it was; Ctrl+H adds the replace row.
  headless::find_bar_request(window(), PL_FIND_CLOSE);
  headless::press(window(), 0, "moveToBeginningOfDocument:");
  headless::press(window(), 0, "moveToEndOfDocumentAndModifySelection:");
  key(key_h, "h", PL_MOD_CONTROL);
  EXPECT_TRUE(bar().shown);
  EXPECT_TRUE(bar().replace);
  EXPECT_EQ(bar().query, "beta");
  // Counted again on opening; the selection is no match, so no place among them.
  counted();
  EXPECT_EQ(bar().count, "2 matches");
  EXPECT_EQ(highlights(), 2);
  // The same from the menu.
  headless::find_bar_request(window(), PL_FIND_CLOSE);
  ASSERT_TRUE(headless::activate_menu_item("Find…"));
  EXPECT_TRUE(bar().shown);
  EXPECT_FALSE(bar().replace);
}

TEST_F(Find_bar_test, TypingSelectsTheFirstMatchAtOrAfterTheCaretAndWrapsWithAHint) {
  store(doc("one two\nthree two\ntwo four", {{8, 8}}));
  start();
  key(key_f, "f", PL_MOD_CONTROL);
  headless::find_bar_type(window(), "t");
  EXPECT_EQ(selected(), (Pair{8, 9}));  // at the caret
  headless::find_bar_type(window(), "tw");
  EXPECT_EQ(selected(), (Pair{14, 16}));
  headless::find_bar_type(window(), "two");
  EXPECT_EQ(selected(), (Pair{14, 17}));
  EXPECT_FALSE(bar().wrapped);
  counted();
  EXPECT_EQ(bar().count, "2 of 3");
  EXPECT_FALSE(bar().error);
  // "one" lies only before the caret: the search goes round, and says so.
  headless::find_bar_type(window(), "one");
  EXPECT_EQ(selected(), (Pair{0, 3}));
  EXPECT_TRUE(bar().wrapped);
  counted();
  EXPECT_EQ(bar().count, "1 of 1");
}

TEST_F(Find_bar_test, NoMatchShowsTheErrorStyleAndTheCaretStays) {
  store(doc("abc abc", {{2, 2}}));
  start();
  key(key_f, "f", PL_MOD_CONTROL);
  search("xyz");
  EXPECT_EQ(bar().count, "No matches");
  EXPECT_TRUE(bar().error);
  EXPECT_EQ(selected(), (Pair{2, 2}));
  // An invalid pattern shows its error.
  search("a(b", PL_FIND_REGEX);
  EXPECT_TRUE(bar().error);
  EXPECT_EQ(bar().message, "missing ): a(b");
  EXPECT_EQ(selected(), (Pair{2, 2}));
  // Emptied: no error, no count.
  headless::find_bar_type(window(), "");
  EXPECT_FALSE(bar().error);
  EXPECT_EQ(bar().count, "");
}

TEST_F(Find_bar_test, NextAndPreviousStepThroughTheMatchesAndWrap) {
  store(doc("ab ab\nab", {{0, 0}}));
  start();
  key(key_f, "f", PL_MOD_CONTROL);
  search("ab");
  EXPECT_EQ(selected(), (Pair{0, 2}));
  EXPECT_EQ(bar().count, "1 of 3");
  // Every key and button that goes on or back, each in turn.
  struct Step {
    const char *how;
    std::function<void()> act;
    Pair selection;
    const char *count;
    bool wrapped;
  };
  const std::vector<Step> steps = {
      {"Enter", [&] { headless::find_bar_request(window(), PL_FIND_NEXT); }, {3, 5}, "2 of 3", false},
      {"Ctrl+G", [&] { key(key_g, "g", PL_MOD_CONTROL); }, {6, 8}, "3 of 3", false},
      {"F3", [&] { key(key_f3, "", 0); }, {0, 2}, "1 of 3", true},
      {"Shift+Enter", [&] { headless::find_bar_request(window(), PL_FIND_PREVIOUS); }, {6, 8}, "3 of 3", true},
      {"Ctrl+Shift+G", [&] { key(key_g, "G", PL_MOD_CONTROL | PL_MOD_SHIFT); }, {3, 5}, "2 of 3", false},
      {"Shift+F3", [&] { key(key_f3, "", PL_MOD_SHIFT); }, {0, 2}, "1 of 3", false},
      {"Find Next", [&] { headless::activate_menu_item("Find Next"); }, {3, 5}, "2 of 3", false},
      {"Find Previous", [&] { headless::activate_menu_item("Find Previous"); }, {0, 2}, "1 of 3", false},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.how);
    const int wraps = bar().wraps;
    s.act();
    counted();
    EXPECT_EQ(selected(), s.selection);
    EXPECT_EQ(bar().count, s.count);
    EXPECT_EQ(bar().wraps - wraps, s.wrapped ? 1 : 0);
  }
  // A caret put elsewhere: the next match is the one after it, its place counted anew.
  headless::press(window(), 0, "moveToEndOfDocument:");
  headless::press(window(), 0, "moveLeft:");
  key(key_g, "g", PL_MOD_CONTROL);
  counted();
  EXPECT_EQ(selected(), (Pair{0, 2}));
  EXPECT_EQ(bar().count, "1 of 3");
}

TEST_F(Find_bar_test, MatchesTheWindowShowsAreHighlightedUntilTheBarCloses) {
  std::string contents;
  for (int i = 0; i < 200; ++i) contents += (i ? "\n" : "") + std::string("needle and hay");
  store(doc(contents, {{0, 0}}));
  start();
  EXPECT_EQ(highlights(), 0);
  key(key_f, "f", PL_MOD_CONTROL);
  search("needle");
  // Only the paragraphs the window shows: far fewer than the 200 matches, the selected one too.
  const int shown = highlights();
  EXPECT_GT(shown, 5);
  EXPECT_LT(shown, 40);
  headless::find_bar_request(window(), PL_FIND_CLOSE);
  EXPECT_FALSE(bar().shown);
  EXPECT_EQ(highlights(), 0);
  // Escape left the match selected, and typing goes to the text.
  EXPECT_EQ(selected(), (Pair{0, 6}));
  type("x");
  EXPECT_EQ(paragraphs().at(0), "x and hay");
}

TEST_F(Find_bar_test, ReplaceReplacesTheSelectedMatchAndGoesToTheNext) {
  store(doc("cat cat\ncat", {{0, 0}}));
  start();
  key(key_h, "h", PL_MOD_CONTROL);
  search("cat");
  headless::find_bar_set_replacement(window(), "dog");
  headless::find_bar_request(window(), PL_FIND_REPLACE);
  EXPECT_EQ(shown().contents, "dog cat\ncat");
  EXPECT_EQ(selected(), (Pair{4, 7}));
  counted();
  EXPECT_EQ(bar().count, "1 of 2");
  headless::find_bar_request(window(), PL_FIND_REPLACE);
  EXPECT_EQ(shown().contents, "dog dog\ncat");
  EXPECT_EQ(saved()->contents, "dog dog\ncat");
  // A selection that is not a match is not replaced: the next match is selected instead.
  headless::press(window(), 0, "moveToBeginningOfDocument:");
  headless::find_bar_request(window(), PL_FIND_REPLACE);
  EXPECT_EQ(shown().contents, "dog dog\ncat");
  EXPECT_EQ(selected(), (Pair{8, 11}));
  // Each replacement is a step of its own.
  key(44, "z", PL_MOD_CONTROL);
  EXPECT_EQ(shown().contents, "dog cat\ncat");
}

TEST_F(Find_bar_test, ReplaceAllIsOneEditOneUndoStepAndOneSave) {
  std::string contents, expected;
  for (int i = 0; i < 300; ++i) {
    contents += (i ? "\n" : "") + std::string("id") + std::to_string(i) + " = id" + std::to_string(i) + "é";
    expected += (i ? "\n" : "") + std::to_string(i) + "di = " + std::to_string(i) + "dié";
  }
  store(doc(contents, {{0, 0}}));
  start();
  key(key_h, "h", PL_MOD_CONTROL);
  search("id([0-9]+)", PL_FIND_REGEX);
  EXPECT_EQ(bar().count, "1 of 600");
  const auto written = app_->session->startup.saver->written();
  headless::find_bar_set_replacement(window(), "\\1di");
  headless::find_bar_request(window(), PL_FIND_REPLACE_ALL);
  EXPECT_EQ(shown().contents, expected);
  EXPECT_EQ(saved()->contents, expected);
  EXPECT_EQ(app_->session->startup.saver->written(), written + 1);
  counted();
  EXPECT_EQ(bar().count, "No matches");
  // One undo takes every replacement back, one redo puts them again.
  key(44, "z", PL_MOD_CONTROL);
  EXPECT_EQ(shown().contents, contents);
  key(44, "z", PL_MOD_CONTROL | PL_MOD_SHIFT);
  EXPECT_EQ(shown().contents, expected);
  EXPECT_EQ(saved()->contents, expected);
  // A replacement naming a group the pattern lacks changes nothing and says why.
  search("(d)i", PL_FIND_REGEX);
  headless::find_bar_set_replacement(window(), "\\2");
  headless::find_bar_request(window(), PL_FIND_REPLACE_ALL);
  EXPECT_TRUE(bar().error);
  EXPECT_FALSE(bar().message.empty());
  EXPECT_EQ(shown().contents, expected);
}

TEST_F(Find_bar_test, AMatchFarFromTheCaretInALongDocumentComesFromTheCensus) {
  // More than the window's thread looks through near the caret, in a document too long to
  // search whole there.
  std::string contents(6 << 20, 'a');
  for (std::size_t i = 100; i < contents.size(); i += 101) contents[i] = '\n';
  contents += "\nzebra";
  store(doc(contents, {{0, 0}}));
  start();
  key(key_f, "f", PL_MOD_CONTROL);
  headless::find_bar_type(window(), "zebra");
  counted();
  const auto end = static_cast<std::int64_t>(contents.size());
  EXPECT_EQ(selected(), (Pair{end - 5, end}));
  EXPECT_EQ(bar().count, "1 of 1");
}

TEST_F(Find_bar_test, AnEditCountsAgain) {
  store(doc("pea pea", {{7, 7}}));
  start();
  key(key_f, "f", PL_MOD_CONTROL);
  search("pea");
  EXPECT_EQ(bar().count, "1 of 2");
  // The text gets another match while the bar stays open.
  headless::press(window(), 0, "moveToEndOfDocument:");
  type(" pea");
  counted();
  EXPECT_EQ(bar().count, "3 matches");
}

// "line 1" ... "line n", one a paragraph, with `word` put at the end of paragraph `at` (from 0).
std::string lines_with(int n, int at, const std::string &word) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "\n" : "") + std::string("line ") + std::to_string(i + 1) + (i == at ? word : "");
  return out;
}

// The bar covers the top of the page: the match it selects (and its caret) ends up below it, a
// line's room under it, or with all above it when it is on the first line, as at start; the
// view scrolls the document's top down from under the bar for that.
TEST_F(Find_bar_test, WhatTheBarFindsShowsBelowIt) {
  struct Case {
    const char *name;
    std::string contents;
    std::uint16_t key;  // Ctrl+F or Ctrl+H
    const char *query;
    bool first_line;
  };
  const Case cases[] = {
      {"the first line of a short document, Replace…", "fish and chips\nbird", key_h, "fish", true},
      {"the first line of a long one, from its end", lines_with(200, 0, " first"), key_f, "first", true},
      {"a paragraph above the window", lines_with(200, 100, " needle"), key_f, "needle", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto end = static_cast<std::int64_t>(c.contents.size());
    store(doc(c.contents, {{end, end}}));
    start();
    key(c.key, c.key == key_h ? "h" : "f", PL_MOD_CONTROL);
    const double inset = c.key == key_h ? headless::Find_bar::replace_height : headless::Find_bar::height;
    EXPECT_EQ(position().inset, inset);
    headless::find_bar_type(window(), c.query);
    ASSERT_NE(selected().first, end);
    const Rect at = caret();
    const double line = at.height;
    EXPECT_GE(at.y, inset + (c.first_line ? 0 : line)) << "under the bar";
    EXPECT_LE(at.y + at.height, position().page - line);
    if (c.first_line) {
      EXPECT_EQ(position().offset, -inset) << "the page's margin shows below the bar";
    }
    stop();
  }
}

// The page does not move when the bar comes; while it shows, the wheel and the scrollbar reach
// the document's top out from under it; once it is gone, the view holds the document's top
// again at most, and stays where it was otherwise.
TEST_F(Find_bar_test, OpeningTheBarLeavesThePageAndClosingItTakesTheCoverAway) {
  store(doc(lines_with(100, -1, ""), {{0, 0}}));
  start();
  const double extent = position().extent;
  headless::scroll_at(window(), {300, 200}, 0, -3, false);  // three wheel lines down
  ASSERT_EQ(position().offset, 60);
  key(key_f, "f", PL_MOD_CONTROL);
  EXPECT_EQ(position().offset, 60);
  EXPECT_EQ(scrollbar(), (headless::Vertical_scroll{60 + 40, 400, extent + 40}));
  headless::scroll_at(window(), {300, 200}, 0, 10, false);  // ten lines up: past the top
  EXPECT_EQ(position().offset, -40);
  EXPECT_EQ(scrollbar(), (headless::Vertical_scroll{0, 400, extent + 40}));
  headless::scroll_to(window(), 140);  // the scrollbar moved
  EXPECT_EQ(position().offset, 100);
  headless::scroll_to(window(), 0);
  EXPECT_EQ(position().offset, -40);
  // Closed: no inset, and the view back at the document's top.
  headless::find_bar_request(window(), PL_FIND_CLOSE);
  EXPECT_EQ(position().inset, 0);
  EXPECT_EQ(position().offset, 0);
  EXPECT_EQ(scrollbar(), (headless::Vertical_scroll{0, 400, extent}));
  // Opened and closed further down: the page stays where it is throughout.
  headless::scroll_to(window(), 300);
  key(key_h, "h", PL_MOD_CONTROL);
  EXPECT_EQ(position().inset, headless::Find_bar::replace_height);
  headless::find_bar_request(window(), PL_FIND_CLOSE);
  EXPECT_EQ(position().offset, 300);
}

}  // namespace
}  // namespace penlark::editor::testing
