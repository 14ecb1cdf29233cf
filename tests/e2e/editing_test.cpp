// The real editor under Xvfb: typing, key commands, mouse selection, wheel scrolling, quitting
// and starting again, non-ASCII text, Undo and Redo, each checked in "v1.data" as the program saved it
// (and with the Cap'n Proto tool as an independent reader and writer of the file).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

Document doc(std::string contents, std::int64_t caret) { return Document{std::move(contents), {{caret, caret}}}; }

std::string describe(const std::optional<Document> &d) {
  return d ? Persist::to_sexp(*d).to_string() : std::string("(no document)");
}

// Waits until the store holds `expected`; reports what it held otherwise.
::testing::AssertionResult stored_becomes(const std::string &path, const Document &expected,
                                          Millis timeout = Millis(8000)) {
  auto last = wait_for_document(
      path, [&](const Document &d) { return d == expected; }, timeout);
  if (last && *last == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << describe(expected) << "\n  stored   " << describe(last)
                                       << "\n  (" << read_stored(path).problem << ")";
}

using Editor_e2e = E2e_test;

TEST_F(Editor_e2e, TypingSavesTextAndCaretAndBackspaceRemovesOneCharacter) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->output().find(doc_line(Persist::default_document())), std::string::npos) << p->output();
  EXPECT_TRUE(p->wait_for_output("(keyboard_enabled ", Millis(5000))) << p->output();
  EXPECT_FALSE(std::filesystem::exists(store())) << "the first start wrote the document before any edit";

  ASSERT_TRUE(type_text("hello"));
  ASSERT_TRUE(keys("Return"));
  ASSERT_TRUE(type_text("world"));
  ASSERT_TRUE(stored_becomes(store(), doc("hello\nworld", 11)));

  ASSERT_TRUE(keys("BackSpace"));
  ASSERT_TRUE(stored_becomes(store(), doc("hello\nworl", 10)));

  // The file is valid for the reference tool too, not only for our own decoder.
  if (have_capnp_tool()) {
    const std::string decoded = capnp_decode(store());
    EXPECT_NE(decoded.find("contents = \"hello\\nworl\""), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("selections = [(anchor = 10, extent = 10)]"), std::string::npos) << decoded;
  }
}

// Selection changes alone are not saved (the store is written by edits only), so each case
// moves or extends the selection and then edits: the stored text and caret show where the
// selection was.
struct Key_case {
  const char *name;
  const char *keys;   // xdotool key names, pressed on "hello\nworld" with the caret at its end
  const char *typed;  // typed afterwards ("" for none)
  const char *contents;
  std::int64_t caret;
};

const Key_case key_cases[] = {
    {"Left twice", "Left Left", "X", "hello\nworXld", 10},
    {"Ctrl+Home", "ctrl+Home", "X", "Xhello\nworld", 1},
    {"Ctrl+Home then Ctrl+End", "ctrl+Home ctrl+End", "X", "hello\nworldX", 12},
    {"Up from the end of the longer line lands at the end of the shorter", "Up", "X", "helloX\nworld", 6},
    {"Down from the start", "ctrl+Home Down", "X", "hello\nXworld", 7},
    {"Right twice from the start", "ctrl+Home Right Right", "X", "heXllo\nworld", 3},
    {"Shift+Left three times, typing replaces", "shift+Left shift+Left shift+Left", "X", "hello\nwoX", 9},
    {"Shift+Up across the break", "Left Left Left Left Left shift+Up", "X", "Xworld", 1},
    {"Ctrl+Shift+End selects to the end", "ctrl+Home ctrl+shift+End", "X", "X", 1},
    // Line-boundary moves are not acted upon: like every unchanged move they collapse the
    // selection to its caret.
    {"Home goes from the caret to the line's start", "shift+Left shift+Left shift+Left Home", "X", "hello\nXworld", 7},
    {"End goes from the caret to the line's end", "ctrl+Home shift+Right shift+Right End", "X", "helloX\nworld", 6},
    {"Ctrl+Left goes to the word's start", "ctrl+Left", "X", "hello\nXworld", 7},
    {"Ctrl+BackSpace deletes the word before", "ctrl+BackSpace", "", "hello\n", 6},
    {"Tab inserts a tab", "ctrl+Home Tab", "", "\thello\nworld", 1},
    {"Shift+Right twice, BackSpace deletes the selection", "ctrl+Home shift+Right shift+Right BackSpace", "",
     "llo\nworld", 0},
    {"Delete removes the next character", "ctrl+Home Delete", "", "ello\nworld", 0},
    {"BackSpace at a paragraph start joins", "Left Left Left Left Left BackSpace", "", "helloworld", 5},
    {"Delete at a paragraph end joins", "Up Delete", "", "helloworld", 5},
    {"Return inside a paragraph splits it", "Left Left Return", "", "hello\nwor\nld", 10},
};

