// The scrollbar in the real program: GTK's overlay scrollbar shows at the right edge when the
// pointer moves over the window, its thumb dragged to the bottom shows the document's end as the
// wheel does, and a click in its trough pages down.
#include <algorithm>
#include <optional>
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

using Scrollbar_e2e = E2e_test;

bool is_white(Rgb c) { return c == Rgb{255, 255, 255}; }

// Columns [x0, x1) of the rows [y0, y1) that are not white.
int marked(const Image &img, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += is_white(img.at(x, y)) ? 0 : 1;
  return n;
}

// The scrollbar's thumb, shown in full: the grey box in the strip at the content's right edge.
Box thumb_of(const Image &img, int top) {
  int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
  for (int y = top; y < top + 400; ++y)
    for (int x = img.width - scrollbar_strip; x < img.width; ++x) {
      const Rgb c = img.at(x, y);
      if (c.r + c.g + c.b >= 3 * 200) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Moves the pointer to the content's right edge and waits until the scrollbar shows there wide,
// as it does under the pointer; its thumb then, or none.
std::optional<Box> hover_scrollbar(const Program &p, int top, int y, std::optional<Image> *shot = nullptr) {
  const std::optional<Image> any = screenshot(p.window());
  if (!any) return std::nullopt;
  if (!xdotool("mousemove --window " + p.window() + " " + std::to_string(any->width - 5) + " " + std::to_string(y)))
    return std::nullopt;
  Box thumb;
  std::optional<Image> img;
  const bool shown = poll_until(
      [&] {
        img = settled_shot(p.window(), Millis(3000));
        if (!img) return false;
        thumb = thumb_of(*img, top);
        return !thumb.empty() && thumb.height >= 20 && thumb.width >= 6;
      },
      Millis(6000), Millis(100));
  if (shot) *shot = img;
  return shown ? std::optional<Box>(thumb) : std::nullopt;
}

std::string long_document() {
  std::string contents;
  for (int i = 0; i < 200; ++i)
    contents += (i ? "\n" : "") + std::string("Paragraph ") + std::to_string(i) + " of many.";
  return contents;
}

TEST_F(Scrollbar_e2e, ShowsOnMotionAndItsThumbDraggedToTheBottomShowsTheEnd) {
  write_file(store(), Persist::to_string(Document{long_document(), {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  const std::optional<Image> at_start = settled_shot(p->window());
  ASSERT_TRUE(at_start);
  const int top = content_top(*at_start);
  ASSERT_GE(top, 0);
  const int right = at_start->width;
  // No scrollbar until the view scrolls or the pointer moves.
  EXPECT_EQ(marked(*at_start, right - scrollbar_strip, right, top, top + 400), 0);

  // Near the right edge the bar shows, wide, its thumb at the top.
  std::optional<Image> shown;
  const std::optional<Box> found = hover_scrollbar(*p, top, top + 200, &shown);
  ASSERT_TRUE(found) << "no scrollbar at the right edge";
  shown->save_ppm(scratch("scrollbar.ppm"));
  const Box thumb = *found;
  EXPECT_GE(thumb.x, right - scrollbar_strip);
  EXPECT_LT(thumb.y, top + 60) << "the thumb is not at the top";

  // Dragged from its middle to past the bottom: the document's end, as far as the wheel goes.
  const int grab = thumb.y + thumb.height / 2;
  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " " + std::to_string(thumb.x + thumb.width / 2) + " " +
                      std::to_string(grab) + " mousedown 1"));
  for (int y = grab; y <= top + 420; y += 20)
    ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " " + std::to_string(thumb.x + thumb.width / 2) + " " +
                        std::to_string(y)));
  ASSERT_TRUE(xdotool("mouseup 1"));
  const std::optional<Image> dragged = settled_shot(p->window());
  ASSERT_TRUE(dragged);
  dragged->save_ppm(scratch("dragged.ppm"));
  ASSERT_FALSE(same_page(*dragged, *at_start)) << "the drag did not scroll";

  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " 300 " + std::to_string(top + 200)));
  ASSERT_TRUE(xdotool("click --repeat 10 --delay 20 4"));  // up a little
  ASSERT_TRUE(xdotool("click --repeat 100 --delay 5 5"));  // then down to the end
  std::optional<Image> wheeled;
  EXPECT_TRUE(poll_until(
      [&] {
        wheeled = settled_shot(p->window());
        return wheeled && same_page(*wheeled, *dragged);
      },
      Millis(8000), Millis(200)))
      << "the end the wheel reaches differs from the dragged thumb's";
  if (wheeled) wheeled->save_ppm(scratch("wheeled.ppm"));

  // Moving the thumb is not an edit.
  const Stored stored = read_stored(store());
  ASSERT_TRUE(stored.document) << stored.problem;
  EXPECT_EQ(stored.document->contents, long_document());
}

TEST_F(Scrollbar_e2e, AClickInTheTroughPagesDown) {
  write_file(store(), Persist::to_string(Document{long_document(), {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  const std::optional<Image> before = settled_shot(p->window());
  ASSERT_TRUE(before);
  const int top = content_top(*before);
  ASSERT_GE(top, 0);
  ASSERT_TRUE(hover_scrollbar(*p, top, top + 380)) << "no scrollbar under the pointer";
  ASSERT_TRUE(xdotool("click 1"));
  std::optional<Image> after;
  ASSERT_TRUE(poll_until(
      [&] {
        after = settled_shot(p->window());
        return after && !same_page(*after, *before);
      },
      Millis(8000), Millis(100)))
      << "the click did not scroll";
  after->save_ppm(scratch("paged.ppm"));
  // Nine tenths of the window's 400 rows, as GTK's text views page: every row that still shows
  // moved up by 360.
  EXPECT_GE(rows_matching_shift(*before, *after, top, 360), 0.98);
}

}  // namespace
}  // namespace penlark::e2e
