// Undo and redo: the history's grouping and bounds as values, and the editor driven through
// its keys (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) with an injected clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bin/history.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

using namespace std::chrono_literals;
namespace h = history;

// Checks how edits are grouped into undo steps, first on plain history values and then through the
// running editor. The value tests hand an open group and a new entry to continues(), and run
// record(), undo() and redo() over numbered states. The editor tests store a document, start the
// editor with a clock they move by hand, send keys, and compare the text after successive undos.
// The clock has to be in place before the first edit, since the time between edits decides whether
// they join. Cases that loop stop the editor at their end so that the next stored document gets a
// fresh start.
constexpr std::uint16_t key_y = 21, key_z = 44, key_v = 47;

// ---- The history as values ------------------------------------------------------------------

ui::Selection_map caret_at(ui::Index i) {
  // Both ends share one index, so this is a bare caret. A new id is created on every call, so
  // tests that need the same selections on both sides of a comparison reuse one map instead of
  // calling twice.
  return {{ui::Selection::Id::create(), ui::Selection{{i, Affinity::Upstream}, {i, Affinity::Upstream}, {}}}};
}

TEST(History, GroupingRules) {
  const h::Time t0{};
  const ui::Selection_map at1 = caret_at(1), at2 = caret_at(2), elsewhere = caret_at(7);
  // An open step that ended at t0 with its caret at 1, made by action 1.
  auto group = [&](h::Kind kind, std::uint64_t action = 1) {
    h::Group g{kind, t0, action, at1};
    return std::optional<h::Group>(g);
  };
  // By default the entry follows 300 ms later, from another action, and begins at the very
  // selections the group left. Such an entry has no reason of time or place to split, so a case
  // shows the effect of what it changes.
  auto entry = [&](h::Kind kind, std::string text = "x", std::chrono::milliseconds after = 300ms,
                   std::uint64_t action = 2) {
    return h::Entry{kind, t0 + after, action, at1, at2, std::move(text), false};
  };
  // The groups and entries below carry what a case cannot express through the two helpers: how the
  // step's text ended, whether it was all white space, whether several carets took part, and where
  // the caret stood before the edit.
  h::Group typed_space{h::Kind::Insert, t0, 1, at1};
  typed_space.ends_in_space = true;
  h::Group deleted_space{h::Kind::Delete_forward, t0, 1, at1};
  deleted_space.all_space = true;
  h::Group at_carets{h::Kind::Insert, t0, 1, at1};
  at_carets.several = true;
  h::Entry moved = entry(h::Kind::Insert);
  moved.before = elsewhere;
  h::Entry several = entry(h::Kind::Insert);
  several.several = true;
  struct Case {
    const char *what;
    std::optional<h::Group> group;
    h::Entry entry;
    bool joins;
  };
  // An equal action number overrides the other rules: line breaks split even 100 ms apart under
  // actions 5 and 6, yet join when both are 5, and a space that would start a word joins too. That
  // is what keeps one key press at many carets in one step. Otherwise kind, pause, caret position
  // and word starts decide.
  const std::vector<Case> cases = {
      {"next character", group(h::Kind::Insert), entry(h::Kind::Insert), true},
      {"a space starts a word", group(h::Kind::Insert), entry(h::Kind::Insert, " "), false},
      {"a space after a space", typed_space, entry(h::Kind::Insert, " "), true},
      {"a letter after a space", typed_space, entry(h::Kind::Insert, "t"), true},
      {"several characters with a space", group(h::Kind::Insert), entry(h::Kind::Insert, "a b"), false},
      {"several characters, no space", group(h::Kind::Insert), entry(h::Kind::Insert, "\u00e9t\u00e9"), true},
      {"a no-break space starts a word", group(h::Kind::Insert), entry(h::Kind::Insert, "\u00a0"), false},
      {"after a pause", group(h::Kind::Insert), entry(h::Kind::Insert, "x", 1500ms), false},
      {"caret moved meanwhile", group(h::Kind::Insert), moved, false},
      {"at several carets", group(h::Kind::Insert), several, false},
      {"after typing at several carets", at_carets, entry(h::Kind::Insert), false},
      {"delete after inserts", group(h::Kind::Insert), entry(h::Kind::Delete_backward, ""), false},
      {"BackSpace after BackSpace, over a space", group(h::Kind::Delete_backward), entry(h::Kind::Delete_backward, ""),
       true},
      {"Delete after BackSpace", group(h::Kind::Delete_backward), entry(h::Kind::Delete_forward, "x"), false},
      {"Delete of a letter", group(h::Kind::Delete_forward), entry(h::Kind::Delete_forward, "x"), true},
      {"Delete of a space after letters", group(h::Kind::Delete_forward), entry(h::Kind::Delete_forward, " "), false},
      {"Delete of a space after spaces", deleted_space, entry(h::Kind::Delete_forward, " "), true},
      {"a selection deleted", group(h::Kind::Delete), entry(h::Kind::Delete, ""), false},
      {"line break", group(h::Kind::Insert), entry(h::Kind::Line_break, ""), false},
      {"line breaks of one key (two carets)", group(h::Kind::Line_break, 5), entry(h::Kind::Line_break, "", 0ms, 5),
       true},
      {"line breaks of two keys", group(h::Kind::Line_break, 5), entry(h::Kind::Line_break, "", 100ms, 6), false},
      {"a space of the same key", group(h::Kind::Insert, 5), entry(h::Kind::Insert, " ", 0ms, 5), true},
      {"pastes of two commands", group(h::Kind::Other, 5), entry(h::Kind::Other, "", 0ms, 6), false},
      {"no open step", std::nullopt, entry(h::Kind::Insert), false},
  };
  for (const Case &c : cases) EXPECT_EQ(h::continues(c.group, c.entry), c.joins) << c.what;
}