TEST_F(Editor_e2e, ArrowsShiftArrowsAndDeletionsChangeWhatIsStored) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  for (const Key_case &c : key_cases) {
    SCOPED_TRACE(c.name);
    // Ctrl+A then typing replaces the whole document.
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type_text("hello\nworld"));
    ASSERT_TRUE(stored_becomes(store(), doc("hello\nworld", 11)));
    ASSERT_TRUE(keys(c.keys));
    if (*c.typed) {
      ASSERT_TRUE(type_text(c.typed));
    }
    EXPECT_TRUE(stored_becomes(store(), doc(c.contents, c.caret)));
  }
  ASSERT_TRUE(keys("ctrl+a"));
  ASSERT_TRUE(type_text("replaced"));
  EXPECT_TRUE(stored_becomes(store(), doc("replaced", 8)));
}

TEST_F(Editor_e2e, MouseDragSelectsAWord) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("hello world"));
  ASSERT_TRUE(stored_becomes(store(), doc("hello world", 11)));

  // Where the words are: dark pixels on the first line (paragraph 0 starts 30 points from the
  // top of the content area; one line is 20 points).
  std::optional<Image> before;
  int top = -1;
  std::vector<std::pair<int, int>> words;
  ASSERT_TRUE(poll_until(
      [&] {
        before = shot(*p, "before-drag");
        if (!before) return false;
        top = content_top(*before);
        if (top < 0) return false;
        words = words_on_line(*before, top + 25, top + 55, 5);
        return words.size() == 2;
      },
      Millis(8000), Millis(100)))
      << "found " << words.size() << " words";
  const int line_y = top + 40;
  const auto [w0, w1] = words[1];
  ASSERT_GT(w0, words[0].second);

  // Press just left of "world", drag past its end, release.
  const std::string window = p->window();
  auto move = [&](int x) {
    return xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(line_y));
  };
  ASSERT_TRUE(move(w0 - 1));
  sleep_for(Millis(100));
  ASSERT_TRUE(xdotool("mousedown 1"));
  for (int x = w0 + 4; x <= w1 + 3; x += 8) {
    sleep_for(Millis(40));
    ASSERT_TRUE(move(x));
  }
  sleep_for(Millis(40));
  ASSERT_TRUE(move(w1 + 3));
  sleep_for(Millis(100));
  ASSERT_TRUE(xdotool("mouseup 1"));

  // The highlight covers the word and stops short of "hello".
  Box fill;
  ASSERT_TRUE(poll_until(
      [&] {
        auto img = shot(*p, "after-drag");
        if (!img) return false;
        fill = bounding_box(*img, top, top + 400, [](Rgb c) { return near(c, {204, 239, 255}, 6); });
        return !fill.empty() && fill.width > 10;
      },
      Millis(8000), Millis(100)))
      << "no selection highlight after the drag";
  EXPECT_LE(fill.x, w0 + 1);
  EXPECT_GE(fill.right(), w1 - 1);
  EXPECT_GT(fill.x, words[0].second);

  // Typing replaces exactly the selected word: the stored selection covered [6, 11).
  ASSERT_TRUE(type_text("X"));
  EXPECT_TRUE(stored_becomes(store(), doc("hello X", 7)));
}

