// Which words a spell checker is asked about.
#include "std/spell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using penlark::spell_words::dictionary_form;
using penlark::spell_words::words_to_check;

std::vector<std::string> asked(std::string_view text) {
  std::vector<std::string> out;
  for (const auto &[a, b] : words_to_check(text)) out.emplace_back(text.substr(a, b - a));
  return out;
}

TEST(Spell_words, TheWordsAskedAbout) {
  struct Case {
    const char *text;
    std::vector<std::string> words;
  } cases[] = {
      {"don't stop", {"don't", "stop"}},
      {"don\u2019t 'quoted'", {"don\u2019t", "quoted"}},  // an apostrophe at a word's end is not its
      {"rock'n'roll", {"rock'n'roll"}},
      {"mp3 3rd 2024 3.14 go", {"go"}},  // a word holding a digit is not a word to check
      {"see https://exmple.com/pth?q=wrd now", {"see", "now"}},
      {"at www.exmple.com or me@exmple.org.", {"at", "or"}},
      {"café Straße naïve", {"café", "Straße", "naïve"}},
      {"日本語 かな text", {"text"}},  // ideographs and kana: no dictionary segments them
      {"(hello), \"world\"!", {"hello", "world"}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(asked(c.text), c.words) << c.text;
}

TEST(Spell_words, RangesAreBytesOfTheText) {
  // "é" is two bytes: the word after it starts at byte 6.
  EXPECT_EQ(words_to_check("café tea"), (std::vector<penlark::spell_words::Range>{{0, 5}, {6, 9}}));
}

TEST(Spell_words, AVeryLongRunIsNoWord) {
  const std::string longest(penlark::spell_words::longest_word, 'a');
  EXPECT_EQ(asked(longest + " " + longest + "a"), std::vector<std::string>{longest});
}

TEST(Spell_words, TheDictionaryFormHasAPlainApostrophe) {
  EXPECT_EQ(dictionary_form("don\u2019t"), "don't");
  EXPECT_EQ(dictionary_form("naïve"), "naïve");
}

}  // namespace
