// Cut, copy and paste through the headless shell's in-memory clipboards, the PRIMARY selection
// with a middle click, and the Edit menu's enabling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bin/clipboard_text.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

constexpr std::uint16_t key_x = 45, key_c = 46, key_v = 47, key_z = 44, key_insert = 110, key_delete = 111;
constexpr std::uint32_t ctrl = PL_MOD_CONTROL, shift = PL_MOD_SHIFT;

const char *const fffd = "\xEF\xBF\xBD";

TEST(Pasted_text, LineBreaksAndInvalidBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\r\r\nb\n", "a\n\nb\n"},
      {"\r", "\n"},
      {"x\xFFy", std::string("x") + fffd + "y"},
      {"\xE2\x82", std::string(fffd) + fffd},                            // a truncated sequence
      {"\xED\xA0\x80", std::string(fffd) + fffd + fffd},                 // an encoded surrogate
      {"caf\xC3\xA9 \xF0\x9F\x99\x82", "caf\xC3\xA9 \xF0\x9F\x99\x82"},  // well-formed text kept
      {std::string("\0lead", 5), std::string(fffd) + "lead"},            // NUL ends nothing
      {std::string("a\0\0b\0", 5), std::string("a") + fffd + fffd + "b" + fffd},
  };
  for (const auto &[in, out] : cases) {
    EXPECT_EQ(pasted_text(in), out) << in;
    // The same text however the pieces it arrives in split it: at every pair of places.
    for (std::size_t a = 0; a <= in.size(); ++a) {
      for (std::size_t b = a; b <= in.size(); ++b) {
        Pasted_text pieces;
        pieces.add(std::string_view(in).substr(0, a));
        pieces.add(std::string_view(in).substr(a, b - a));
        pieces.add(std::string_view(in).substr(b));
        EXPECT_EQ(std::move(pieces).finish(), out) << in << " split at " << a << " and " << b;
      }
    }
  }
}

class Clipboard_test : public Editor_test {
 protected:
  void key(std::uint16_t code, std::uint32_t flags) { headless::key_down(window(), code, "", flags); }
  static std::optional<std::string> clipboard() { return headless::clipboard_text(PL_CLIPBOARD); }
  static std::optional<std::string> primary() { return headless::clipboard_text(PL_PRIMARY); }
  static bool enabled(std::string_view title) {
    for (const auto &e : headless::menu_tree(headless::app_record().main_menu).entries)
      if (e.submenu)
        for (const auto &item : e.submenu->entries)
          if (item.title == title) return item.enabled;
    ADD_FAILURE() << "no item " << title;
    return false;
  }
};

// The selected text as other programs read it: in pieces of any size from any offset, across
// paragraph breaks and the breaks between selections.
TEST_F(Clipboard_test, TheSelectedTextIsMadeInWhateverPiecesAreAskedFor) {
  store(doc("alpha\nbeta\ngamma\n\ndelta", {{11, 13}, {8, 3}, {0, 0}, {17, 20}}));
  start();
  const std::string expected = "ha\nbe\nga\n\nde";
  const os::Text_source source = selected_text_source(root());
  ASSERT_EQ(source.size, expected.size());
  EXPECT_EQ(source.text(), expected);
  for (std::size_t piece = 1; piece <= expected.size(); ++piece) {
    for (std::size_t from = 0; from < expected.size(); ++from) {
      const std::size_t n = std::min(piece, expected.size() - from);
      std::string out(n, '?');
      source.read(from, out.data(), n);
      EXPECT_EQ(out, expected.substr(from, n)) << "piece " << piece << " from " << from;
    }
  }
  // Nothing selected: an empty text.
  stop();
  store(doc("abc", {{1, 1}}));
  start();
  EXPECT_EQ(selected_text_source(root()).size, 0u);
}

// Select All on a long document offers PRIMARY without making its text: the text is made when
// another program reads it, from the tree as it was then, whatever happened since.
TEST_F(Clipboard_test, PrimaryIsOfferedWithoutMakingTheTextUntilItIsRead) {
  std::string contents;
  for (int i = 0; i < 6000; ++i) contents += "paragraph " + std::to_string(i) + "\n";
  store(doc(contents, {{0, 0}}));
  start();
  draw();
  const int offers = headless::clipboard_write_count(PL_PRIMARY);
  press("selectAll:");
  draw();
  EXPECT_EQ(headless::clipboard_write_count(PL_PRIMARY), offers + 1);
  EXPECT_EQ(headless::clipboard_bytes_made(PL_PRIMARY), 0u);
  type("x");
  EXPECT_EQ(shown().contents, "x");
  EXPECT_TRUE(primary() == contents);
  EXPECT_EQ(headless::clipboard_bytes_made(PL_PRIMARY), contents.size());
}

