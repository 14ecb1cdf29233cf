// Typesetting a long paragraph again from its previous lines gives what typesetting it from
// scratch gives.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "window/gtk/incremental_breaking.h"
#include "window/gtk/shell_internal.h"

namespace {

using namespace penlark::gtk;

// Random insertions and deletions are applied one after another to a text of some 40000 bytes, and
// every result the fast path accepts is typeset twice: by fast_retypeset from the last accepted
// paragraph, and by fast_typeset from nothing. Words and lines must agree exactly. An accepted
// result is the base of the next edit, so a mistake in reused lines would carry forward.
TEST(Incremental_breaking, RandomEditsGiveTheLinesOfBreakingFromScratch) {
  embedded_font();
  static const char *words[] = {"lorem",
                                "ipsum",
                                "dolor",
                                "sit",
                                "amet",
                                "caf\xC3\xA9",
                                "na\xC3\xAFve",
                                "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
                                "x",
                                "a/b-c",
                                "typesetting",
                                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // fallback faces: ideographs,
                                "\xEA\x9E\x80",                          // a Latin letter the face lacks
                                "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"};
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> word(0, int(std::size(words)) - 1);
  std::string text;
  while (text.size() < 40000) {
    // One space between words and none in front, because the fast path declines leading or doubled
    // spaces and the result of fast_typeset is dereferenced unchecked below.
    if (!text.empty()) text += ' ';
    text += words[word(rng)];
  }
  const std::int64_t width = 400 * 1024;
  Fast_paragraph p = *fast_typeset(text, width);
  const std::string inserts[] = {"x",
                                 " ",
                                 "word ",
                                 "\xC3\xA9",
                                 "\xE6\x97\xA5",
                                 "\xEA\x9E\x80",
                                 "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdef"};
  int again = 0;
  for (int edit = 0; edit < 200; ++edit) {
    std::string next = text;
    std::uniform_int_distribution<std::size_t> at(0, text.size());
    // A random byte offset can fall inside a character; skipping continuation bytes moves it to
    // the next boundary, so that the edit keeps the text valid UTF-8.
    std::size_t i = at(rng);
    while (i < next.size() && (static_cast<unsigned char>(next[i]) & 0xC0) == 0x80) ++i;
    if (edit % 3 == 0 && i < next.size()) {
      // Removes 1 to 30 bytes, then on to a character's end: from a three-byte ideograph at 10, j
      // = 11 becomes 13.
      std::size_t j = std::min(next.size(), i + 1 + rng() % 30);
      while (j < next.size() && (static_cast<unsigned char>(next[j]) & 0xC0) == 0x80) ++j;
      next.erase(i, j - i);
    } else {
      next.insert(i, inserts[rng() % std::size(inserts)]);
    }
    if (next.empty()) continue;
    std::optional<Fast_paragraph> q = fast_retypeset(p, text, next, width);
    if (!fast_path_sets(next, 0)) {
      EXPECT_FALSE(q.has_value()) << "edit " << edit;
      continue;  // two spaces in a row, or a leading one: Pango's, and the text stays as it was
    }
    ASSERT_TRUE(q.has_value()) << "edit " << edit;
    const Fast_paragraph scratch = *fast_typeset(next, width);
    ASSERT_TRUE(q->words == scratch.words) << "edit " << edit << " at " << i;
    ASSERT_TRUE(q->lines == scratch.lines) << "edit " << edit << " at " << i;
    // The text and its paragraph advance together, since the next fast_retypeset takes p as the
    // typesetting of text.
    text = next;
    p = *q;
    ++again;
  }
  // Declined edits skip the comparison, so this makes sure that more than half of the 200 were
  // compared.
  EXPECT_GT(again, 100);
}

}  // namespace
