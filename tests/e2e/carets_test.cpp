// Several carets in the real editor under Xvfb: Ctrl+D and Ctrl+Shift+L select occurrences,
// Shift+Alt+Down makes a column, a keystroke edits them all and one undo takes it back, Escape
// keeps the main selection alone, copy joins the selections and a paste of as many lines puts
// one at each, Ctrl+click adds a caret; "v1.data" is read back after each edit.
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

class Carets_e2e : public E2e_test {
 protected:
  bool saved_as(const Document &want) {
    const auto last = wait_for_document(store(), [&](const Document &d) { return d == want; });
    return last && *last == want;
  }
};

TEST_F(Carets_e2e, OccurrencesAndAColumnAreEditedAtOnce) {
  write_file(store(), Persist::to_string(Document{"cat dog cat\ncat", {{1, 1}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);

  // The word, then its next occurrences; one keystroke replaces all three.
  ASSERT_TRUE(keys("ctrl+d ctrl+d ctrl+d"));
  ASSERT_TRUE(type_text("X"));
  EXPECT_TRUE(saved_as(Document{"X dog X\nX", {{1, 1}, {7, 7}, {9, 9}}}));
  // One undo; Escape keeps the first selection alone.
  ASSERT_TRUE(keys("ctrl+z Escape"));
  ASSERT_TRUE(type_text("Y"));
  EXPECT_TRUE(saved_as(Document{"Y dog cat\ncat", {{1, 1}}}));

  // Every occurrence of the word at the caret, copied in document order, then typed over; a
  // paste of as many lines puts one at each.
  ASSERT_TRUE(keys("ctrl+End ctrl+shift+l ctrl+c"));
  ASSERT_TRUE(type_text("-"));
  EXPECT_TRUE(saved_as(Document{"Y dog -\n-", {{7, 7}, {9, 9}}}));
  ASSERT_TRUE(keys("ctrl+v"));
  EXPECT_TRUE(saved_as(Document{"Y dog -cat\n-cat", {{10, 10}, {15, 15}}}));

  // A column of carets over a shorter line.
  ASSERT_TRUE(keys("ctrl+a"));
  ASSERT_TRUE(type_text("abcd\nab\nabcd"));
  ASSERT_TRUE(keys("ctrl+Home Right Right shift+alt+Down shift+alt+Down"));
  ASSERT_TRUE(type_text("|"));
  EXPECT_TRUE(saved_as(Document{"ab|cd\nab|\nab|cd", {{3, 3}, {9, 9}, {13, 13}}}));
  EXPECT_TRUE(p->running()) << p->state();
}

// Ctrl+click adds a caret where it lands, and a keystroke types at both.
TEST_F(Carets_e2e, CtrlClickAddsACaret) {
  write_file(store(), Persist::to_string(Document{"hello world", {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  // The words' columns on the first line (30 points into the content area, 20 high).
  int top = -1;
  std::vector<std::pair<int, int>> words;
  ASSERT_TRUE(poll_until(
      [&] {
        const auto image = shot(*p, "before-click");
        if (!image) return false;
        top = content_top(*image);
        if (top < 0) return false;
        words = words_on_line(*image, top + 25, top + 55, 5);
        return words.size() == 2;
      },
      Millis(8000), Millis(100)));
  const std::string at = std::to_string(words[1].first - 1) + " " + std::to_string(top + 40);
  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " " + at));
  ASSERT_TRUE(xdotool("keydown ctrl click 1 keyup ctrl"));
  ASSERT_TRUE(type_text("X"));
  EXPECT_TRUE(saved_as(Document{"Xhello Xworld", {{1, 1}, {8, 8}}}));
  EXPECT_TRUE(p->running()) << p->state();
}

}  // namespace
}  // namespace penlark::e2e