TEST_F(Clipboard_test, NothingSelectedCopiesAndCutsNothing) {
  store(doc("abc", {{1, 1}, {2, 2}}));
  start();
  headless::set_clipboard_text(PL_CLIPBOARD, "before");
  key(key_c, ctrl);
  key(key_insert, ctrl);
  key(key_x, ctrl);
  key(key_delete, shift);
  EXPECT_EQ(clipboard(), "before");
  EXPECT_EQ(shown(), doc("abc", {{1, 1}, {2, 2}}));
  EXPECT_EQ(headless::clipboard_write_count(PL_CLIPBOARD), 0);
}

TEST_F(Clipboard_test, SeveralSelectionsCopyInDocumentOrderAndCutAsOneStep) {
  // The first selection (by id) comes last in the text.
  const auto original = doc("alpha\nbeta\ngamma", {{11, 13}, {8, 3}, {0, 0}});
  store(original);
  start();
  key(key_c, ctrl);
  EXPECT_EQ(clipboard(), "ha\nbe\nga");
  headless::set_clipboard_text(PL_CLIPBOARD, std::nullopt);
  key(key_insert, ctrl);
  EXPECT_EQ(clipboard(), "ha\nbe\nga");

  headless::set_clipboard_text(PL_CLIPBOARD, std::nullopt);
  key(key_delete, shift);
  EXPECT_EQ(clipboard(), "ha\nbe\nga");
  EXPECT_EQ(shown(), doc("alpta\nmma", {{6, 6}, {3, 3}, {0, 0}}));
  EXPECT_EQ(saved(), shown());
  key(key_z, ctrl);
  EXPECT_EQ(shown().contents, original.contents);
  EXPECT_EQ(saved()->contents, original.contents);

  key(key_x, ctrl);
  EXPECT_EQ(shown().contents, "alpta\nmma");
}

TEST_F(Clipboard_test, ALongDocumentIsCopiedAndCutWholeAndComesBackOnUndo) {
  // Long enough that most paragraphs are never shown, so most have no node when it is copied
  // and cut; a selection in the middle spans paragraphs on both sides of the window. (Compared
  // as booleans: a failure would print the whole document.)
  std::string contents;
  for (int i = 0; i < 6000; ++i) contents += "paragraph " + std::to_string(i) + (i % 7 ? " caf\xC3\xA9" : "") + "\n";
  const std::size_t from = contents.find("paragraph 1001\n");
  const std::size_t to = contents.find("paragraph 4004\n");
  store(doc(contents, {{static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)}}));
  start();
  key(key_c, ctrl);
  EXPECT_TRUE(clipboard() == contents.substr(from, to - from));

  press("selectAll:");
  key(key_x, ctrl);
  EXPECT_TRUE(clipboard() == contents);
  EXPECT_EQ(shown(), doc("", {{0, 0}}));
  EXPECT_EQ(saved(), shown());
  // The removed paragraphs' identifiers went with them: the scroll view's, the stack's and its
  // one paragraph's entries are left.
  EXPECT_EQ(root().ctx.parent_map.size(), 3u);
  key(key_z, ctrl);
  EXPECT_TRUE(shown().contents == contents);
  EXPECT_TRUE(saved()->contents == contents);
}

TEST_F(Clipboard_test, PasteOverSeveralSelectionsIsOneEditAndOneStep) {
  store(doc("one two three", {{0, 3}, {8, 13}, {4, 4}}));
  start();
  // Four lines for three selections: the whole text at each.
  headless::set_clipboard_text(PL_CLIPBOARD, "A\r\nB\rC\r\nD\xFF");
  key(key_v, ctrl);
  const std::string piece = std::string("A\nB\nC\nD") + fffd;
  EXPECT_EQ(shown().contents, piece + " " + piece + "two " + piece);
  EXPECT_EQ(paragraphs().size(), 10u);
  // Every caret stands after its pasted text.
  const auto n = static_cast<std::int64_t>(piece.size());
  EXPECT_EQ(shown().selections, (doc("", {{n, n}, {3 * n + 5, 3 * n + 5}, {2 * n + 1, 2 * n + 1}}).selections));
  EXPECT_EQ(saved(), shown());

  key(key_z, ctrl);
  EXPECT_EQ(shown(), doc("one two three", {{0, 3}, {8, 13}, {4, 4}}));

  // Shift+Insert pastes too; an empty clipboard pastes nothing.
  headless::set_clipboard_text(PL_CLIPBOARD, "x");
  key(key_insert, shift);
  EXPECT_EQ(shown().contents, "x xtwo x");
  headless::set_clipboard_text(PL_CLIPBOARD, std::nullopt);
  key(key_v, ctrl);
  EXPECT_EQ(shown().contents, "x xtwo x");
}