// The text is UTF-8, so the last character has to be decoded rather than the last byte looked at:
// "a" with a no-break space ends in the bytes C2 A0, and neither alone is a space.
TEST(History, WhiteSpaceIsUnicodes) {
  EXPECT_TRUE(h::all_space(" \t\u3000\u2028"));
  EXPECT_FALSE(h::has_space("don't\u200b"));  // a zero-width space is no white space
  EXPECT_TRUE(h::ends_with_space("a\u00a0"));
  EXPECT_FALSE(h::starts_with_space("a "));
}

// A state is told apart by its width alone. State i is recorded as the one before edit i, so with
// five edits over the limit the states 0 to 4 are dropped and 5 becomes the oldest.
TEST(History, KeepsTheNewestStepsUpToTheLimit) {
  h::History hist;
  auto state = [](double n) {
    ui::Root r;
    r.ctx.size = {n, 0};
    return r;
  };
  const std::size_t n = h::step_limit + 5;
  for (std::size_t i = 0; i < n; ++i) {
    // Entries sharing an action can join into one step, so every entry here gets its own number
    // and adds one state.
    h::Entry e;
    e.action = i;
    hist = h::record(std::move(hist), state(static_cast<double>(i)), e);
  }
  EXPECT_EQ(hist.undo.size(), h::step_limit);
  EXPECT_EQ(hist.undo.front().ctx.size.width, 5.0);  // the five oldest are gone
  // Undoing everything ends at the oldest kept state; redoing everything at the newest.
  ui::Root current = state(-1);
  while (auto u = h::undo(hist, current)) std::tie(hist, current) = *u;
  // The loop ends when undo() returns nothing. The state reached is the oldest kept, not state 0,
  // because dropped steps cannot be returned to.
  EXPECT_EQ(current.ctx.size.width, 5.0);
  while (auto r = h::redo(hist, current)) std::tie(hist, current) = *r;
  // The state -1 was never recorded; it was the current one when undoing began. It comes back
  // because undo() keeps the state it is handed for redo().
  EXPECT_EQ(current.ctx.size.width, -1.0);
  EXPECT_EQ(hist.undo.size(), h::step_limit);
}

// ---- The editor ------------------------------------------------------------------------------

class Undo_test : public Editor_test {
 protected:
  // The session's clock can be replaced only once start() has run. The clock reads now_ at each
  // call, so wait() ages the open step without any real delay.
  void start_with_clock() {
    start();
    app_->session->startup.editing->clock = [this] { return now_; };
  }
  void wait(std::chrono::milliseconds d) { now_ += d; }
  // No characters are passed, so the commands must be recognised by key code and modifiers alone.
  void ctrl(std::uint16_t code, bool shift = false) {
    headless::key_down(
        window(), code, "",
        static_cast<std::uint32_t>(PL_MOD_CONTROL) | (shift ? static_cast<std::uint32_t>(PL_MOD_SHIFT) : 0u));
  }
  void undo() { ctrl(key_z); }
  void redo() { ctrl(key_z, true); }
  std::string text() const { return shown().contents; }

  // Loop cases do not reset this; only the differences between readings matter.
  h::Time now_{};
};

