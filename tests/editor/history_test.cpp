// Undo and redo: the history's grouping and bounds as values, and the editor driven through
// its keys (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) with an injected clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bin/history.h"
#include "tests/editor/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

using namespace std::chrono_literals;
namespace h = history;

// Key codes as headless::key_down takes them, not characters.
constexpr std::uint16_t key_y = 21, key_z = 44;

// ---- The history as values ------------------------------------------------------------------

ui::Selection_map caret_at(ui::Index i) {
  // Each call creates a new id, so two maps for the same index still differ in their key.
  // GroupingRules therefore reuses at1 wherever an entry is to begin at the caret the group left.
  return {{ui::Selection::Id::create(), ui::Selection{{i, Affinity::Upstream}, {i, Affinity::Upstream}, {}}}};
}

TEST(History, GroupingRules) {
  const h::Time t0{};
  const ui::Selection_map at1 = caret_at(1), at2 = caret_at(2), elsewhere = caret_at(7);
  // An open step of inserts: last edit at t0, by command 1, leaving the caret at 1. The entries
  // below carry the selections before and after their own edit.
  const h::Group typing{h::Kind::Insert, t0, 1, at1};
  struct Case {
    const char *what;
    std::optional<h::Group> group;
    h::Entry entry;
    bool joins;
  };
  // Inserts join across commands (1, then 2) if the kind matches, the pause is short and the caret
  // is where the group left it. Line breaks and other edits join by command number instead: 5 and
  // 5 make one step, 5 and 6 make two, even at the same instant.
  const std::vector<Case> cases = {
      {"next character", typing, {h::Kind::Insert, t0 + 300ms, 2, at1, at2}, true},
      {"after a pause", typing, {h::Kind::Insert, t0 + 1500ms, 2, at1, at2}, false},
      {"caret moved meanwhile", typing, {h::Kind::Insert, t0 + 300ms, 2, elsewhere, at2}, false},
      {"delete after inserts", typing, {h::Kind::Delete, t0 + 300ms, 2, at1, at2}, false},
      {"line break", typing, {h::Kind::Line_break, t0 + 300ms, 2, at1, at2}, false},
      {"no open step", std::nullopt, {h::Kind::Insert, t0, 2, at1, at2}, false},
      {"line breaks of one key (two carets)",
       h::Group{h::Kind::Line_break, t0, 5, at1},
       {h::Kind::Line_break, t0, 5, at1, at2},
       true},
      {"line breaks of two keys",
       h::Group{h::Kind::Line_break, t0, 5, at1},
       {h::Kind::Line_break, t0 + 100ms, 6, at1, at2},
       false},
      {"pastes of two commands", h::Group{h::Kind::Other, t0, 5, at1}, {h::Kind::Other, t0, 6, at1, at2}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(h::continues(c.group, c.entry), c.joins) << c.what;
}

TEST(History, KeepsTheNewestStepsUpToTheLimit) {
  h::History hist;
  // The width serves as a serial number, showing which state comes back.
  auto state = [](double n) {
    ui::Root r;
    r.ctx.size = {n, 0};
    return r;
  };
  const std::size_t n = h::step_limit + 5;
  // Every entry has kind Other and its own command number i, so no two join and each record adds a
  // step.
  for (std::size_t i = 0; i < n; ++i)
    hist = h::record(std::move(hist), state(static_cast<double>(i)), {h::Kind::Other, {}, i, {}, {}});
  // States 0 to step_limit + 4 went in, so 0 to 4 fell out and 5 is now the front.
  EXPECT_EQ(hist.undo.size(), h::step_limit);
  EXPECT_EQ(hist.undo.front().ctx.size.width, 5.0);  // the five oldest are gone
  // Undoing everything ends at the oldest kept state; redoing everything at the newest.
  ui::Root current = state(-1);
  while (auto u = h::undo(hist, current)) std::tie(hist, current) = *u;
  EXPECT_EQ(current.ctx.size.width, 5.0);
  while (auto r = h::redo(hist, current)) std::tie(hist, current) = *r;
  // Width -1 was never recorded: record takes the state before an edit, and undo put the current
  // one on the redo side.
  EXPECT_EQ(current.ctx.size.width, -1.0);
  // A full round trip loses no step and does not exceed the limit.
  EXPECT_EQ(hist.undo.size(), h::step_limit);
}

// ---- The editor ------------------------------------------------------------------------------

class Undo_test : public Editor_test {
 protected:
  void start_with_clock() {
    start();
    // The clock can be replaced only after start, which creates the session. From here on time
    // moves through wait alone, and now_ carries over when a test stops and starts again.
    app_->session->startup.editing->clock = [this] { return now_; };
  }
  void wait(std::chrono::milliseconds d) { now_ += d; }
  void ctrl(std::uint16_t code, bool shift = false) {
    // Sends a raw key with modifiers, where press names a selector.
    headless::key_down(
        window(), code, "",
        static_cast<std::uint32_t>(PL_MOD_CONTROL) | (shift ? static_cast<std::uint32_t>(PL_MOD_SHIFT) : 0u));
  }
  void undo() { ctrl(key_z); }
  void redo() { ctrl(key_z, true); }
  std::string text() const { return shown().contents; }

  h::Time now_{};
};

TEST_F(Undo_test, TypingIsOneStepUntilABreak) {
  struct Case {
    const char *what;
    std::function<void()> between;  // between typing "ab" and "cd"
    std::string after_one_undo;
  };
  // The two waits around each action add up to 400 ms, too short to split a step, so the first row
  // loses all four letters at once. The pause row makes it 1600 ms. After the caret move the text
  // is "acdb", and undo takes out just "cd".
  const std::vector<Case> cases = {
      {"nothing", [] {}, ""},
      {"a pause", [this] { wait(1200ms); }, "ab"},
      {"a caret move", [this] { press("moveLeft:"); }, "ab"},
      {"a line break", [this] { press("insertNewline:"); }, "ab\n"},
      {"a delete", [this] { press("deleteBackward:"); }, "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // stop keeps the data directory, so each round must overwrite the text the last one saved.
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
  // There are five steps: "one", the break, "two", " three" after the pause, and the delete. The
  // other five undos find nothing left and must leave the empty document as it is.
  for (int i = 0; i < 10; ++i) {
    undo();
    seen.push_back(text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one\ntwo three", "one\ntwo", "one\n", "one", "", "", "", "", "", ""}));
  EXPECT_EQ(saved(), shown());  // each undo is saved
  EXPECT_EQ(saved()->selections, (std::vector<Persist::Stored_selection>{{0, 0}}));

  // Five redos too many, which must likewise change nothing.
  for (int i = 0; i < 10; ++i) redo();
  EXPECT_EQ(shown(), last);
  EXPECT_EQ(saved(), last);
  // Typing goes on at the restored caret.
  type("e");
  EXPECT_EQ(text(), "one\ntwo three");
}

TEST_F(Undo_test, AMultiCaretEditIsOneStep) {
  // The paragraphs start at 0, 3 and 6, so each has a caret between its two letters.
  store(doc("ab\ncd\nef", {{1, 1}, {4, 4}, {7, 7}}));
  start_with_clock();
  const Persist::Document before = shown();
  type("X");
  EXPECT_EQ(text(), "aXb\ncXd\neXf");
  press("insertNewline:");
  EXPECT_EQ(text(), "aX\nb\ncX\nd\neX\nf");
  // Takes back all three breaks together but not the typed letters, which are a step of their own.
  undo();
  EXPECT_EQ(text(), "aXb\ncXd\neXf");
  undo();
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(saved(), before);
  redo();
  EXPECT_EQ(text(), "aXb\ncXd\neXf");
  EXPECT_EQ(selections().size(), 3u);
}

TEST_F(Undo_test, AKeystrokeOverOverlappingSelectionsIsUndoneInOneStep) {
  // Selections that overlap, touch and coincide, carets among them, one of them reversed.
  const Persist::Document before = doc("abcdef\nghij", {{1, 3}, {2, 5}, {5, 5}, {8, 8}, {9, 7}, {6, 6}, {6, 6}});
  for (const char *key : {"deleteBackward:", "insertNewline:", "insertTab:"}) {
    SCOPED_TRACE(key);
    store(before);
    start_with_clock();
    // The selections must load unmerged, or the comparison after undo would not test their
    // restoring.
    ASSERT_EQ(shown(), before);
    press(key);
    const Persist::Document after = shown();
    // Without a real change, the undo check below would pass even if undo did nothing.
    ASSERT_NE(after.contents, before.contents);
    undo();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(saved(), before);
    redo();
    EXPECT_EQ(shown(), after);
    stop();
  }
}

TEST_F(Undo_test, ANewEditAfterUndoEndsTheRedoChain) {
  start_with_clock();
  type("a");
  wait(2s);
  type("b");
  undo();
  ASSERT_EQ(text(), "a");
  // Replaces the undone "b"; were the redo chain still there, the next two keys could bring "ab"
  // back.
  type("c");
  ctrl(key_y);  // nothing to redo
  redo();
  EXPECT_EQ(text(), "ac");
  // Gives redo something to do again, this time for Ctrl+Y. The clock stands two seconds past "a",
  // so "c" is a separate step.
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
  // The selection over the whole word returns with the text, not just a caret.
  EXPECT_EQ(shown(), doc("hello", {{0, 5}}));
  EXPECT_FALSE(printed("undo"));
  draw();
  ASSERT_TRUE(headless::activate_menu_item("Redo"));
  // Redo brings back the caret after the typed letter as well.
  EXPECT_EQ(shown(), doc("x", {{1, 1}}));
}

}  // namespace
}  // namespace penlark::editor::testing