// Another program may answer a paste after the key that asked for it, when the window has no
// event left whose frame would show it: the paste asks for that frame itself.
TEST_F(Clipboard_test, APasteAnsweredAfterItsKeyAsksForTheFrameThatShowsIt) {
  start();
  type("ab");
  headless::hold_clipboard_reads(true);
  headless::set_clipboard_text(PL_CLIPBOARD, "later");
  key(key_v, ctrl);
  EXPECT_EQ(shown().contents, "ab");
  const int frames = headless::frame_request_count(window());
  headless::answer_held_clipboard_reads();
  EXPECT_EQ(shown().contents, "ablater");
  EXPECT_GT(headless::frame_request_count(window()), frames);
  EXPECT_EQ(saved(), shown());
}

TEST_F(Clipboard_test, TypingAfterAPasteIsAStepOfItsOwn) {
  start();
  type("ab");
  headless::set_clipboard_text(PL_CLIPBOARD, "CD");
  key(key_v, ctrl);
  type("ef");
  EXPECT_EQ(shown().contents, "abCDef");
  key(key_z, ctrl);
  EXPECT_EQ(shown().contents, "abCD");
  key(key_z, ctrl);
  EXPECT_EQ(shown().contents, "ab");
}

// A paste, a cut, an undo and a redo are keyboard edits: the view shows the main caret after
// each, even when the wheel took it elsewhere before.
TEST_F(Clipboard_test, TheViewFollowsTheCaretAfterPasteCutUndoAndRedo) {
  start();
  const std::string lines(60, '\n');
  headless::set_clipboard_text(PL_CLIPBOARD, lines + "end");
  key(key_v, ctrl);
  EXPECT_GT(scroll_offset(), 1000) << "the pasted text's end, where the caret is, lies far below the window";
  auto wheel_to_top = [&] {
    headless::scroll_at(window(), {100, 100}, 0, 100000, true);
    ASSERT_EQ(scroll_offset(), 0);
  };
  // The step of a typed "x" starts from a view the wheel moved to the top; undoing it goes back
  // to that text, and the view shows where its caret is.
  wheel_to_top();
  type("x");
  const double at_end = scroll_offset();
  EXPECT_GT(at_end, 1000);
  wheel_to_top();
  key(key_z, ctrl);
  EXPECT_EQ(shown(), doc(lines + "end", {{63, 63}}));
  EXPECT_EQ(scroll_offset(), at_end);
  wheel_to_top();
  key(key_z, ctrl | shift);
  EXPECT_EQ(shown(), doc(lines + "endx", {{64, 64}}));
  EXPECT_EQ(scroll_offset(), at_end);
  // Cut the last paragraph with the view at the top.
  press("moveToBeginningOfParagraphAndModifySelection:");
  wheel_to_top();
  key(key_x, ctrl);
  EXPECT_EQ(shown(), doc(lines, {{60, 60}}));
  EXPECT_GT(scroll_offset(), 1000);
}

TEST_F(Clipboard_test, TheSelectionIsOfferedAsPrimaryAndAMiddleClickPastesIt) {
  store(doc("hello world", {{0, 5}}));
  start();
  draw();
  EXPECT_EQ(primary(), "hello");
  const int writes = headless::clipboard_write_count(PL_PRIMARY);
  draw();  // unchanged: not offered again
  EXPECT_EQ(headless::clipboard_write_count(PL_PRIMARY), writes);

  headless::middle_click_at(window(), point_of(11));
  EXPECT_EQ(shown(), doc("hello worldhello", {{16, 16}}));
  EXPECT_EQ(saved(), shown());
  // A caret offers nothing: PRIMARY keeps the last selected text.
  draw();
  EXPECT_EQ(primary(), "hello");
}

TEST_F(Clipboard_test, EditMenuItemsAreEnabledWhenTheyHaveSomethingToDo) {
  start();
  EXPECT_FALSE(enabled("Undo"));
  EXPECT_FALSE(enabled("Redo"));
  EXPECT_FALSE(enabled("Cut"));
  EXPECT_FALSE(enabled("Copy"));
  EXPECT_TRUE(enabled("Paste"));
  EXPECT_TRUE(enabled("Select All"));

  type("abc");
  draw();
  EXPECT_TRUE(enabled("Undo"));
  EXPECT_FALSE(enabled("Cut"));
  ASSERT_TRUE(headless::activate_menu_item("Select All"));
  EXPECT_TRUE(enabled("Cut"));
  EXPECT_TRUE(enabled("Copy"));
  ASSERT_TRUE(headless::activate_menu_item("Copy"));
  EXPECT_EQ(clipboard(), "abc");
  ASSERT_TRUE(headless::activate_menu_item("Cut"));
  EXPECT_EQ(shown().contents, "");
  ASSERT_TRUE(headless::activate_menu_item("Undo"));
  EXPECT_EQ(shown().contents, "abc");
  EXPECT_TRUE(enabled("Redo"));
  ASSERT_TRUE(headless::activate_menu_item("Paste"));
  EXPECT_EQ(shown().contents, "abc");  // the selection replaced by the same text
  EXPECT_FALSE(enabled("Redo"));
}

}  // namespace
}  // namespace penlark::editor::testing