TEST_F(Editor_e2e, WheelScrollsALongDocumentAndStopsAtBothEnds) {
  std::string contents;
  for (int i = 0; i < 60; ++i) {
    if (i) contents += '\n';
    contents += "Paragraph " + std::to_string(i) + " of a document far longer than the window.";
  }
  const Document seeded{contents, {{0, 0}}};
  // Written by the reference tool where it is installed: the program reads what it did not write.
  if (have_capnp_tool()) {
    ASSERT_TRUE(capnp_encode(seeded, store()));
  } else {
    write_file(store(), Persist::to_string(seeded));
  }

  Program *p = start();
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->output().find(doc_line(seeded)), std::string::npos) << p->output();

  auto at_top = settled_shot(p->window());
  ASSERT_TRUE(at_top);
  at_top->save_ppm(scratch("scroll-0.ppm"));
  const int top = content_top(*at_top);
  ASSERT_GE(top, 0);
  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " 300 " + std::to_string(top + 200)));

  // Up at the top: nothing moves.
  ASSERT_TRUE(xdotool("click --repeat 2 --delay 60 4"));
  auto still = settled_shot(p->window());
  ASSERT_TRUE(still);
  EXPECT_TRUE(same_page(*still, *at_top)) << "scrolling up at the top moved the content";

  // Three notches down: the content moves up, unchanged.
  ASSERT_TRUE(xdotool("click --repeat 3 --delay 60 5"));
  std::optional<Image> down;
  ASSERT_TRUE(poll_until(
      [&] {
        down = settled_shot(p->window());
        return down && !same_page(*down, *at_top);
      },
      Millis(8000), Millis(100)))
      << "the wheel did not move the content";
  down->save_ppm(scratch("scroll-1.ppm"));
  int shift = 0;
  double best = 0;
  for (int s = 1; s < 300; ++s) {
    double m = rows_matching_shift(*at_top, *down, top, s);
    if (m > best) best = m, shift = s;
  }
  EXPECT_GT(shift, 0);
  EXPECT_GE(best, 0.98) << "content moved by " << shift << " rows but changed on the way";
  RecordProperty("scroll_pixels_for_three_notches", shift);

  // Back up three notches: the first picture again.
  ASSERT_TRUE(xdotool("click --repeat 3 --delay 60 4"));
  std::optional<Image> back;
  EXPECT_TRUE(poll_until(
      [&] {
        back = settled_shot(p->window());
        return back && same_page(*back, *at_top);
      },
      Millis(8000), Millis(100)))
      << "scrolling back up did not restore the first picture";

  // Far down: the last paragraph ends 30 points above the bottom and further notches do nothing.
  ASSERT_TRUE(xdotool("click --repeat 150 --delay 5 5"));
  std::optional<Image> bottom;
  Box text;
  ASSERT_TRUE(poll_until(
      [&] {
        bottom = settled_shot(p->window());
        if (!bottom) return false;
        text = bounding_box(*bottom, top, top + 400, [](Rgb c) { return c.r + c.g + c.b < 3 * 140; });
        return !text.empty() && text.bottom() - top < 380;
      },
      Millis(10000), Millis(200)));
  bottom->save_ppm(scratch("scroll-end.ppm"));
  EXPECT_GE(text.bottom() - top, 340);
  EXPECT_LE(text.bottom() - top, 372);
  ASSERT_TRUE(xdotool("click --repeat 3 --delay 60 5"));
  auto after_end = settled_shot(p->window());
  ASSERT_TRUE(after_end);
  EXPECT_TRUE(same_page(*after_end, *bottom)) << "scrolling past the end moved the content";

  // Scrolling is not an edit: the file is as seeded.
  auto stored = read_stored(store());
  ASSERT_TRUE(stored.document) << stored.problem;
  EXPECT_EQ(*stored.document, seeded);
}

