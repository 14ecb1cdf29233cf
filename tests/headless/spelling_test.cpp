// The headless shell's spell checker, through the core's binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/spelling.h"
#include "window/headless/headless.h"

namespace {

using penlark::os::Speller;
namespace headless = penlark::headless;

// Returns copies of the marked words, so the result stays valid after the speller and the text are
// gone.
std::vector<std::string> misspelt(const Speller &s, std::string_view text) {
  std::vector<std::string> out;
  // Ranges are half-open byte offsets. In "café wrold" the é takes two bytes, so {6, 11} becomes
  // substr(6, 5), "wrold".
  for (const auto &[a, b] : s.check(text)) out.emplace_back(text.substr(a, b - a));
  return out;
}

// Added words, the locale and the installed dictionaries are global to the shell, so each test
// resets them first.
class Headless_spelling : public ::testing::Test {
 protected:
  void SetUp() override { headless::reset(); }
};

TEST_F(Headless_spelling, MarksTheWordsItsListLacks) {
  const auto s = Speller::create("en_US");
  // Creation can fail, and the speller is dereferenced below, so the test stops here if it does.
  ASSERT_TRUE(s);
  struct Case {
    const char *text;
    std::vector<std::string> misspelt;
  } cases[] = {
      {"The quick brown fox", {}},  // a capital first letter is the list's word
      {"the qiuck brwon fox", {"qiuck", "brwon"}},
      {"don't dont don\u2019t", {"dont"}},
      {"café cafe naïve", {"cafe"}},
      {"hello wrold at https://wrold.example/wrold", {"wrold"}},
      {"mp3 and h3llo", {}},
      {"Straße", {"Straße"}},  // German: not in the English list
  };
  for (const Case &c : cases) EXPECT_EQ(misspelt(*s, c.text), c.misspelt) << c.text;
  // Ranges are the words' bytes.
  EXPECT_EQ(s->check("café wrold"), (std::vector<Speller::Range>{{6, 11}}));
}

TEST_F(Headless_spelling, LanguagesAndTheLocale) {
  EXPECT_EQ(Speller::languages(), (std::vector<std::string>{"de_DE", "en_US"}));
  EXPECT_EQ(Speller::locale_language(), "");
  // The locale is reported as set, even though de_AT is not among the languages on offer.
  headless::set_locale_language("de_AT");
  EXPECT_EQ(Speller::locale_language(), "de_AT");
  EXPECT_FALSE(Speller::create("fr_FR"));
  EXPECT_EQ(misspelt(*Speller::create("de_DE"), "Hallo schöne Welt"), std::vector<std::string>{"schöne"});
  // With the dictionaries gone, even a language that could be created before is refused.
  headless::set_dictionaries_installed(false);
  EXPECT_TRUE(Speller::languages().empty());
  EXPECT_FALSE(Speller::create("en_US"));
}

TEST_F(Headless_spelling, SuggestionsAddedAndIgnoredWords) {
  const auto s = Speller::create("en_US");
  // One edit away, then two, each in the list's order.
  EXPECT_EQ(s->suggestions("helo", 5), (std::vector<std::string>{"hello", "help", "here", "well"}));
  // The limit cuts the list from the end, so the two-edit words "here" and "well" drop out first.
  EXPECT_EQ(s->suggestions("helo", 2), (std::vector<std::string>{"hello", "help"}));
  EXPECT_TRUE(s->suggestions("zzzzzzzz", 5).empty());
  s->ignore("Penlark");
  EXPECT_TRUE(s->check("Penlark").empty());
  EXPECT_EQ(Speller::create("en_US")->check("Penlark").size(), 1u);  // ignored by that checker only
  s->add("wrold");
  EXPECT_TRUE(Speller::create("en_US")->check("wrold").empty());  // every checker of the language
  // Only add is recorded here; the ignored "Penlark" is not.
  EXPECT_EQ(headless::spelling_added_words(), std::vector<std::string>{"wrold"});
  // An added word belongs to its language, so the German speller still marks it.
  EXPECT_EQ(Speller::create("de_DE")->check("wrold").size(), 1u);
}

}  // namespace
