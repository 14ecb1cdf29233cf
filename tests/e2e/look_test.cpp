// What the window shows, from screenshots of the real program drawn by GTK's default renderer:
// a 600 x 400 white content area under the menu bar, the first paragraph 30 points from its
// left and top, a 2-point blue caret, and the selection highlight in its fill and outline colours.
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

const Rgb white{255, 255, 255};
const Rgb caret_colour{0, 173, 255};         // (0, 0.678, 1)
const Rgb highlight_fill{204, 239, 255};     // (0.8, 0.937, 1)
const Rgb highlight_outline{157, 224, 255};  // (0.616, 0.878, 1)

bool dark(Rgb c) { return c.r + c.g + c.b < 3 * 110; }

// Caret pixels: the caret colour, or the caret blended with white at its antialiased edges
// (blue stays full, red and green fall together).
bool caret_like(Rgb c) { return c.b >= 245 && c.r <= 200 && std::abs((255 - c.g) - (255 - c.r) * 82 / 255) <= 14; }

class Look_e2e : public E2e_test {
 protected:
  // A picture of the window once `ready` holds for it (given the picture and its content top)
  // and the picture has stopped changing (the first frames of a window may be unfinished), also
  // written to the scratch directory.
  std::optional<Image> shot_when(const Program &p, const std::string &name,
                                 const std::function<bool(const Image &, int)> &ready) {
    std::optional<Image> img, previous;
    poll_until(
        [&] {
          previous = std::move(img);
          img = screenshot(p.window());
          if (!img || !previous || img->rgb != previous->rgb) return false;
          const int top = content_top(*img);
          return top >= 0 && ready(*img, top);
        },
        Millis(10000), Millis(150));
    if (img) img->save_ppm(scratch(name + ".ppm"));
    return img;
  }
};

