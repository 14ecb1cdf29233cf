// A long document's paragraphs as ranges of its bytes: the table finds every paragraph and counts
// its code points as utf8 does.
#include "ui/paragraph_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "std/utf8.h"

namespace penlark::ui {
namespace {

std::vector<std::string> split(const std::string &s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

void expect_table_of(const std::string &contents) {
  const auto table = Paragraph_bytes::of_contents(contents);
  const std::vector<std::string> want = split(contents);
  ASSERT_EQ(table->size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(table->text(k), want[k]) << "paragraph " << k;
    ASSERT_EQ(table->characters(k), static_cast<std::int64_t>(utf8::character_starts(want[k]))) << "paragraph " << k;
  }
}

TEST(Paragraph_bytes, FindsEveryParagraphAndCountsItsCodePoints) {
  // Breaks and multi-byte characters on both sides of the 64-byte blocks the scan reads.
  const std::string a63(63, 'a');
  const std::string cases[] = {
      "",
      "\n",
      "\n\n\n",
      "one",
      "a\n\nb\n",
      "café 日本\nx",
      a63 + "\n" + a63 + "\n",
      a63 + "é" + "\n" + std::string(130, '\n'),
      std::string(64, '\n') + "日本語" + std::string(61, 'z') + "\n",
      // Bytes that are no UTF-8: a lone continuation byte, 0xFF, a lead byte cut short.
      std::string("\x80x\xff\n\xe6\x97") + a63 + "\x80",
  };
  for (const std::string &c : cases) expect_table_of(c);
  std::mt19937 rng(7);
  const char *pieces[] = {"a", "\n", "é", "日", "\xf0\x9f\x98\x80", " ", "\x80"};
  std::uniform_int_distribution<int> pick(0, 6), length(0, 400);
  for (int round = 0; round < 200; ++round) {
    std::string s;
    for (int k = length(rng); k > 0; --k) s += pieces[pick(rng)];
    expect_table_of(s);
  }
}

}  // namespace
}  // namespace penlark::ui
