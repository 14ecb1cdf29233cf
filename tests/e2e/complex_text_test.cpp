// The real editor on text that is not plain left-to-right Latin: Hebrew and Arabic lines (aligned
// right, drawn right to left) show their caret and highlight over their text and take clicks
// where their letters are; a range over both directions is highlighted where it is drawn;
// clicks land before or after a whole flag or accented letter; a carriage return inside a
// stored paragraph stays on its line. The checks read the screen and the stored document, so
// they hold whichever faces draw the letters (the embedded one, DejaVu or Noto).
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

const Rgb highlight_fill{204, 239, 255};

bool dark(Rgb c) { return std::max({c.r, c.g, c.b}) < 200; }

// Caret pixels: the caret colour (0, 173, 255), or blended with white at its antialiased edges.
bool caret_like(Rgb c) { return c.b >= 245 && c.r <= 200 && std::abs((255 - c.g) - (255 - c.r) * 82 / 255) <= 14; }

const std::string hebrew_words =  // "shalom olam zehu tekst be'ivrit", five words
    "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4\u05D5 \u05D8\u05E7\u05E1\u05D8 "
    "\u05D1\u05E2\u05D1\u05E8\u05D9\u05EA";

class Complex_text_e2e : public E2e_test {
 protected:
  Program *start_with(const Document &d) {
    std::filesystem::create_directories(data_home());
    write_file(store(), Persist::to_string(d));
    return start();
  }
  // The settled picture and the first row of its content area.
  std::optional<Image> settled(const Program &p, const std::string &name, int &top) {
    auto img = settled_shot(p.window());
    if (!img) return img;
    img->save_ppm(scratch(name + ".ppm"));
    top = content_top(*img);
    return img;
  }
  // A single click: apart from the one before by more than the double-click time.
  void click(const Program &p, int x, int y) {
    sleep_for(Millis(600));
    ASSERT_TRUE(xdotool("mousemove --window " + p.window() + " " + std::to_string(x) + " " + std::to_string(y)));
    sleep_for(Millis(60));
    ASSERT_TRUE(xdotool("click 1"));
    sleep_for(Millis(60));
  }
  // Types X, waits for the stored text to be `expected`, then undoes it and waits for `text`.
  ::testing::AssertionResult x_lands(const std::string &text, const std::string &expected) {
    if (!type_text("X")) return ::testing::AssertionFailure() << "xdotool failed";
    auto got = wait_for_document(store(), [&](const Document &d) { return d.contents == expected; });
    if (!got || got->contents != expected)
      return ::testing::AssertionFailure() << "stored " << (got ? got->contents : "(nothing)") << ", wanted "
                                           << expected;
    if (!keys("ctrl+z")) return ::testing::AssertionFailure() << "xdotool failed";
    if (!wait_for_document(store(), [&](const Document &d) { return d.contents == text; }))
      return ::testing::AssertionFailure() << "undo did not restore the text";
    return ::testing::AssertionSuccess();
  }
};