TEST_F(Look_e2e, WhitePageTextAtThePaddingCaretAndSelectionColours) {
  Program *p = start(Program_options{.software_rendering = false, .environment = {}});
  ASSERT_NE(p, nullptr);

  // The empty document: only the caret at the first paragraph's start.
  auto empty = shot_when(*p, "empty", [](const Image &img, int top) {
    return !bounding_box(img, top, top + 400, [](Rgb c) { return near(c, caret_colour, 12); }).empty();
  });
  ASSERT_TRUE(empty) << "no screenshot";
  const int top = content_top(*empty);
  ASSERT_GE(top, 1) << "no white content area under the menu bar";
  EXPECT_EQ(empty->width, 600);
  EXPECT_EQ(empty->height - top, 400) << "content area height";
  const Box marks = bounding_box(*empty, top, top + 400, [](Rgb c) { return c != white; });
  ASSERT_FALSE(marks.empty()) << "the empty document shows no caret";
  EXPECT_GE(marks.x, 26);
  EXPECT_LE(marks.right(), 34);
  EXPECT_GE(marks.y - top, 24);
  EXPECT_LE(marks.bottom() - top, 62);

  ASSERT_TRUE(type_text("Hello world"));
  ASSERT_TRUE(wait_for_document_equal(store(), Persist::Document{"Hello world", {{11, 11}}}, Millis(8000)));
  auto typed = shot_when(*p, "typed", [](const Image &img, int content) {
    const Box text = bounding_box(img, content, content + 400, dark);
    const Box caret = bounding_box(img, content, content + 400, [](Rgb c) { return near(c, caret_colour, 12); });
    return !text.empty() && text.width > 40 && !caret.empty() && caret.x > text.right() - 4;
  });
  ASSERT_TRUE(typed);

  // White everywhere but the text and the caret.
  int white_pixels = 0;
  for (int y = top; y < top + 400; ++y)
    for (int x = 0; x < typed->width; ++x) white_pixels += typed->at(x, y) == white;
  EXPECT_GE(white_pixels, typed->width * 400 * 97 / 100);
  for (auto [x, y] : {std::pair{0, 0}, {599, 0}, {0, 399}, {599, 399}, {300, 200}})
    EXPECT_EQ(typed->at(x, top + y), white) << "at (" << x << ", " << y << ")";

  // The first paragraph starts 30 points in from the left and from the top.
  const Box text = bounding_box(*typed, top, top + 400, dark);
  ASSERT_FALSE(text.empty());
  EXPECT_GE(text.x, 30);
  EXPECT_LE(text.x, 33);
  EXPECT_GE(text.y - top, 30);
  EXPECT_LE(text.y - top, 40);
  EXPECT_LT(text.bottom() - top, 56) << "one line of text";

  // The caret: the caret colour, a bar after the text that spans the line, 2 points wide.
  const Box caret = bounding_box(*typed, top, top + 400, [](Rgb c) { return near(c, caret_colour, 12); });
  ASSERT_FALSE(caret.empty());
  EXPECT_GE(caret.x, text.right() - 3);
  EXPECT_LE(caret.x, text.right() + 6);
  EXPECT_LE(caret.y, text.y);
  EXPECT_GE(caret.bottom(), text.bottom());
  EXPECT_GE(caret.height, 18);
  EXPECT_LE(caret.height, 34);
  // Across its middle row, the caret's coverage (1 - red/255 of each caret pixel) adds up to its
  // width, whether it sits on whole pixels or straddles them.
  const int mid = caret.y + caret.height / 2;
  double coverage = 0;
  int columns = 0;
  for (int x = caret.x - 3; x <= caret.right() + 3; ++x) {
    Rgb c = typed->at(x, mid);
    if (c == white || !caret_like(c)) continue;
    coverage += 1.0 - c.r / 255.0;
    ++columns;
  }
  EXPECT_NEAR(coverage, 2.0, 0.35) << "over " << columns << " columns";
  EXPECT_GE(columns, 2);
  EXPECT_LE(columns, 3);

  // Shift+Left three times: a highlight over "rld" in the fill colour, outlined, caret at its
  // left end.
  ASSERT_TRUE(keys("shift+Left shift+Left shift+Left"));
  auto selected = shot_when(*p, "selected", [](const Image &img, int content) {
    return bounding_box(img, content, content + 400, [](Rgb c) { return near(c, highlight_fill, 6); }).width > 10;
  });
  ASSERT_TRUE(selected);
  const Box fill = bounding_box(*selected, top, top + 400, [](Rgb c) { return near(c, highlight_fill, 6); });
  const Box outline = bounding_box(*selected, top, top + 400, [](Rgb c) { return near(c, highlight_outline, 8); });
  ASSERT_FALSE(fill.empty()) << "no highlight fill";
  ASSERT_FALSE(outline.empty()) << "no highlight outline";
  int fill_pixels = 0;
  for (int y = fill.y; y <= fill.bottom(); ++y)
    for (int x = fill.x; x <= fill.right(); ++x) fill_pixels += near(selected->at(x, y), highlight_fill, 6);
  EXPECT_GE(fill_pixels, 100);
  EXPECT_LE(outline.x, fill.x);
  EXPECT_GE(outline.right(), fill.right());
  EXPECT_LE(outline.y, fill.y);
  EXPECT_GE(outline.bottom(), fill.bottom());
  // Three letters at the end of the line: right of the middle of the text, ending with it.
  EXPECT_GT(fill.x, text.x + text.width / 2);
  EXPECT_GE(fill.right(), text.right() - 3);
  EXPECT_LE(fill.right(), text.right() + 4);
  EXPECT_GE(fill.height, 18);
  EXPECT_LE(fill.height, 34);
  EXPECT_LE(fill.y, text.y);
  const Box caret_now = bounding_box(*selected, top, top + 400, [](Rgb c) { return near(c, caret_colour, 12); });
  ASSERT_FALSE(caret_now.empty());
  EXPECT_GE(caret_now.x, outline.x - 3);
  EXPECT_LE(caret_now.right(), fill.x + 3);
}