TEST_F(Undo_test, TypingIsOneStepUntilABreak) {
  struct Case {
    const char *what;
    std::function<void()> between;  // between typing "ab" and "cd"
    std::string after_one_undo;
  };
  // "cd" comes 400 ms after "ab" when nothing happens between, which is short enough to join, so
  // one undo empties the document. The pause case makes it 1600 ms. After the caret move the text
  // is "acdb", and undo takes out just the "cd".
  const std::vector<Case> cases = {
      {"nothing", [] {}, ""},
      {"a pause", [this] { wait(1200ms); }, "ab"},
      {"a caret move", [this] { press("moveLeft:"); }, "ab"},
      {"a line break", [this] { press("insertNewline:"); }, "ab\n"},
      {"a delete", [this] { press("deleteBackward:"); }, "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    store(doc("", {{0, 0}}));
    start_with_clock();
    type("ab");
    wait(200ms);
    c.between();
    wait(200ms);
    type("cd");
    undo();
    EXPECT_EQ(text(), c.after_one_undo);
    stop();
  }
}

// The text falls into "one", " two" and "  three": a space after a letter opens a step, while the
// second space and the letters after it join. Both gaps give the same steps, so 900 ms between
// keys is not yet a pause.
TEST_F(Undo_test, SteadyTypingIsUndoneAWordAtATime) {
  for (const auto gap : {150ms, 900ms}) {
    SCOPED_TRACE(gap.count());
    store(doc("", {{0, 0}}));
    start_with_clock();
    for (const char c : std::string("one two  three")) {
      type(std::string(1, c));
      wait(gap);
    }
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
      undo();
      seen.push_back(text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one two", "one", ""}));
    stop();
  }
}

TEST_F(Undo_test, StepsOfTypingAndDeleting) {
  struct Case {
    const char *what;
    Persist::Document start;
    std::function<void()> keys;  // 300 ms apart
    std::vector<std::string> undone;
  };
  // A string of one character is typed and a longer one is sent as a selector. The list is
  // captured by value because the returned function runs after this call has ended.
  auto keys = [this](std::vector<std::string_view> selectors) {
    return [this, selectors] {
      for (std::string_view s : selectors) {
        if (s.size() == 1)
          type(s);
        else
          press(s);
        wait(300ms);
      }
    };
  };
  // BackSpace goes over the space without a split, so five of them come back at once and the
  // second undo finds nothing. Delete takes "one" as one step, then " t" as another, giving " two"
  // and then "one two". Moving left and right again returns to the same index but still ends the
  // step. Two carets make every key a step of its own, hence "ax\nbx" before "a\nb".
  const std::vector<Case> cases = {
      {"BackSpaces over words are one step",
       doc("one two", {{7, 7}}),
       keys({"deleteBackward:", "deleteBackward:", "deleteBackward:", "deleteBackward:", "deleteBackward:"}),
       {"one two", "one two"}},
      {"Delete breaks where a word starts",
       doc("one two", {{0, 0}}),
       keys({"deleteForward:", "deleteForward:", "deleteForward:", "deleteForward:", "deleteForward:"}),
       {" two", "one two"}},
      {"a caret moved away and back",
       doc("", {{0, 0}}),
       keys({"a", "b", "moveLeft:", "moveRight:", "c", "d"}),
       {"ab", ""}},
      {"typing over a selection", doc("hello", {{0, 5}}), keys({"x", "y"}), {"hello", "hello"}},
      {"typing then deleting", doc("", {{0, 0}}), keys({"a", "b", "deleteBackward:", "c"}), {"a", "ab", ""}},
      {"a paste between typing",
       doc("", {{0, 0}}),
       [this] {
         headless::set_clipboard_text(PL_CLIPBOARD, "cd");
         type("ab");
         wait(300ms);
         ctrl(key_v);
         wait(300ms);
         type("ef");
       },
       {"abcd", "ab", ""}},
      {"typing at two carets", doc("a\nb", {{1, 1}, {3, 3}}), keys({"x", "y"}), {"ax\nbx", "a\nb"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    store(c.start);
    start_with_clock();
    c.keys();
    std::vector<std::string> seen;
    // One undo for each expected text; a repeated last text means that the undo had nothing left
    // to take back.
    for (std::size_t i = 0; i < c.undone.size(); ++i) {
      undo();
      seen.push_back(text());
    }
    EXPECT_EQ(seen, c.undone);
    stop();
  }
}

// Five steps are made: "one", the line break, "two", " three" after the pause, and the BackSpace.
// Ten undos and ten redos therefore run past both ends, where the extra ones must change nothing.
TEST_F(Undo_test, UndoToTheEmptyDocumentAndRedoToTheLastText) {
  start_with_clock();
  type("one");
  press("insertNewline:");
  type("two");
  wait(2s);
  type(" three");
  press("deleteBackward:");
  const Persist::Document last = shown();
  ASSERT_EQ(last.contents, "one\ntwo thre");

  std::vector<std::string> seen;
  for (int i = 0; i < 10; ++i) {
    undo();
    seen.push_back(text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one\ntwo three", "one\ntwo", "one\n", "one", "", "", "", "", "", ""}));
  EXPECT_EQ(saved(), shown());  // each undo is saved
  // The empty document still has one caret, at 0.
  EXPECT_EQ(saved()->selections, (std::vector<Persist::Stored_selection>{{0, 0}}));

  for (int i = 0; i < 10; ++i) redo();
  EXPECT_EQ(shown(), last);
  EXPECT_EQ(saved(), last);
  // Typing goes on at the restored caret.
  type("e");
  EXPECT_EQ(text(), "one\ntwo three");
}

// The clock stands still throughout, so it is the kind of edit and the several carets, not time,
// that separate the X from the line break.
TEST_F(Undo_test, AMultiCaretEditIsOneStep) {
  store(doc("ab\ncd\nef", {{1, 1}, {4, 4}, {7, 7}}));
  start_with_clock();
  const Persist::Document before = shown();
  type("X");
  EXPECT_EQ(text(), "aXb\ncXd\neXf");
  press("insertNewline:");
  EXPECT_EQ(text(), "aX\nb\ncX\nd\neX\nf");
  undo();
  EXPECT_EQ(text(), "aXb\ncXd\neXf");
  undo();
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(saved(), before);
  redo();
  EXPECT_EQ(text(), "aXb\ncXd\neXf");
  EXPECT_EQ(selections().size(), 3u);
}

// One press edits at several selections in turn, and those edits must stay a single step. Undo has
// to bring back duplicates, overlaps and the reversed 9 to 7 exactly as they were, not merged or
// put in order.
TEST_F(Undo_test, AKeystrokeOverOverlappingSelectionsIsUndoneInOneStep) {
  // Selections that overlap, touch and coincide, carets among them, one of them reversed.
  const Persist::Document before = doc("abcdef\nghij", {{1, 3}, {2, 5}, {5, 5}, {8, 8}, {9, 7}, {6, 6}, {6, 6}});
  for (const char *key : {"deleteBackward:", "insertNewline:", "insertTab:"}) {
    SCOPED_TRACE(key);
    store(before);
    start_with_clock();
    // Loading must keep the overlapping selections as given, or the comparison after undo would
    // prove nothing.
    ASSERT_EQ(shown(), before);
    press(key);
    const Persist::Document after = shown();
    // A key that changed no text would let the undo check pass without an undo.
    ASSERT_NE(after.contents, before.contents);
    undo();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(saved(), before);
    redo();
    EXPECT_EQ(shown(), after);
    stop();
  }
}

// Typing "c" after the undo drops the undone "b", so neither redo key brings it back. The "c" is a
// step of its own and can itself be undone and redone.
TEST_F(Undo_test, ANewEditAfterUndoEndsTheRedoChain) {
  start_with_clock();
  type("a");
  wait(2s);
  type("b");
  undo();
  ASSERT_EQ(text(), "a");
  type("c");
  ctrl(key_y);  // nothing to redo
  redo();
  EXPECT_EQ(text(), "ac");
  undo();
  EXPECT_EQ(text(), "a");
  ctrl(key_y);
  EXPECT_EQ(text(), "ac");
}

TEST_F(Undo_test, UndoRestoresTheSelectionsAndTheMenuUndoes) {
  store(doc("hello", {{0, 5}}));
  start_with_clock();
  type("x");
  EXPECT_EQ(text(), "x");
  draw();
  ASSERT_TRUE(headless::activate_menu_item("Undo"));
  EXPECT_EQ(shown(), doc("hello", {{0, 5}}));
  EXPECT_FALSE(printed("undo"));
  draw();
  ASSERT_TRUE(headless::activate_menu_item("Redo"));
  // Redo restores the caret the edit left, after the "x", just as undo restored the selection it
  // replaced.
  EXPECT_EQ(shown(), doc("x", {{1, 1}}));
}

}  // namespace
}  // namespace penlark::editor::testing