// Typed into a fresh document, Hebrew and Arabic are aligned right with the caret at the left end
// of their ink (after their last letter); Shift+Home highlights exactly their ink and moves the
// caret to its right end.
TEST_F(Complex_text_e2e, RightToLeftTextShowsItsCaretAndHighlightOverItsInk) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD", arabic = "\u0645\u0631\u062D\u0628\u0627";
  for (const std::string &text : {hebrew, arabic}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type_text(text, 250));
    const auto n = static_cast<std::int64_t>(text.size());
    ASSERT_TRUE(wait_for_document_equal(store(), Document{text, {{n, n}}}, Millis(10000)));
    int top = -1;
    auto img = settled(*p, "typed", top);
    ASSERT_TRUE(img && top >= 0);
    const Box ink = bounding_box(*img, top, top + 400, dark);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.right(), 555) << "not aligned to the right of the page (it ends at 570)";
    EXPECT_LE(ink.right(), 571);
    const Box caret = bounding_box(*img, top, top + 400, caret_like);
    ASSERT_FALSE(caret.empty()) << "no caret pixel";
    EXPECT_GE(caret.x, ink.x - 5) << "caret left of the text's end";
    EXPECT_LE(caret.right(), ink.x + 2) << "caret right of the text's end";

    ASSERT_TRUE(keys("shift+Home"));
    auto selected = settled(*p, "selected", top);
    ASSERT_TRUE(selected);
    const Box fill = bounding_box(*selected, top, top + 400, [](Rgb c) { return near(c, highlight_fill, 6); });
    ASSERT_FALSE(fill.empty()) << "no highlight";
    EXPECT_LE(fill.x, ink.x + 1);
    EXPECT_GE(fill.right(), ink.right() - 1);
    EXPECT_GE(fill.x, ink.x - 6) << "highlight wider than the text";
    EXPECT_LE(fill.right(), ink.right() + 6) << "highlight wider than the text";
    const Box moved = bounding_box(*selected, top, top + 400, [](Rgb c) { return near(c, {0, 173, 255}, 40); });
    ASSERT_FALSE(moved.empty()) << "no caret pixel";
    EXPECT_GE(moved.x, ink.right() - 3) << "caret not at the text's start (its right end)";
  }
}

// A click near the right edge of a Hebrew word lands before its first letter, near its left edge
// after its last letter.
TEST_F(Complex_text_e2e, ClicksOnAHebrewLineLandWhereItsLettersAre) {
  Program *p = start_with(Document{hebrew_words, {{0, 0}}});
  ASSERT_NE(p, nullptr);
  int top = -1;
  auto img = settled(*p, "hebrew", top);
  ASSERT_TRUE(img && top >= 0);
  // Right to left: the first word is the rightmost.
  auto words = words_on_line(*img, top + 25, top + 55, 3);
  ASSERT_EQ(words.size(), 5u) << "the line's words";
  struct Word {
    std::size_t shown;  // from the left
    std::size_t start, end;
  };
  // The third word's letters are narrow; the others begin and end with wide ones.
  for (const Word w : {Word{4, 0, 8}, Word{3, 9, 17}, Word{1, 25, 33}, Word{0, 34, 46}}) {
    SCOPED_TRACE("word at bytes " + std::to_string(w.start));
    const auto [left, right] = words[w.shown];
    click(*p, right - 1, top + 40);
    EXPECT_TRUE(x_lands(hebrew_words, hebrew_words.substr(0, w.start) + "X" + hebrew_words.substr(w.start)));
    click(*p, left + 1, top + 40);
    EXPECT_TRUE(x_lands(hebrew_words, hebrew_words.substr(0, w.end) + "X" + hebrew_words.substr(w.end)));
  }
}

// In a right-to-left line, Latin selected by the keyboard is highlighted where it is drawn: the
// Latin run, between the two Hebrew words.
TEST_F(Complex_text_e2e, LatinInAHebrewLineIsHighlightedWhereItIsDrawn) {
  const std::string text = "\u05E9\u05DC\u05D5\u05DD abc \u05E2\u05D5\u05DC\u05DD";  // "abc" at bytes 9..12
  Program *p = start_with(Document{text, {{9, 9}}});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(keys("shift+Right shift+Right shift+Right"));
  sleep_for(Millis(200));
  int top = -1;
  auto img = settled(*p, "latin-selected", top);
  ASSERT_TRUE(img && top >= 0);
  // Shown from the left: the second Hebrew word, "abc", the first.
  auto words = words_on_line(*img, top + 25, top + 55, 3);
  ASSERT_EQ(words.size(), 3u);
  const Box fill = bounding_box(*img, top, top + 400, [](Rgb c) { return near(c, highlight_fill, 6); });
  ASSERT_FALSE(fill.empty()) << "no highlight";
  EXPECT_LE(fill.x, words[1].first + 1);
  EXPECT_GE(fill.right(), words[1].second - 1);
  EXPECT_GT(fill.x, words[0].second) << "the highlight reaches into the Hebrew on the left";
  EXPECT_LT(fill.right(), words[2].first) << "the highlight reaches into the Hebrew on the right";
  ASSERT_TRUE(type_text("X"));
  EXPECT_TRUE(wait_for_document(store(), [&](const Document &d) {
    return d.contents == "\u05E9\u05DC\u05D5\u05DD X \u05E2\u05D5\u05DC\u05DD";
  }));
}