// Another window takes the keyboard: this one shows no caret and its selection in grey; given
// the keyboard back, the caret and the blue highlight return.
TEST_F(Look_e2e, AnInactiveWindowHidesItsCaretAndGreysItsSelection) {
  const Rgb muted_fill{225, 228, 231};  // (0.882, 0.894, 0.906)
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("Hello world"));
  ASSERT_TRUE(keys("shift+Home"));
  auto has = [](const Image &img, int top, Rgb colour, int tolerance) {
    return !bounding_box(img, top, top + 400, [&](Rgb c) { return near(c, colour, tolerance); }).empty();
  };
  auto active = shot_when(*p, "active", [&](const Image &img, int top) {
    return has(img, top, highlight_fill, 6) && has(img, top, caret_colour, 12);
  });
  ASSERT_TRUE(active);
  EXPECT_FALSE(has(*active, content_top(*active), muted_fill, 2));

  // A second editor (of another directory) beside it takes the keyboard.
  Program *other = start(Program_options{.environment = {"XDG_DATA_HOME=" + scratch("other-data")}});
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(xdotool("windowmove " + other->window() + " 640 0"));
  auto inactive = shot_when(*p, "inactive", [&](const Image &img, int top) {
    return has(img, top, muted_fill, 2) && !has(img, top, caret_colour, 12) && !has(img, top, highlight_fill, 6);
  });
  ASSERT_TRUE(inactive);
  const int top = content_top(*inactive);
  EXPECT_FALSE(has(*inactive, top, caret_colour, 12)) << "an inactive window shows its caret";
  EXPECT_FALSE(has(*inactive, top, highlight_fill, 6)) << "an inactive window's selection is blue";
  EXPECT_TRUE(has(*inactive, top, muted_fill, 2)) << "no grey selection";
  // The same text in the same place.
  EXPECT_EQ(bounding_box(*inactive, top, top + 400, dark).width,
            bounding_box(*active, content_top(*active), content_top(*active) + 400, dark).width);

  ASSERT_TRUE(xdotool("windowfocus " + p->window()));
  auto again = shot_when(*p, "active-again", [&](const Image &img, int shot_top) {
    return has(img, shot_top, highlight_fill, 6) && has(img, shot_top, caret_colour, 12);
  });
  EXPECT_TRUE(again) << "the caret and the highlight did not come back";
}

// The CPU time the process has used so far, in clock ticks.
long cpu_ticks(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// GTK's settings make the caret blink: it goes off and on again after a key, and stays on once
// the timeout has passed, after which the program does no work at all.
TEST_F(Look_e2e, TheCaretBlinksAsGtkSaysThenStaysAndTheProgramIdles) {
  Program *p = start(Program_options{.gtk_settings = "gtk-cursor-blink = true\n"
                                                     "gtk-cursor-blink-time = 600\n"
                                                     "gtk-cursor-blink-timeout = 3\n",
                                    .environment = {}});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("x"));
  const auto typed = std::chrono::steady_clock::now();
  auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count(); };
  // Samples of whether the caret shows, until well past the timeout.
  std::vector<std::pair<double, bool>> samples;
  while (since() < 4.5) {
    const auto img = screenshot(p->window());
    ASSERT_TRUE(img);
    const int top = content_top(*img);
    samples.push_back(
        {since(), !bounding_box(*img, top, top + 400, [](Rgb c) { return near(c, caret_colour, 12); }).empty()});
  }
  int off_while_blinking = 0, on_while_blinking = 0, off_after = 0, after = 0;
  for (const auto &[t, shown] : samples) {
    if (t > 0.7 && t < 2.9) (shown ? on_while_blinking : off_while_blinking) += 1;
    if (t > 3.3) {
      ++after;
      off_after += !shown;
    }
  }
  EXPECT_GT(off_while_blinking, 0) << "the caret never went off";
  EXPECT_GT(on_while_blinking, 0) << "the caret never came back on";
  EXPECT_GT(after, 0);
  EXPECT_EQ(off_after, 0) << "the caret was off after the timeout";
  // Idle: no frames, no work.
  const long before = cpu_ticks(p->pid());
  sleep_for(Millis(1500));
  EXPECT_LE(cpu_ticks(p->pid()) - before, 1) << "the program works while idle";
}