TEST_F(Editor_e2e, QuitThenStartAgainRestoresTextAndCaret) {
  Program *first = start();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(type_text("first line\nsecond"));
  ASSERT_TRUE(keys("Left Left"));
  ASSERT_TRUE(type_text("X"));
  const Document expected = doc("first line\nsecoXnd", 16);
  ASSERT_TRUE(stored_becomes(store(), expected));

  ASSERT_TRUE(keys("ctrl+q"));
  auto status = first->wait_exit(Millis(15000));
  ASSERT_TRUE(status) << "still running after Ctrl+Q";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;

  Program *second = start();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->output().find(doc_line(expected)), std::string::npos) << second->output();
  // The caret is where it was: typing continues there.
  ASSERT_TRUE(type_text("Y"));
  EXPECT_TRUE(stored_becomes(store(), doc("first line\nsecoXYnd", 17)));
  ASSERT_TRUE(keys("ctrl+q"));
  status = second->wait_exit(Millis(15000));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

// Closing the window ends the program, as other Linux editors end with their window: status 0
// once the last edit is on disk; started again, it goes on where it was.
TEST_F(Editor_e2e, ClosingTheWindowEndsTheProgramAndStartingAgainRestoresTextAndCaret) {
  Program *first = start();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(type_text("first line\nsecond"));
  ASSERT_TRUE(keys("Left Left"));
  ASSERT_TRUE(type_text("X"));
  const Document expected = doc("first line\nsecoXnd", 16);

  ASSERT_TRUE(close_window(first->window()));
  auto status = first->wait_exit(Millis(15000));
  ASSERT_TRUE(status) << "still running after its window closed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  const Stored stored = read_stored(store());
  ASSERT_TRUE(stored.document) << stored.problem;
  EXPECT_EQ(*stored.document, expected) << "the last edit was not saved before the program ended";

  Program *second = start();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->output().find(doc_line(expected)), std::string::npos) << second->output();
  ASSERT_TRUE(type_text("Y"));
  EXPECT_TRUE(stored_becomes(store(), doc("first line\nsecoXYnd", 17)));
}

TEST_F(Editor_e2e, ASecondStartOnTheSameDirectoryExitsAndLeavesTheFileAlone) {
  Program *first = start();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(type_text("one"));
  ASSERT_TRUE(stored_becomes(store(), doc("one", 3)));
  const auto bytes = read_file(store());

  Program *second = start({}, false);
  auto status = second->wait_exit(Millis(20000));
  ASSERT_TRUE(status) << "the second program is still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "wait status " << *status;
  EXPECT_EQ(second->output().find("(doc"), std::string::npos) << "it opened the document: " << second->output();
  EXPECT_FALSE(second->errors().empty()) << "no line says why it stopped";
  EXPECT_EQ(read_file(store()), bytes);

  // The first one is unaffected.
  ASSERT_TRUE(type_text("two"));
  EXPECT_TRUE(stored_becomes(store(), doc("onetwo", 6)));
}

// A document that does not decode stops the program before any window, with status 1 and a
// line naming the file; the file is left as it is.
TEST_F(Editor_e2e, ADamagedDocumentStopsTheProgramBeforeAnyWindowAndIsLeftAlone) {
  std::filesystem::create_directories(data_home());
  const std::string damaged = std::string("\x00\x00\x00\x00\x40\x00\x00\x00", 8) + "not a message";
  write_file(store(), damaged);
  Program *program = start({}, false);
  auto status = program->wait_exit(Millis(20000));
  ASSERT_TRUE(status) << "the program is still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  EXPECT_NE(program->errors().find("penlark: cannot open " + store()), std::string::npos) << program->errors();
  EXPECT_EQ(program->output().find("(doc"), std::string::npos) << program->output();
  EXPECT_EQ(shell("xdotool search --onlyvisible --name Penlark").out, "");
  EXPECT_EQ(read_file(store()), damaged);
}

