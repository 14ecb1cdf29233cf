// The real editor's clipboards under Xvfb, against another X client (xclip): what Copy and Cut
// put on the clipboard, text another program offers pasted, and the PRIMARY selection pasted by
// a middle click. Skipped when xclip is not installed.
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

Document doc(std::string contents, std::int64_t caret) { return Document{std::move(contents), {{caret, caret}}}; }

class Clipboard_e2e : public E2e_test {
 protected:
  void SetUp() override {
    E2e_test::SetUp();
    if (IsSkipped()) return;
    if (shell("command -v xclip").status != 0) GTEST_SKIP() << "not installed: xclip";
  }

  // What another client reads from that selection ("clipboard" or "primary"). A writing xclip
  // stays in the background to serve its text, so its output must not hold the pipe open.
  static std::string read_selection(const std::string &which) { return shell("xclip -o -selection " + which, 5).out; }
  // Polls until the selection holds `text`; the last text read.
  static std::string wait_for_selection(const std::string &which, const std::string &text) {
    std::string last;
    poll_until(
        [&] {
          last = read_selection(which);
          return last == text;
        },
        Millis(5000), Millis(100));
    return last;
  }
};

bool stored_is(const std::string &path, const Document &expected) { return wait_for_document_equal(path, expected); }

TEST_F(Clipboard_e2e, CopyAndCutAreReadByAnotherClient) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("hello world"));
  ASSERT_TRUE(stored_is(store(), doc("hello world", 11)));
  ASSERT_TRUE(keys("ctrl+a ctrl+c"));
  EXPECT_EQ(wait_for_selection("clipboard", "hello world"), "hello world");

  ASSERT_TRUE(shell("printf 'other' | xclip -i -selection clipboard >/dev/null 2>&1").status == 0);
  ASSERT_EQ(wait_for_selection("clipboard", "other"), "other");
  ASSERT_TRUE(keys("ctrl+x"));
  EXPECT_TRUE(stored_is(store(), doc("", 0)));
  EXPECT_EQ(wait_for_selection("clipboard", "hello world"), "hello world");
}

TEST_F(Clipboard_e2e, TextFromAnotherClientIsPastedWithItsLineBreaks) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("<>"));
  ASSERT_TRUE(stored_is(store(), doc("<>", 2)));
  ASSERT_TRUE(keys("Left"));
  ASSERT_EQ(shell("printf 'one\\r\\ntwo\\rthree' | xclip -i -selection clipboard >/dev/null 2>&1").status, 0);
  ASSERT_EQ(wait_for_selection("clipboard", "one\r\ntwo\rthree"), "one\r\ntwo\rthree");
  ASSERT_TRUE(keys("ctrl+v"));
  EXPECT_TRUE(stored_is(store(), doc("<one\ntwo\nthree>", 14)));
  // One undo takes the whole paste back.
  ASSERT_TRUE(keys("ctrl+z"));
  EXPECT_TRUE(stored_is(store(), Document{"<>", {{1, 1}}}));
}

TEST_F(Clipboard_e2e, TheSelectionIsPrimaryAndAMiddleClickPastesIt) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("hello"));
  ASSERT_TRUE(stored_is(store(), doc("hello", 5)));
  ASSERT_TRUE(keys("ctrl+a"));
  EXPECT_EQ(wait_for_selection("primary", "hello"), "hello");
  // Below the text: the caret goes to the end, and the selection is pasted there.
  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " 300 300"));
  ASSERT_TRUE(xdotool("click 2"));
  EXPECT_TRUE(stored_is(store(), doc("hellohello", 10)));
}

// Lines of words, some with two-byte letters, of about `bytes` bytes.
std::string lines_of(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) out += "line " + std::to_string(i) + (i % 3 ? " caf\xC3\xA9" : "") + "\n";
  return out;
}

// A selection larger than one X11 increment (256 KiB) goes in increments, each waiting for the
// reader: another client reads each whole (the stored selection, then everything after Select
// All, then the clipboard after Copy) and the editor keeps taking keys after each. (Compared as
// booleans: a failure would print megabytes.)
TEST_F(Clipboard_e2e, LargeSelectionsAreReadWholeByAnotherClientAndTheEditorGoesOn) {
  const std::string contents = lines_of(10'000'000);
  const std::size_t from = 1000, to = from + 300'000;
  write_file(store(), Persist::to_string(
                          Document{contents, {{static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(read_selection("primary") == contents.substr(from, to - from));
  ASSERT_TRUE(keys("ctrl+a"));
  EXPECT_TRUE(wait_for_selection("primary", contents) == contents);
  ASSERT_TRUE(keys("ctrl+c"));
  EXPECT_TRUE(wait_for_selection("clipboard", contents) == contents);
  ASSERT_TRUE(type_text("x"));
  EXPECT_TRUE(stored_is(store(), doc("x", 1)));
}

// A NUL byte from another program neither ends nor drops the text: it becomes U+FFFD, as other
// bytes that are not text do.
TEST_F(Clipboard_e2e, TextHoldingNulIsPastedWhole) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(shell("printf '\\000lead' | xclip -i -selection clipboard >/dev/null 2>&1").status, 0);
  ASSERT_EQ(wait_for_selection("clipboard", std::string("\0lead", 5)), std::string("\0lead", 5));
  ASSERT_TRUE(keys("ctrl+v"));
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_TRUE(stored_is(store(), doc(fffd + "lead", 7)));
  ASSERT_EQ(shell("printf 'a\\000b' | xclip -i -selection clipboard >/dev/null 2>&1").status, 0);
  ASSERT_EQ(wait_for_selection("clipboard", std::string("a\0b", 3)), std::string("a\0b", 3));
  ASSERT_TRUE(keys("ctrl+v"));
  EXPECT_TRUE(stored_is(store(), doc(fffd + "leada" + fffd + "b", 12)));
}

}  // namespace
}  // namespace penlark::e2e