// A click on the right half of a flag or of an e with a combining accent lands after all of it,
// on the left half before it: typing never goes inside one.
TEST_F(Complex_text_e2e, AClickOnAFlagOrAnAccentedLetterLandsBeforeOrAfterAllOfIt) {
  const std::string flag = "\U0001F1EB\U0001F1F7", accented = "e\u0301";
  const std::string text = "ab " + flag + " " + accented + " cd";  // flag at bytes 3..11, é at 12..15
  Program *p = start_with(Document{text, {{0, 0}}});
  ASSERT_NE(p, nullptr);
  int top = -1;
  auto img = settled(*p, "clusters", top);
  ASSERT_TRUE(img && top >= 0);
  // Columns with any ink, colour too: "ab", the flag (in one piece or more), "é", "cd".
  std::vector<std::pair<int, int>> marks;
  {
    Image inked = *img;
    for (int y = top + 22; y < top + 58; ++y)
      for (int x = 0; x < inked.width; ++x) {
        std::uint8_t *px = &inked.rgb[(static_cast<std::size_t>(y) * inked.width + x) * 3];
        if (!(img->at(x, y) == Rgb{255, 255, 255}) && !caret_like(img->at(x, y))) px[0] = px[1] = px[2] = 0;
      }
    marks = words_on_line(inked, top + 22, top + 58, 3);
  }
  ASSERT_GE(marks.size(), 4u);
  const int flag_left = marks[1].first, flag_right = marks[marks.size() - 3].second;
  const auto [e_left, e_right] = marks[marks.size() - 2];
  const std::string before_flag = "ab X" + flag + " " + accented + " cd",
                    after_flag = "ab " + flag + "X " + accented + " cd",
                    before_e = "ab " + flag + " X" + accented + " cd", after_e = "ab " + flag + " " + accented + "X cd";
  click(*p, flag_left + (flag_right - flag_left) * 3 / 4, top + 40);
  EXPECT_TRUE(x_lands(text, after_flag));
  click(*p, flag_left + (flag_right - flag_left) / 4, top + 40);
  EXPECT_TRUE(x_lands(text, before_flag));
  click(*p, e_right - 1, top + 40);
  EXPECT_TRUE(x_lands(text, after_e));
  click(*p, e_left + 1, top + 40);
  EXPECT_TRUE(x_lands(text, before_e));
}

// A stored paragraph holding a carriage return is one line, the caret shows after the return,
// and typing there keeps the return's byte.
TEST_F(Complex_text_e2e, ACarriageReturnInAStoredParagraphStaysOnItsLine) {
  Program *p = start_with(Document{"ab\rcd", {{3, 3}}});
  ASSERT_NE(p, nullptr);
  int top = -1;
  auto img = settled(*p, "carriage-return", top);
  ASSERT_TRUE(img && top >= 0);
  const Box ink = bounding_box(*img, top, top + 400, dark);
  ASSERT_FALSE(ink.empty());
  EXPECT_LT(ink.height, 22) << "the paragraph takes more than one line";
  const Box caret = bounding_box(*img, top, top + 400, caret_like);
  ASSERT_FALSE(caret.empty()) << "no caret pixel";
  EXPECT_GT(caret.x, ink.x + 12) << "caret not after \"ab\" and the return";
  EXPECT_LT(caret.right(), ink.right() - 8) << "caret not before \"cd\"";
  ASSERT_TRUE(type_text("X"));
  EXPECT_TRUE(wait_for_document_equal(store(), Document{"ab\rXcd", {{4, 4}}}));
}

}  // namespace
}  // namespace penlark::e2e