// The data directory removed under a running editor: its next save takes the re-created
// directory again, so a second start is still refused and leaves the file alone.
TEST_F(Editor_e2e, ARemovedDataDirectoryIsTakenAgainByTheNextSave) {
  Program *first = start();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(type_text("one"));
  ASSERT_TRUE(stored_becomes(store(), doc("one", 3)));
  std::filesystem::remove_all(data_home());
  ASSERT_TRUE(type_text("two"));
  ASSERT_TRUE(stored_becomes(store(), doc("onetwo", 6)));
  const auto bytes = read_file(store());

  Program *second = start({}, false);
  auto status = second->wait_exit(Millis(20000));
  ASSERT_TRUE(status) << "the second program is still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "wait status " << *status;
  EXPECT_NE(second->errors().find("another Penlark"), std::string::npos) << second->errors();
  EXPECT_EQ(read_file(store()), bytes);
  EXPECT_TRUE(first->running());
}

// Relative base directories are invalid and ignored: the document is in $HOME/.local/share
// wherever the program was started from, and nothing appears in the current directory.
TEST_F(Editor_e2e, RelativeXdgDirectoriesAreIgnored) {
  namespace fs = std::filesystem;
  const std::string home = scratch("home"), elsewhere = scratch("elsewhere");
  fs::create_directories(home);
  fs::create_directories(elsewhere);
  const fs::path previous = fs::current_path();
  fs::current_path(elsewhere);  // the program starts here
  Program_options options;
  options.environment = {"HOME=" + home, "XDG_DATA_HOME=data", "XDG_CACHE_HOME=cache", "XDG_CONFIG_HOME=config"};
  Program *program = start(options);
  fs::current_path(previous);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(type_text("x"));
  EXPECT_TRUE(stored_becomes(home + "/.local/share/v1.data", doc("x", 1)));
  EXPECT_TRUE(fs::is_empty(elsewhere)) << fs::directory_iterator(elsewhere)->path();
}

TEST_F(Editor_e2e, NonAsciiTextIsStoredAsUtf8AndEditedByWholeCharacters) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  // Characters outside the keyboard map: xdotool maps a spare key to each, slowly enough for the
  // program to read the key before the map changes again.
  const std::string text = "é ü ß – 日本 €";
  ASSERT_TRUE(type_text(text, 250));
  const auto n = static_cast<std::int64_t>(text.size());
  ASSERT_TRUE(stored_becomes(store(), doc(text, n)));
  auto bytes = read_file(store());
  ASSERT_TRUE(bytes);
  auto stored = decode_stored(*bytes);
  ASSERT_TRUE(stored.document);
  EXPECT_TRUE(valid_utf8(stored.document->contents));

  // BackSpace removes the whole "€" (three bytes); Left steps over the whole "本".
  ASSERT_TRUE(keys("BackSpace"));
  ASSERT_TRUE(stored_becomes(store(), doc("é ü ß – 日本 ", n - 3)));
  ASSERT_TRUE(keys("Left Left"));
  ASSERT_TRUE(type_text("x"));
  EXPECT_TRUE(stored_becomes(store(), doc("é ü ß – 日x本 ", n - 3 - 1 - 3 + 1)));
  stored = read_stored(store());
  ASSERT_TRUE(stored.document);
  EXPECT_TRUE(valid_utf8(stored.document->contents));
}

TEST_F(Editor_e2e, UndoBackToTheEmptyDocumentAndRedoForwardToTheLastText) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("abc\ndef"));
  ASSERT_TRUE(stored_becomes(store(), doc("abc\ndef", 7)));

  // Three steps: the typed "abc", the line break, the typed "def"; a fourth undo finds nothing.
  ASSERT_TRUE(keys("ctrl+z"));
  EXPECT_TRUE(stored_becomes(store(), doc("abc\n", 4)));
  ASSERT_TRUE(keys("ctrl+z ctrl+z ctrl+z"));
  EXPECT_TRUE(stored_becomes(store(), doc("", 0)));

  ASSERT_TRUE(keys("ctrl+shift+z ctrl+y"));
  EXPECT_TRUE(stored_becomes(store(), doc("abc\n", 4)));
  ASSERT_TRUE(keys("ctrl+y ctrl+y"));
  EXPECT_TRUE(stored_becomes(store(), doc("abc\ndef", 7)));
  EXPECT_EQ(p->output().find("\nundo\n"), std::string::npos) << p->output();
}

}  // namespace
}  // namespace penlark::e2e
