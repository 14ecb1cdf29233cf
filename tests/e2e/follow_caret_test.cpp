// The view follows the caret in the real program: after typing far past the bottom of the
// window, the caret is on screen, at the end of the last line, with a line's room below it.
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

const Rgb caret_colour{0, 173, 255};
bool is_caret(Rgb c) { return near(c, caret_colour, 12); }
bool is_ink(Rgb c) { return c.r + c.g + c.b < 3 * 140; }

using Follow_e2e = E2e_test;

TEST_F(Follow_e2e, TheCaretStaysVisibleAfterTypingThirtyLinesPastTheBottom) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  // About a dozen paragraphs fill the 400-point window; 45 go 30 past its bottom.
  std::string text;
  for (int i = 1; i <= 45; ++i) text += i == 45 ? "last" : "x" + std::to_string(i) + "\n";
  ASSERT_TRUE(type_text(text, 8));
  const auto n = static_cast<std::int64_t>(text.size());
  ASSERT_TRUE(wait_for_document_equal(store(), Document{text, {{n, n}}}, Millis(15000)));

  std::optional<Image> img;
  int top = -1;
  Box caret;
  // The frame after the last key may still be coming.
  ASSERT_TRUE(poll_until(
      [&] {
        img = shot(*p, "after-typing");
        if (!img) return false;
        top = content_top(*img);
        if (top < 0) return false;
        caret = bounding_box(*img, top, std::min(top + 400, img->height), is_caret);
        return !caret.empty();
      },
      Millis(8000), Millis(200)))
      << "no caret in the window after typing past its bottom";
  // Inside the window with room below it (the view keeps about a line's height there).
  EXPECT_GE(caret.y, top);
  EXPECT_LE(caret.bottom(), top + 400 - 12);
  EXPECT_GE(caret.height, 18);
  // The last line's text ("last") ends where the caret stands, on the same row.
  const Box last_line = bounding_box(*img, caret.y, caret.y + caret.height, is_ink);
  ASSERT_FALSE(last_line.empty());
  EXPECT_LE(last_line.right(), caret.x + 2);
  EXPECT_GE(last_line.right(), caret.x - 8);
}

}  // namespace
}  // namespace penlark::e2e
