// Spell checking in the real program with the English dictionary (LANG=en_US.UTF-8): the
// misspelt words get a red wavy underline, the words spelt right none.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

// The underline's red (GNOME's), or blended with white at its antialiased edges.
bool reddish(Rgb c) { return c.r >= 200 && c.g <= 190 && c.b <= 190 && c.g + 40 < c.r; }
bool dark(Rgb c) { return std::max({c.r, c.g, c.b}) < 160; }

class Spelling_e2e : public E2e_test {};

TEST_F(Spelling_e2e, MisspeltWordsAreUnderlinedInRedAndCorrectOnesAreNot) {
  std::filesystem::create_directories(data_home());
  Persist::Document d;
  d.contents = "hello wrold this is good tset";
  d.selections = {{0, 0}};
  write_file(store(), Persist::to_string(d));
  Program_options options;
  options.environment = {"LANG=en_US.UTF-8", "LC_ALL=", "LC_MESSAGES="};
  Program *p = start(options);
  ASSERT_NE(p, nullptr);
  // The underlines come once the dictionary is loaded and the line checked.
  std::optional<Image> img;
  int top = -1;
  ASSERT_TRUE(poll_until(
      [&] {
        img = settled_shot(p->window());
        if (!img) return false;
        top = content_top(*img);
        return top >= 0 && !bounding_box(*img, top, top + 80, reddish).empty();
      },
      Millis(10000), Millis(200)))
      << "no red underline";
  img->save_ppm(scratch("underlined.ppm"));
  // The line's letters, word by word, and the red below them.
  const Box text = bounding_box(*img, top + 20, top + 60, dark);
  ASSERT_FALSE(text.empty());
  const auto words = words_on_line(*img, text.y, text.bottom() + 1, 4);
  ASSERT_EQ(words.size(), 6u);
  auto red_under = [&](std::pair<int, int> word) {
    int n = 0;
    for (int y = text.y; y < text.bottom() + 8; ++y)
      for (int x = word.first; x <= word.second; ++x) n += reddish(img->at(x, y));
    return n;
  };
  const bool misspelt[] = {false, true, false, false, false, true};
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (misspelt[i])
      EXPECT_GT(red_under(words[i]), (words[i].second - words[i].first) / 2) << "word " << i;
    else
      EXPECT_EQ(red_under(words[i]), 0) << "word " << i;
  }
  // Nothing red anywhere else.
  const Box red = bounding_box(*img, top, img->height, reddish);
  EXPECT_GE(red.x, words[1].first - 2);
  EXPECT_LE(red.right(), words[5].second + 2);
  EXPECT_GT(red.y, text.y + text.height / 2);
}

}  // namespace
}  // namespace penlark::e2e
