/*
 * Checks the word walks against ICU's own word break iterator. all_segments() lists a text's
 * segments in one pass, the expected_ functions answer each query by scanning that list, and
 * expect_agreement() compares the answers at every byte offset. One test feeds it chosen texts,
 * the other random ones.
 */
#include "std/words.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace penlark::words {
namespace {

// Every segment of the text by one walk from its start, as (start, end, is a word): what the
// walks from an offset must agree with.
struct Segment {
  std::int64_t start, end;
  bool word;
};

std::vector<Segment> all_segments(const std::string &text) {
  std::vector<Segment> out;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator *it = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
  UText *ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  ubrk_setUText(it, ut, &status);
  std::int64_t start = ubrk_first(it);
  for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
    // The rule status is that of the segment ending at b; spaces and punctuation fall below the
    // limit. Offsets are in bytes because the UText is opened over UTF-8.
    out.push_back({start, b, ubrk_getRuleStatus(it) >= UBRK_WORD_NONE_LIMIT});
    start = b;
  }
  ubrk_close(it);
  utext_close(ut);
  return out;
}

// An end equal to k does not count: in "one two", 2 gives 3 but 3 gives 7.
std::optional<std::int64_t> expected_next_word_end(const std::vector<Segment> &all, std::int64_t k) {
  for (const Segment &s : all)
    if (s.word && s.end > k) return s.end;
  return std::nullopt;
}

// A start equal to k does not count: in "one two", 4 gives 0 and 5 gives 4. Segments are in text
// order, so the last one found is the nearest.
std::optional<std::int64_t> expected_previous_word_start(const std::vector<Segment> &all, std::int64_t k) {
  std::optional<std::int64_t> found;
  for (const Segment &s : all) {
    if (s.start >= k) break;
    if (s.word) found = s.start;
  }
  return found;
}

// A boundary belongs to the segment after it: in "one two", 3 gives (3, 4). Offsets at or past the
// end give the last segment, an empty text (0, 0).
std::pair<std::int64_t, std::int64_t> expected_segment_at(const std::vector<Segment> &all, std::int64_t k) {
  if (all.empty()) return {0, 0};
  for (const Segment &s : all)
    if (k < s.end) return {s.start, s.end};
  return {all.back().start, all.back().end};
}

// At every offset of each text (and past both ends), the walks from the offset give what the
// whole walk gives.
void expect_agreement(const std::string &text) {
  const auto all = all_segments(text);
  const auto n = static_cast<std::int64_t>(text.size());
  // This also tries offsets that fall inside a multi-byte character.
  for (std::int64_t k = -1; k <= n + 1; ++k) {
    SCOPED_TRACE(testing::Message() << "text \"" << text << "\" k " << k);
    EXPECT_EQ(next_word_end(text, k), expected_next_word_end(all, k));
    EXPECT_EQ(previous_word_start(text, k), expected_previous_word_start(all, k));
    if (k >= 0) {
      EXPECT_EQ(segment_at(text, k), expected_segment_at(all, k));
    }
  }
}

TEST(Words, WalksFromAnOffsetAgreeWithAWalkOfTheWholeText) {
  for (const std::string text : {"", " ", "a", "one two three", "  lead and trail  ", "don't stop, 3.14 now",
                                 "日本語のテキスト", "שלום עולם", "e\xCC\x81t\xC3\xA9 ...!", "a\tb\r\nc"})
    expect_agreement(text);
}

TEST(Words, RandomTextsAgree) {
  const std::vector<std::string> pieces = {"a", "bc", " ", "  ", ".", ",", "'", "9", "3.5", "é", "日", "語", "-", "\t"};
  // The fixed seed gives the same texts on every run, each of 0 to 11 pieces.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    expect_agreement(text);
  }
}

}  // namespace
}  // namespace penlark::words
