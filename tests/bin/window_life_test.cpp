// The window's life through the headless shell: closing it ends the application after the
// pending save, asking for it again while it is open opens no other, started again it shows the
// document as it was, and it opens with the keyboard in the document.
#include "bin/window_life.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bin/penlark.h"
#include "os/app.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

// Closing the window ends the application, as Linux editors end with their last window: the
// pending save is written before the close returns, and nothing opens a window again.
TEST_F(Editor_test, ClosingTheWindowEndsTheApplicationAfterThePendingSave) {
  start();
  type("abc");
  ASSERT_TRUE(app_->window_open());
  headless::close_window(window());
  EXPECT_TRUE(headless::windows().empty());
  EXPECT_FALSE(app_->window_open());
  EXPECT_TRUE(headless::quit_requested());
  // Written by then, without waiting for the saver.
  EXPECT_EQ(Persist::of_string(read_file(dir_.file())), doc("abc", {{3, 3}}));

  // Asked for the window again while it is ending, the application opens none.
  EXPECT_TRUE(headless::reopen());
  reopen(*app_);
  open_window(*app_);
  EXPECT_TRUE(headless::windows().empty());
}

TEST_F(Editor_test, WhileTheWindowIsOpenAskingForItAgainOpensNoOther) {
  start();
  EXPECT_FALSE(headless::reopen());  // a window is visible: the platform does not ask
  // Asked while its window is open (the platform may think none is visible), the application
  // does nothing.
  reopen(*app_);
  open_window(*app_);
  EXPECT_EQ(headless::windows().size(), 1u);
  EXPECT_FALSE(headless::quit_requested());
}

// Closed and started again, the window shows the document as it was: every edit, with the
// caret; and with no edit since the start, the stored document, its file untouched.
TEST_F(Editor_test, StartedAgainAfterAClosePutsBackTheDocumentAsItWas) {
  struct Round {
    std::vector<std::string> edits;  // text to type, or a selector
    Persist::Document shown;
  };
  store(doc("one\ntwo", {{5, 6}}));
  const std::vector<Round> rounds = {
      {{}, doc("one\ntwo", {{5, 6}})},
      {{"abc", "insertNewline:", "d"}, doc("one\ntabc\ndo", {{10, 10}})},  // typed over the "w"
      {{"deleteBackward:", "deleteBackward:"}, doc("one\ntabco", {{8, 8}})},
      {{}, doc("one\ntabco", {{8, 8}})},
  };
  for (const Round &round : rounds) {
    SCOPED_TRACE(::testing::PrintToString(round.edits));
    start();
    const std::string before = read_file(dir_.file());
    for (const std::string &e : round.edits)
      if (e.back() == ':')
        press(e);
      else
        type(e);
    headless::close_window(window());
    ASSERT_TRUE(headless::quit_requested());
    if (round.edits.empty()) {
      EXPECT_EQ(read_file(dir_.file()), before);
    }
    stop();
    start();
    EXPECT_EQ(shown(), round.shown);
    stop();
  }
}

TEST_F(Editor_test, AWindowOpensWithTheKeyboardInTheDocument) {
  start();
  EXPECT_EQ(root().ctx.focus, ui::id(root().view));
  type("x");  // no click first
  EXPECT_EQ(saved(), doc("x", {{1, 1}}));
  // Typing keeps the same text input connection: it is made only when the focus moves.
  pl_text_field *field = headless::text_field(window());
  type("yz");
  press("moveLeft:");
  headless::click_at(window(), point_of(1));
  EXPECT_EQ(headless::text_field(window()), field);
}

}  // namespace
}  // namespace penlark::editor::testing
