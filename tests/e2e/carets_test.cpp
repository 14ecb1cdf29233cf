// Several carets in the real editor under Xvfb: Ctrl+D and Ctrl+Shift+L select occurrences,
// Shift+Alt+Down makes a column, a keystroke edits them all and one undo takes it back, Escape
// keeps the main selection alone, copy joins the selections and a paste of as many lines puts
// one at each; "v1.data" is read back after each edit.
#include <string>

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

}  // namespace
}  // namespace penlark::e2e
