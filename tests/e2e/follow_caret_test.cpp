// The view follows the caret in the real program: after typing far past the bottom of the
// window, the caret is on screen, at the end of the last line, with a line's room below it; at
// the document's ends the page's margin shows, as at start; and a long document resized to
// another width and back shows the same paragraphs at the same place.
#include <cstdio>
#include <string>
#include <utility>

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

// The window's outer size, as X has it.
std::optional<std::pair<int, int>> window_size(const std::string &window) {
  const Command_result r = shell("xdotool getwindowgeometry " + window);
  const std::size_t at = r.out.find("Geometry: ");
  int w = 0, h = 0;
  if (r.status != 0 || at == std::string::npos || std::sscanf(r.out.c_str() + at, "Geometry: %dx%d", &w, &h) != 2)
    return std::nullopt;
  return std::pair{w, h};
}

// Resizes the window and waits until its picture has that width and has settled.
std::optional<Image> resized_shot(const std::string &window, int width, int height) {
  if (!xdotool("windowsize " + window + " " + std::to_string(width) + " " + std::to_string(height))) return std::nullopt;
  std::optional<Image> img;
  poll_until(
      [&] {
        img = settled_shot(window);
        return img && img->width == width;
      },
      Millis(10000), Millis(100));
  return img && img->width == width ? img : std::nullopt;
}

// Ctrl+Home and Ctrl+End from a view the wheel moved: the last line 30 points above the window's
// bottom, where the wheel finds nothing further to show; the first line 30 points below its top,
// the picture exactly the one at start.
TEST_F(Follow_e2e, TheDocumentsEndsShowThePagesMarginFromAScrolledView) {
  std::string contents;
  for (int i = 0; i < 60; ++i) contents += "Paragraph " + std::to_string(i) + " of a document longer than the window.\n";
  contents += "The last line";
  write_file(store(), Persist::to_string(Document{contents, {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  const std::optional<Image> at_start = settled_shot(p->window());
  ASSERT_TRUE(at_start);
  const int top = content_top(*at_start);
  ASSERT_GE(top, 0);
  const int bottom = top + 400;
  ASSERT_LE(bottom, at_start->height);
  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " 300 " + std::to_string(top + 200)));

  // Down by the wheel, then Ctrl+End.
  ASSERT_TRUE(xdotool("click --repeat 12 --delay 30 5"));
  ASSERT_TRUE(keys("ctrl+End"));
  std::optional<Image> at_end;
  Box caret;
  ASSERT_TRUE(poll_until(
      [&] {
        at_end = settled_shot(p->window());
        caret = at_end ? bounding_box(*at_end, top, bottom, is_caret) : Box{};
        return !caret.empty() && caret.y > top + 200;
      },
      Millis(8000), Millis(100)))
      << "no caret in the window's lower half after Ctrl+End";
  at_end->save_ppm(scratch("at-end.ppm"));
  // The caret stands a little above and below its line.
  EXPECT_NEAR(bottom - (caret.bottom() + 1), 30, 3) << "room under the last line";
  // The view is at the end already: the wheel moves nothing.
  ASSERT_TRUE(xdotool("click --repeat 2 --delay 60 5"));
  const std::optional<Image> wheeled = settled_shot(p->window());
  ASSERT_TRUE(wheeled);
  EXPECT_TRUE(same_page(*wheeled, *at_end)) << "the wheel moved the view on after Ctrl+End";

  // Up by the wheel, then Ctrl+Home: the picture at start.
  ASSERT_TRUE(xdotool("click --repeat 12 --delay 30 4"));
  ASSERT_TRUE(keys("ctrl+Home"));
  std::optional<Image> at_home;
  EXPECT_TRUE(poll_until(
      [&] {
        at_home = settled_shot(p->window());
        return at_home && same_page(*at_home, *at_start);
      },
      Millis(8000), Millis(200)))
      << "Ctrl+Home did not give back the picture at start; its caret is at "
      << (at_home ? bounding_box(*at_home, top, bottom, is_caret).y - top : -1) << " below the top";
  if (at_home) at_home->save_ppm(scratch("at-home.ppm"));
}

// A long document (laid out where the window shows it, estimated elsewhere) scrolled far down,
// made 100 pixels wider and then narrow again, shows the very picture it showed before.
TEST_F(Follow_e2e, AWidthRoundTripInALongDocumentComesBackToTheSameView) {
  // 6,000 paragraphs of 40 to 400 bytes, words of varied lengths.
  std::string contents;
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  static const char *words[] = {"a", "of", "word", "penlark", "estimate", "wrapping", "x", "paragraphs"};
  for (int i = 0; i < 6000; ++i) {
    if (i) contents += '\n';
    const std::size_t length = 40 + next(360);
    std::string paragraph = std::to_string(i);
    while (paragraph.size() < length) paragraph += std::string(" ") + words[next(8)];
    contents += paragraph;
  }
  write_file(store(), Persist::to_string(Document{contents, {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  const std::optional<Image> at_start = settled_shot(p->window());
  ASSERT_TRUE(at_start);
  const int top = content_top(*at_start);
  ASSERT_GE(top, 0);
  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " 300 " + std::to_string(top + 200)));
  // About 350 paragraphs down, every one of them shown on the way.
  ASSERT_TRUE(xdotool("click --repeat 1500 --delay 2 5"));
  std::optional<Image> before;
  ASSERT_TRUE(poll_until(
      [&] {
        before = settled_shot(p->window());
        return before && !same_page(*before, *at_start);
      },
      Millis(15000), Millis(200)));
  before->save_ppm(scratch("before.ppm"));
  const auto size = window_size(p->window());
  ASSERT_TRUE(size);
  ASSERT_EQ(size->first, at_start->width);

  const std::optional<Image> wider = resized_shot(p->window(), size->first + 100, size->second);
  ASSERT_TRUE(wider) << "the window did not become wider";
  wider->save_ppm(scratch("wider.ppm"));
  const std::optional<Image> back = resized_shot(p->window(), size->first, size->second);
  ASSERT_TRUE(back) << "the window did not become narrow again";
  back->save_ppm(scratch("back.ppm"));
  EXPECT_TRUE(same_page(*back, *before)) << "the view after the round trip differs from the one before it";
}

}  // namespace
}  // namespace penlark::e2e
