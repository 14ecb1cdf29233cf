// Start-up through the headless shell: the first start, a restart, the stored document and its
// selections loaded, the keyboard-access line, and a stored file that cannot be read.
#include "bin/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/app.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

// With nothing stored, the document logged at start is empty contents with one selection whose
// anchor and extent are both 0, which makes it a caret. The restart test below also gets a
// selections line ahead of the document line.
TEST_F(Editor_test, FirstStartShowsOneEmptyParagraphWithTheCaretAndWritesNoFile) {
  start();
  EXPECT_EQ(diag_lines(), (std::vector<std::string>{R"((doc ((contents "") (selections (((anchor 0) (extent 0)))))))",
                                                    "(keyboard_enabled false)"}));
  EXPECT_EQ(paragraphs(), (std::vector<std::string>{""}));
  // Fatal, because the next check indexes element 0 and an empty list has none.
  ASSERT_EQ(selections().size(), 1u);
  EXPECT_EQ(selections()[0],
            (ui::Selection{{0, Affinity::Upstream}, {0, Affinity::Upstream}, ui::inset::From_left{0}}));
  EXPECT_FALSE(file_exists(dir_.file()));
  // One window of 600 x 400 with the whole tree in one layer, and the text input ready.
  EXPECT_EQ(headless::windows().size(), 1u);
  EXPECT_EQ(root().ctx.size, (Size{600, 400}));
  EXPECT_EQ(draw().layers.size(), 1u);
  EXPECT_TRUE(headless::text_input_active(window()));
}

TEST_F(Editor_test, TheKeyboardAccessLineFollowsThePlatform) {
  for (bool on : {false, true}) {
    stop();
    clear_diag();
    headless::set_full_keyboard_access(on);
    start();
    // Only the last line is compared, so whatever the start logs before it does not matter.
    EXPECT_EQ(diag_lines().back(), on ? "(keyboard_enabled true)" : "(keyboard_enabled false)");
  }
}

TEST_F(Editor_test, ARestartLoadsTheSavedDocumentAndSelection) {
  start();
  type("hello");
  press("insertNewline:");
  type("world");
  // Offsets count the line break too: 5 for "hello", 1 for the break and 5 for "world" put the
  // caret at 11.
  ASSERT_EQ(saved(), doc("hello\nworld", {{11, 11}}));

  stop();
  // The next check compares the whole log, so lines left from the first start would fail it.
  clear_diag();
  start();
  EXPECT_EQ(diag_lines(), (std::vector<std::string>{
                              "(selections (((anchor 11) (extent 11))))",
                              R"((doc ((contents "hello\nworld") (selections (((anchor 11) (extent 11)))))))",
                              "(keyboard_enabled false)",
                          }));
  EXPECT_EQ(paragraphs(), (std::vector<std::string>{"hello", "world"}));
  EXPECT_EQ(
      selections(),
      (std::vector<ui::Selection>{{{11, Affinity::Upstream}, {11, Affinity::Upstream}, ui::inset::From_left{0}}}));
  // The restarted editor goes on where it was.
  type("!");
  EXPECT_EQ(saved(), doc("hello\nworld!", {{12, 12}}));
}

TEST_F(Editor_test, StoredParagraphsAndSelectionsLoadAsTheyWereStored) {
  struct Case {
    std::string contents;
    std::vector<std::string> paragraphs;
  };
  // Each line break starts another paragraph, even with nothing after it: "a\n" has one break and
  // loads as two paragraphs, the last one empty.
  const std::vector<Case> cases = {
      {"a\n\nb", {"a", "", "b"}},
      {"a\n", {"a", ""}},
      {"", {""}},
      {"\n", {"", ""}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.contents);
    stop();
    store(doc(c.contents, {}));
    start();
    EXPECT_EQ(paragraphs(), c.paragraphs);
    EXPECT_TRUE(selections().empty());  // no caret is invented
    EXPECT_EQ(shown(), doc(c.contents, {}));
  }
  // A selection keeps its direction.
  stop();
  // The anchor lies after the extent, so a load that put the two in order would give 2 and 5 and
  // fail.
  store(doc("abcdefg", {{5, 2}}));
  start();
  EXPECT_EQ(selections(),
            (std::vector<ui::Selection>{{{5, Affinity::Upstream}, {2, Affinity::Upstream}, ui::inset::From_left{0}}}));
  EXPECT_EQ(shown(), doc("abcdefg", {{5, 2}}));
}

TEST_F(Editor_test, StoredSelectionsOutsideTheTextAreMovedIntoItAtLoad) {
  struct Case {
    std::string contents;
    Pair stored;
    Pair loaded;
    std::string after_typing_x;
  };
  // Offsets are UTF-8 bytes, and each end is moved by itself. "aé" is 3 bytes with "é" at 1 and 2,
  // so 2 falls inside it and goes back to 1, while 99 becomes 3. In the last case 7 becomes 5, the
  // length, and 1 stays; typing then replaces bytes 1 to 5 and leaves "ax".
  const std::vector<Case> cases = {
      {"a\xC3\xA9", {2, 2}, {1, 1}, "ax\xC3\xA9"},        // inside "é": to its start
      {"a\xC3\xA9", {99, 99}, {3, 3}, "a\xC3\xA9x"},      // past the end
      {"a\xC3\xA9", {-4, -4}, {0, 0}, "xa\xC3\xA9"},      // before the start
      {"\xE6\x97\xA5", {2, 1}, {0, 0}, "x\xE6\x97\xA5"},  // both ends inside "日"
      {"ab\ncd", {7, 1}, {5, 1}, "ax"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.contents + " " + ::testing::PrintToString(c.stored));
    stop();
    store(doc(c.contents, {c.stored}));
    start();
    EXPECT_EQ(shown(), doc(c.contents, {c.loaded}));
    type("x");
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->contents, c.after_typing_x);
    // An insertion between the bytes of "é" would leave both halves invalid.
    EXPECT_TRUE(valid_utf8(saved()->contents));
  }
}

TEST_F(Editor_test, AnUnreadableStoredFileStopsStartUpAndIsLeftAlone) {
  const std::string whole = Persist::to_string(doc("hello", {{1, 1}}));
  // Each entry is a valid file cut short: to nothing, by its last byte, and to its first three
  // bytes.
  const std::vector<std::string> damaged = {"", whole.substr(0, whole.size() - 1), whole.substr(0, 3)};
  for (const auto &bytes : damaged) {
    write_file(dir_.file(), bytes);
    try {
      // Called directly so that the error can be caught here. If nothing is thrown, the failure is
      // recorded and the checks below still run.
      start_up(os::App::application_support_directory());
      ADD_FAILURE() << "start-up accepted a damaged file of " << bytes.size() << " bytes";
    } catch (const Error &e) {
      EXPECT_EQ(e.message(), "incomplete frame");
    }
    // Compared byte for byte, since a start that wrote an empty document over the file would lose
    // what is left of the text.
    EXPECT_EQ(read_file(dir_.file()), bytes);
    EXPECT_TRUE(headless::windows().empty());
  }
}

}  // namespace
}  // namespace penlark::editor::testing
