#include "std/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace penlark {
namespace {

TEST(Utf8, SequenceLengthOfWellFormedAndStrayBytes) {
  struct Case {
    std::string text;
    std::size_t at, expected;
  } cases[] = {
      {"a", 0, 1},
      {"\xC3\xA9", 0, 2},          // é
      {"\xE2\x82\xAC", 0, 3},      // €
      {"\xF0\x9F\x98\x80", 0, 4},  // 😀
      {"\xC3(", 0, 1},             // lead byte without its continuation
      {"\xE2\x82", 0, 1},          // truncated at the end
      {"\xC0\xAF", 0, 1},          // overlong
      {"\xED\xA0\x80", 0, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0, 1},  // past U+10FFFF
      {"\x80", 0, 1},              // stray continuation
  };
  for (const auto &c : cases) EXPECT_EQ(utf8::sequence_length(c.text, c.at), c.expected) << c.text;
}

TEST(Utf8, CharStartsSkipContinuationBytesAndClamp) {
  const std::string s =
      "a\xE2\x82\xAC"
      "b";  // a € b: bytes 0, 1-3, 4
  EXPECT_EQ(utf8::char_start_at_or_before(s, 2), 1);
  EXPECT_EQ(utf8::char_start_at_or_after(s, 2), 4);
  EXPECT_EQ(utf8::char_start_at_or_before(s, 1), 1);
  EXPECT_EQ(utf8::char_start_at_or_before(s, -3), 0);
  EXPECT_EQ(utf8::char_start_at_or_after(s, 99), 5);
}

// Counted eight bytes at a time: every byte value at every place of a word, and the bytes
// after the last whole word, count as a byte-by-byte count says.
TEST(Utf8, CharacterStartsCountEveryByteButContinuations) {
  for (int b = 0; b < 256; ++b)
    for (std::size_t at = 0; at < 19; ++at) {
      std::string s = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80xyz12345";  // 19 bytes, 12 starts
      s[at] = static_cast<char>(b);
      std::size_t expected = 0;
      for (char c : s) expected += utf8::is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
      ASSERT_EQ(utf8::character_starts(s), expected) << b << " at " << at;
    }
  EXPECT_EQ(utf8::character_starts(""), 0u);
}

TEST(Utf8, GraphemeBoundariesKeepClustersWhole) {
  // e + combining acute, then a family emoji joined by zero-width joiners, then "\r\n".
  const std::string e_acute = "e\xCC\x81";
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";
  const std::string s = e_acute + family + "\r\n" + "x";
  const auto a = static_cast<std::int64_t>(e_acute.size());
  const auto f = a + static_cast<std::int64_t>(family.size());
  EXPECT_EQ(utf8::next_grapheme_boundary(s, 0), a);
  EXPECT_EQ(utf8::next_grapheme_boundary(s, a), f);
  EXPECT_EQ(utf8::next_grapheme_boundary(s, f), f + 2);
  EXPECT_EQ(utf8::previous_grapheme_boundary(s, f + 2), f);
  EXPECT_EQ(utf8::previous_grapheme_boundary(s, f), a);
  EXPECT_EQ(utf8::previous_grapheme_boundary(s, a), 0);
  EXPECT_EQ(utf8::previous_grapheme_boundary(s, 0), 0);
  EXPECT_EQ(utf8::next_grapheme_boundary(s, static_cast<std::int64_t>(s.size())), static_cast<std::int64_t>(s.size()));
}

}  // namespace
}  // namespace penlark
