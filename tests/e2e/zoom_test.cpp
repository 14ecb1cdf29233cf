// Zoom in the real program: Ctrl+plus and Ctrl with the wheel enlarge the text, Ctrl+minus makes
// it smaller, the page's margin stays, and Ctrl+0 gives back the first picture.
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

using Zoom_e2e = E2e_test;

bool is_ink(Rgb c) { return c.r + c.g + c.b < 3 * 140; }

TEST_F(Zoom_e2e, TheKeysAndTheWheelStepTheTextsSizeAndCtrl0GoesBack) {
  write_file(store(), Persist::to_string(Document{"Hello zoom\nsecond line", {{11, 11}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  const std::optional<Image> at_start = settled_shot(p->window());
  ASSERT_TRUE(at_start);
  const int top = content_top(*at_start);
  ASSERT_GE(top, 0);
  // The first line's ink: "Hello zoom", from the page's margin.
  const auto first_line = [&](const Image &img) { return bounding_box(img, top, top + 52, is_ink); };
  const Box normal = first_line(*at_start);
  ASSERT_FALSE(normal.empty());
  EXPECT_NEAR(normal.x, 30, 2);

  // Three steps up: 15, 17, 19, 21 points.
  ASSERT_TRUE(keys("ctrl+plus ctrl+plus ctrl+equal"));
  std::optional<Image> larger;
  ASSERT_TRUE(poll_until(
      [&] {
        larger = settled_shot(p->window());
        return larger && first_line(*larger).width > normal.width;
      },
      Millis(8000), Millis(100)))
      << "Ctrl+plus did not enlarge the text";
  larger->save_ppm(scratch("larger.ppm"));
  const Box big = first_line(*larger);
  EXPECT_NEAR(static_cast<double>(big.width) / normal.width, 21.0 / 15, 0.08);
  EXPECT_NEAR(big.x, 30, 2) << "the margin changed";

  // Back to the default size: the very first picture.
  ASSERT_TRUE(keys("ctrl+0"));
  EXPECT_TRUE(poll_until(
      [&] {
        const std::optional<Image> img = settled_shot(p->window());
        return img && same_page(*img, *at_start);
      },
      Millis(8000), Millis(100)))
      << "Ctrl+0 did not give back the first picture";

  // Ctrl+minus, and Ctrl with the wheel down, make it smaller; the wheel up enlarges it again.
  ASSERT_TRUE(keys("ctrl+minus"));
  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " 300 " + std::to_string(top + 200)));
  ASSERT_TRUE(xdotool("keydown ctrl click 5 keyup ctrl"));
  std::optional<Image> smaller;
  ASSERT_TRUE(poll_until(
      [&] {
        smaller = settled_shot(p->window());
        return smaller && first_line(*smaller).width < normal.width * 12 / 15 + 3;
      },
      Millis(8000), Millis(100)))
      << "Ctrl+minus and the wheel did not make the text smaller";
  ASSERT_TRUE(xdotool("keydown ctrl click 4 click 4 keyup ctrl"));
  EXPECT_TRUE(poll_until(
      [&] {
        const std::optional<Image> img = settled_shot(p->window());
        return img && same_page(*img, *at_start);
      },
      Millis(8000), Millis(100)))
      << "two steps up did not come back to the default size";

  // Zooming is not an edit.
  const Stored stored = read_stored(store());
  ASSERT_TRUE(stored.document) << stored.problem;
  EXPECT_EQ(stored.document->contents, "Hello zoom\nsecond line");
}

}  // namespace
}  // namespace penlark::e2e
