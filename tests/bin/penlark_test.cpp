// The application's life through the headless shell: first start, restart, menus, closing and
// reopening the window, start-up failures and the end of the process.
#include "os/app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bin/penlark.h"
#include "bin/window_life.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

// ---- Starting ------------------------------------------------------------------------------------

TEST_F(Editor_test, FirstStartShowsOneEmptyParagraphWithTheCaretAndWritesNoFile) {
  start();
  EXPECT_EQ(diag_lines(), (std::vector<std::string>{R"((doc ((contents "") (selections (((anchor 0) (extent 0)))))))",
                                                    "(keyboard_enabled false)"}));
  EXPECT_EQ(paragraphs(), (std::vector<std::string>{""}));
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
    EXPECT_EQ(diag_lines().back(), on ? "(keyboard_enabled true)" : "(keyboard_enabled false)");
  }
}

TEST_F(Editor_test, ARestartLoadsTheSavedDocumentAndSelection) {
  start();
  type("hello");
  press("insertNewline:");
  type("world");
  ASSERT_EQ(saved(), doc("hello\nworld", {{11, 11}}));

  stop();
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
    EXPECT_TRUE(valid_utf8(saved()->contents));
  }
}

TEST_F(Editor_test, AnUnreadableStoredFileStopsStartUpAndIsLeftAlone) {
  const std::string whole = Persist::to_string(doc("hello", {{1, 1}}));
  const std::vector<std::string> damaged = {"", whole.substr(0, whole.size() - 1), whole.substr(0, 3)};
  for (const auto &bytes : damaged) {
    write_file(dir_.file(), bytes);
    try {
      start_up(os::App::application_support_directory());
      ADD_FAILURE() << "start-up accepted a damaged file of " << bytes.size() << " bytes";
    } catch (const Error &e) {
      EXPECT_EQ(e.message(), "incomplete frame");
    }
    EXPECT_EQ(read_file(dir_.file()), bytes);
    EXPECT_TRUE(headless::windows().empty());
  }
}

// ---- Menus ---------------------------------------------------------------------------------------

struct Item {
  std::string title;  // "-" for a separator
  std::string key;
  bool has_action;
};

std::vector<Item> items_of(const headless::Menu_node &menu) {
  std::vector<Item> out;
  for (const auto &e : menu.entries) {
    if (e.separator)
      out.push_back({"-", "", false});
    else
      out.push_back({e.title, e.key, e.has_callback});
  }
  return out;
}

bool operator==(const Item &a, const Item &b) {
  return a.title == b.title && a.key == b.key && a.has_action == b.has_action;
}
void PrintTo(const Item &i, std::ostream *os) { *os << "{" << i.title << ", " << i.key << ", " << i.has_action << "}"; }

TEST_F(Editor_test, TheMenuBarHasEveryItemWithItsTitleAndKey) {
  start();
  const auto &record = headless::app_record();
  const headless::Menu_node bar = headless::menu_tree(record.main_menu);
  EXPECT_FALSE(bar.title.has_value());
  ASSERT_EQ(bar.entries.size(), 4u);
  for (const auto &carrier : bar.entries) {
    EXPECT_TRUE(carrier.blank);
    ASSERT_NE(carrier.submenu, nullptr);
  }

  const auto &app_menu = *bar.entries[0].submenu;
  EXPECT_FALSE(app_menu.title.has_value());
  EXPECT_EQ(items_of(app_menu), (std::vector<Item>{
                                    {"About Penlark...", "", true},
                                    {"Automatic updates disabled", "", false},  // no update framework here
                                    {"-", "", false},
                                    {"Services", "", false},
                                    {"-", "", false},
                                    {"Hide Penlark", "", true},  // Ctrl+H is Replace's
                                    {"Hide Others", "", true},
                                    {"Show All", "", true},
                                    {"-", "", false},
                                    {"Quit", "q", true},
                                }));
  // The Services item carries the menu registered as the services menu.
  ASSERT_NE(app_menu.entries[3].submenu, nullptr);
  ASSERT_NE(record.services_menu, nullptr);
  EXPECT_FALSE(headless::menu_tree(record.services_menu).title.has_value());
  EXPECT_TRUE(app_menu.entries[3].submenu->entries.empty());

  EXPECT_EQ(bar.entries[1].submenu->title, "Edit");
  EXPECT_EQ(items_of(*bar.entries[1].submenu), (std::vector<Item>{{"Undo", "z", true},
                                                                  {"Redo", "Z", true},
                                                                  {"-", "", false},
                                                                  {"Cut", "x", true},
                                                                  {"Copy", "c", true},
                                                                  {"Paste", "v", true},
                                                                  {"-", "", false},
                                                                  {"Select All", "a", true},
                                                                  {"-", "", false},
                                                                  {"Find…", "f", true},
                                                                  {"Find Next", "g", true},
                                                                  {"Find Previous", "G", true},
                                                                  {"Replace…", "h", true},
                                                                  {"Go to Line…", "i", true},
                                                                  {"-", "", false},
                                                                  {"Zoom In", "+", true},
                                                                  {"Zoom Out", "-", true},
                                                                  {"Reset Zoom", "0", true},
                                                                  {"-", "", false},
                                                                  {"Check Spelling", "", true},
                                                                  {"Language", "", false}}));

  EXPECT_EQ(bar.entries[2].submenu->title, "Window");
  EXPECT_TRUE(bar.entries[2].submenu->entries.empty());
  ASSERT_NE(record.windows_menu, nullptr);
  EXPECT_EQ(headless::menu_tree(record.windows_menu).title, "Window");

  EXPECT_EQ(bar.entries[3].submenu->title, "Help");
  EXPECT_TRUE(bar.entries[3].submenu->entries.empty());
  ASSERT_NE(record.help_menu, nullptr);
  EXPECT_EQ(headless::menu_tree(record.help_menu).title, "Help");
}