// The fraction of horizontally and vertically neighbouring pixel pairs in `box` that are equal,
// over pairs with a mark in them. A picture drawn at half the resolution and scaled up has
// almost every pair at an even offset equal; one drawn at full resolution does not.
double doubled_pairs(const Image &img, const Box &box) {
  int equal = 0, pairs = 0;
  for (int y = box.y; y + 1 <= box.bottom(); y += 2)
    for (int x = box.x; x + 1 <= box.right(); x += 2) {
      const Rgb a = img.at(x, y), b = img.at(x + 1, y), c = img.at(x, y + 1);
      if (a == white && b == white && c == white) continue;
      pairs += 2;
      equal += (a == b) + (a == c);
    }
  return pairs ? static_cast<double>(equal) / pairs : 1.0;
}

// GDK_SCALE=2: the same layout in points, drawn at twice the resolution. The text and caret of
// one document, shown at scale 1 and then at scale 2, sit at twice the pixel offsets, and the
// scale-2 picture is not a scaled-up scale-1 one: the caret is 4 device pixels wide and the
// glyphs' edges fall on single pixels.
TEST_F(Look_e2e, Scale2DrawsAtTwiceTheResolutionWithTheSameLayout) {
  struct Shot {
    Image img;
    int top = -1;
    Box text, caret;
  };
  auto show = [&](int scale) -> std::optional<Shot> {
    Program *p = start(Program_options{.software_rendering = false,
                                       .environment = {"GDK_SCALE=" + std::to_string(scale), "GDK_DPI_SCALE=1"}});
    if (!p) return std::nullopt;
    if (scale == 1) {
      if (!type_text("Hello world")) return std::nullopt;
      if (!wait_for_document_equal(store(), Persist::Document{"Hello world", {{11, 11}}}, Millis(8000)))
        return std::nullopt;
    }
    const int height = 400 * scale;
    auto img = shot_when(*p, "scale" + std::to_string(scale), [&](const Image &i, int top) {
      const Box text = bounding_box(i, top, top + height, dark);
      const Box caret = bounding_box(i, top, top + height, [](Rgb c) { return near(c, caret_colour, 12); });
      return text.width > 40 * scale && !caret.empty() && caret.x > text.right() - 4 * scale;
    });
    if (!img) return std::nullopt;
    Shot s{*img, content_top(*img), {}, {}};
    s.text = bounding_box(s.img, s.top, s.top + height, dark);
    s.caret = bounding_box(s.img, s.top, s.top + height, [](Rgb c) { return near(c, caret_colour, 12); });
    EXPECT_TRUE(keys("ctrl+q"));
    EXPECT_TRUE(p->wait_exit(Millis(15000))) << "still running after Ctrl+Q";
    return s;
  };
  const auto one = show(1);
  ASSERT_TRUE(one) << "no picture at scale 1";
  const auto two = show(2);
  ASSERT_TRUE(two) << "no picture at scale 2";

  // The window is 600 x 400 points: 1200 x 800 device pixels of content.
  EXPECT_EQ(two->img.width, 1200);
  EXPECT_EQ(two->img.height - two->top, 800);
  // The same layout in points: every offset doubles.
  EXPECT_NEAR(two->text.x, 2 * one->text.x, 2);
  EXPECT_NEAR(two->text.y - two->top, 2 * (one->text.y - one->top), 3);
  EXPECT_NEAR(two->text.width, 2 * one->text.width, 4);
  EXPECT_NEAR(two->text.height, 2 * one->text.height, 4);
  EXPECT_NEAR(two->caret.x, 2 * one->caret.x, 3);
  EXPECT_NEAR(two->caret.height, 2 * one->caret.height, 4);

  // The 2-point caret covers 4 device pixels across its middle row.
  const int mid = two->caret.y + two->caret.height / 2;
  double coverage = 0;
  int columns = 0;
  for (int x = two->caret.x - 3; x <= two->caret.right() + 3; ++x) {
    const Rgb c = two->img.at(x, mid);
    if (c == white || !caret_like(c)) continue;
    coverage += 1.0 - c.r / 255.0;
    ++columns;
  }
  EXPECT_NEAR(coverage, 4.0, 0.5) << "over " << columns << " columns";
  EXPECT_LE(columns, 5);

  // Crisp text: not a picture of pixel pairs.
  EXPECT_LT(doubled_pairs(two->img, two->text), 0.8);
}

}  // namespace
}  // namespace penlark::e2e
