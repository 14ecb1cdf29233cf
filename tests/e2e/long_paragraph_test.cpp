// Long paragraphs and long words in the real program: a paragraph of a megabyte shows as
// separate wrapped rows of text inside the page (whichever typesetter sets it), and a word
// longer than a line wraps inside the page with the caret still in view.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

const Rgb caret_colour{0, 173, 255};

bool dark(Rgb c) { return c.r + c.g + c.b < 3 * 140; }

// A run of rows of the content area with dark pixels in them.
struct Band {
  int top = 0, bottom = 0;  // rows from the content area's top, bottom inclusive
  int ink = 0;              // dark pixels in it
};

std::vector<Band> text_bands(const Image &img, int top) {
  std::vector<Band> bands;
  bool in_band = false;
  for (int y = 0; y < 400 && top + y < img.height; ++y) {
    int n = 0;
    for (int x = 0; x < img.width; ++x) n += dark(img.at(x, top + y));
    if (n == 0) {
      in_band = false;
      continue;
    }
    if (!in_band) bands.push_back({y, y, 0});
    in_band = true;
    bands.back().bottom = y;
    bands.back().ink += n;
  }
  return bands;
}

class Long_paragraph_e2e : public E2e_test {
 protected:
  // Starts the program on `document` and waits for a settled picture with text in it.
  std::optional<Image> show(const Persist::Document &document, const std::string &name) {
    write_file(store(), Persist::to_string(document));
    Program *p = start();
    if (!p) return std::nullopt;
    std::optional<Image> img, previous;
    poll_until(
        [&] {
          previous = std::move(img);
          img = screenshot(p->window());
          if (!img || !previous || img->rgb != previous->rgb) return false;
          const int top = content_top(*img);
          return top >= 0 && !bounding_box(*img, top, top + 400, dark).empty();
        },
        Millis(20000), Millis(200));
    if (img) img->save_ppm(scratch(name + ".ppm"));
    return img;
  }

  // A page full of text: rows of text an even line pitch apart (by their descenders) with
  // blank rows between them, each about as inked as the others (nothing piled on one line),
  // all inside the page's 540-point text width.
  void expect_wrapped_rows(const Image &img) {
    const int top = content_top(img);
    ASSERT_GE(top, 0);
    const std::vector<Band> bands = text_bands(img, top);
    ASSERT_GE(bands.size(), 14u) << "a page of wrapped text shows a row per line";
    EXPECT_GE(bands.front().top, 28) << "the text starts under the top padding";
    std::vector<int> inks, pitches;
    for (std::size_t i = 0; i + 1 < bands.size(); ++i) {  // the last may be cut by the edge
      EXPECT_LE(bands[i].bottom - bands[i].top + 1, 19) << "rows of text run into each other at " << bands[i].top;
      inks.push_back(bands[i].ink);
      if (i > 0) pitches.push_back(bands[i].bottom - bands[i - 1].bottom);
    }
    std::sort(pitches.begin(), pitches.end());
    EXPECT_GE(pitches.front(), 17) << "rows closer than a line";
    EXPECT_LE(pitches.back() - pitches.front(), 2) << "uneven rows";
    std::sort(inks.begin(), inks.end());
    const int median = inks[inks.size() / 2];
    EXPECT_GT(median, 200) << "rows hold a line of text each";
    EXPECT_LE(bands.front().ink, 2 * median) << "the first row is inked like a line piled on another";
    const Box text = bounding_box(img, top, top + 400, dark);
    EXPECT_GE(text.x, 26);
    EXPECT_LE(text.right(), 574) << "text runs past the page's width";
  }
};

std::string repeated(const std::string &unit, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  s.pop_back();  // no final space
  return s;
}

TEST_F(Long_paragraph_e2e, AMegabyteParagraphShowsAsWrappedRows) {
  const auto img =
      show(Persist::Document{repeated("lorem ipsum dolor caf\xC3\xA9 typesetting ", 1 << 20), {{0, 0}}}, "latin");
  ASSERT_TRUE(img) << "no settled picture";
  expect_wrapped_rows(*img);
}

// Right to left, so Pango sets it (in a fallback face where the embedded one lacks Hebrew).
TEST_F(Long_paragraph_e2e, AMegabyteParagraphOfAnotherScriptShowsAsWrappedRows) {
  const auto img =
      show(Persist::Document{repeated("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ", 1 << 20),
                             {{0, 0}}},
           "hebrew");
  ASSERT_TRUE(img) << "no settled picture";
  expect_wrapped_rows(*img);
}

// A 130-character word (a long URL or number) wraps between characters inside the page, and
// the caret after it is drawn inside the page too.
TEST_F(Long_paragraph_e2e, AWordLongerThanALineWrapsInsideThePageWithTheCaretInView) {
  std::string word;
  for (int i = 0; i < 130; ++i) word += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
  const auto end_of_word = static_cast<std::int64_t>(4 + word.size());
  const auto img = show(Persist::Document{"see " + word + " here", {{end_of_word, end_of_word}}}, "long-word");
  ASSERT_TRUE(img) << "no settled picture";
  const int top = content_top(*img);
  ASSERT_GE(top, 0);
  const std::vector<Band> bands = text_bands(*img, top);
  EXPECT_GE(bands.size(), 2u) << "the word did not wrap";
  const Box text = bounding_box(*img, top, top + 400, dark);
  EXPECT_GE(text.x, 26);
  EXPECT_LE(text.right(), 572) << "the word runs past the page's width";
  const Box caret = bounding_box(*img, top, top + 400, [](Rgb c) { return near(c, caret_colour, 12); });
  ASSERT_FALSE(caret.empty()) << "no caret in view";
  EXPECT_GE(caret.x, 26);
  EXPECT_LE(caret.right(), 574) << "the caret is outside the page";
  EXPECT_GE(caret.y, bands.front().top + top - 8);
  EXPECT_LE(caret.bottom(), bands.back().bottom + top + 8);
}

}  // namespace
}  // namespace penlark::e2e