TEST_F(Editor_test, ApplicationMenuItemsReachThePlatform) {
  start();
  using Count = int headless::App_record::*;
  const std::vector<std::pair<std::string, Count>> cases = {
      {"About Penlark...", &headless::App_record::show_about},
      {"Hide Penlark", &headless::App_record::hide},
      {"Hide Others", &headless::App_record::hide_others},
      {"Show All", &headless::App_record::unhide_others},
      {"Quit", &headless::App_record::quit},
  };
  for (const auto &[title, count] : cases) {
    const int before = headless::app_record().*count;
    ASSERT_TRUE(headless::activate_menu_item(title)) << title;
    EXPECT_EQ(headless::app_record().*count, before + 1) << title;
  }
  EXPECT_TRUE(headless::quit_requested());
}

// A platform that cannot hide other applications gets the two items inert, titles unchanged.
TEST_F(Editor_test, HideOthersAndShowAllAreInertWhereThePlatformCannotHonourThem) {
  headless::set_can_hide_others(false);
  start();
  const headless::Menu_node bar = headless::menu_tree(headless::app_record().main_menu);
  const std::vector<Item> items = items_of(*bar.entries[0].submenu);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[5], (Item{"Hide Penlark", "", true}));
  EXPECT_EQ(items[6], (Item{"Hide Others", "", false}));
  EXPECT_EQ(items[7], (Item{"Show All", "", false}));
}

// ---- The window's life ---------------------------------------------------------------------------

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

// ---- The end of the process ----------------------------------------------------------------------

TEST_F(Editor_test, TheProcessExitsWithStatusZeroWhenTheEventLoopEnds) {
  auto result = run_in_child([] {
    Diag_capture to_stdout([](std::string_view line) { std::printf("%.*s\n", int(line.size()), line.data()); });
    run([] { return start_up(os::App::application_support_directory()); });
  });
  EXPECT_EQ(result.status, 0);
  // The document is read once the application is set up, before launching finishes.
  const std::size_t doc = result.output.find("(doc ");
  const std::size_t launched = result.output.find("(keyboard_enabled false)");
  EXPECT_NE(doc, std::string::npos) << result.output;
  EXPECT_NE(launched, std::string::npos) << result.output;
  EXPECT_LT(doc, launched) << result.output;
}

TEST_F(Editor_test, AFailedSaveEndsTheProcessWithStatusTwoAfterTheReport) {
  const std::string moved = dir_.path() + ".moved";
  auto result = run_in_child([&] {
    start();
    type("a");
    finish_saving();
    // The data directory goes away and a plain file takes its place: no save can succeed.
    std::filesystem::rename(dir_.path(), moved);
    write_file(dir_.path(), "not a directory");
    type("b");
    finish_saving();
    std::printf("still running\n");
  });
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("Uncaught exception in text field replace handler:"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("still running"), std::string::npos);
  // The last save that succeeded is intact.
  EXPECT_EQ(Persist::of_string(read_file(moved + "/v1.data")), doc("a", {{1, 1}}));

  std::filesystem::remove(dir_.path());
  std::filesystem::rename(moved, dir_.path());
}

}  // namespace
}  // namespace penlark::editor::testing
