// How paragraphs are cut into the pieces that are checked and kept, and what the cache shows.
#include "bin/spelling_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace penlark::editor::spelling {
namespace {

std::string prose(std::size_t bytes, unsigned seed = 7) {
  static const char *words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "naïve", "café"};
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < bytes) {
    if (!out.empty()) out += ' ';
    out += words[rng() % 10];
  }
  return out;
}

std::set<std::string> piece_texts(std::string_view text, std::int64_t from, std::int64_t to) {
  std::set<std::string> out;
  for (const auto &[a, b] : pieces(text, from, to)) out.emplace(text.substr(a, b - a));
  return out;
}

TEST(Spelling_pieces, AShortParagraphIsOnePiece) {
  EXPECT_EQ(pieces("hello world", 3, 4), (std::vector<Range>{{0, 11}}));
  const std::string longest(whole_paragraph, 'a');
  EXPECT_EQ(pieces(longest, 0, 1), (std::vector<Range>{{0, whole_paragraph}}));
  EXPECT_TRUE(pieces("", 0, 0).empty());
}

TEST(Spelling_pieces, ALongParagraphsPiecesCoverTheRangeAndEndAfterSpaces) {
  const std::string text = prose(300000);
  const auto n = static_cast<std::int64_t>(text.size());
  for (const auto &[from, to] : {Range{0, 10}, Range{150000, 152000}, Range{n - 5, n}, Range{1000, 1000}}) {
    const std::vector<Range> p = pieces(text, from, to);
    ASSERT_FALSE(p.empty());
    EXPECT_LE(p.front().first, from);
    EXPECT_GE(p.back().second, std::max(to, from + 1));
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_LT(p[i].first, p[i].second);
      EXPECT_LE(p[i].second - p[i].first, longest_piece);
      if (i > 0) {
        EXPECT_EQ(p[i].first, p[i - 1].second);
      }
      if (p[i].first > 0) {
        EXPECT_EQ(text[p[i].first - 1], ' ');
      }
    }
    // A window's worth, not the paragraph.
    EXPECT_LT(p.back().second - p.front().first, 5 * longest_piece);
  }
}

TEST(Spelling_pieces, AnEditChangesOnlyThePieceItFallsIn) {
  const std::string text = prose(300000);
  for (const char *inserted : {"x", " ", "many words typed here "}) {
    std::string edited = text;
    edited.insert(150001, inserted);
    const auto a = piece_texts(text, 140000, 160000);
    const auto b = piece_texts(edited, 140000, 160000 + static_cast<std::int64_t>(std::strlen(inserted)));
    std::vector<std::string> only_a, only_b;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
    // One piece in place of one (a space may cut it in two).
    EXPECT_EQ(only_a.size(), 1u) << inserted;
    EXPECT_LE(only_b.size(), 2u) << inserted;
    EXPECT_GT(a.size(), 5u);
  }
}

TEST(Spelling_pieces, TextWithoutSpacesIsCutOnCharacters) {
  std::string text;
  while (text.size() < 100000) text += "é";
  for (const auto &[a, b] : pieces(text, 50000, 50001)) {
    EXPECT_LE(b - a, longest_piece);
    EXPECT_NE(static_cast<unsigned char>(text[a]) & 0xC0, 0x80u);
  }
}

Checked answer(std::string piece, std::vector<Range> words, std::vector<bool> misspelt) {
  return {std::move(piece), std::move(words), std::move(misspelt)};
}

TEST(Spelling_cache, APieceNotCheckedShowsTheWordsKnownMisspeltUntilItsAnswer) {
  Cache cache;
  // Nothing known yet: nothing shown, then the answer is a change.
  EXPECT_TRUE(cache.misspelt("wrold hello", 0, 11).empty());
  EXPECT_TRUE(cache.add(answer("wrold hello", {{0, 5}, {6, 11}}, {true, false})));
  EXPECT_EQ(cache.misspelt("wrold hello", 0, 11), (std::vector<Range>{{0, 5}}));
  // An answer for a piece never painted, or one that shows what was shown, is none.
  EXPECT_FALSE(cache.add(answer("hello", {{0, 5}}, {false})));
  EXPECT_EQ(cache.misspelt("hello wrold", 0, 11), (std::vector<Range>{{6, 11}}));
  EXPECT_FALSE(cache.add(answer("hello wrold", {{0, 5}, {6, 11}}, {false, true})));
  // A new text: its words known misspelt show at once.
  EXPECT_EQ(cache.misspelt("hello wrold tset", 0, 16), (std::vector<Range>{{6, 11}}));
  // Its answer shows more than was painted: a change to show.
  EXPECT_TRUE(cache.add(answer("hello wrold tset", {{0, 5}, {6, 11}, {12, 16}}, {false, true, true})));
  EXPECT_EQ(cache.misspelt("hello wrold tset", 0, 16), (std::vector<Range>{{6, 11}, {12, 16}}));
  // Only the words reaching into the range asked for.
  EXPECT_EQ(cache.misspelt("hello wrold tset", 12, 13), (std::vector<Range>{{12, 16}}));
  cache.accept("wrold");
  EXPECT_EQ(cache.misspelt("hello wrold tset", 0, 16), (std::vector<Range>{{12, 16}}));
  EXPECT_TRUE(cache.misspelt("wrold again", 0, 11).empty());
  cache.clear();
  EXPECT_FALSE(cache.checked("hello wrold tset"));
}

TEST(Spelling_cache, KeepsWithinItsBudget) {
  Cache cache;
  for (int i = 0; i < 3000; ++i) {
    std::string piece = std::to_string(i) + " " + std::string(4000, 'a');
    cache.add(answer(piece, {}, {}));
  }
  EXPECT_LE(cache.bytes(), Cache::budget);
  EXPECT_TRUE(cache.checked(std::to_string(2999) + " " + std::string(4000, 'a')));
}

}  // namespace
}  // namespace penlark::editor::spelling
