// The layout that keeps what did not change, the paint that skips what the window does not
// show and the frame that draws nothing when nothing changed must give exactly what the full
// passes give. Random sessions of typing, deleting, splitting, joining, moving, selecting,
// clicking, dragging, scrolling and resizing run through the editor; after every step the
// stored tree is compared with a full layout of it, and what the window shows with a full
// paint of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/equivalence/describe.h"
#include "tests/support/editor_fixture.h"
#include "ui/layout.h"

namespace penlark::editor::testing {
namespace {

std::string paragraph(std::mt19937 &rng) {
  static const char *words[] = {"a", "bb", "word", "café", "日本", "wrapping", "x", "longerwordthanmost"};
  std::uniform_int_distribution<int> n(0, 12), w(0, 7);
  std::string p;
  for (int i = n(rng); i > 0; --i) {
    if (!p.empty()) p += ' ';
    p += words[w(rng)];
  }
  return p;
}

class Equivalence : public Editor_test, public ::testing::WithParamInterface<unsigned> {
 protected:
  // The stored tree is what a full layout makes of it, and the window shows what a full paint
  // of it draws.
  void expect_same_as_full(const std::string &step) {
    const headless::Frame frame = draw();
    const ui::Root optimised = root();
    const ui::Root full = ui::Layout::apply_root(optimised, ui::Reuse::Off);
    ASSERT_EQ(describe(optimised), describe(full)) << step;
    ASSERT_EQ(frame.layers.size(), 1u) << step;
    ASSERT_EQ(drawn_in_window(frame.layers[0].ops, optimised.ctx.size), drawn_by_full_paint(optimised)) << step;
  }
};

TEST_P(Equivalence, RandomSessionMatchesFullPasses) {
  std::mt19937 rng(GetParam());
  std::string contents;
  // Enough paragraphs that the children tree has many leaves, whose edges fall near the window's.
  for (int i = 0; i < 400; ++i) contents += (i ? "\n" : "") + paragraph(rng);
  store(Persist::Document{contents, {{5, 5}}});
  start();
  static const char *selectors[] = {"deleteBackward:",
                                    "deleteForward:",
                                    "insertNewline:",
                                    "moveLeft:",
                                    "moveRight:",
                                    "moveUp:",
                                    "moveDown:",
                                    "moveRightAndModifySelection:",
                                    "moveDownAndModifySelection:",
                                    "moveUpAndModifySelection:",
                                    "moveToBeginningOfDocument:",
                                    "moveToEndOfDocument:",
                                    "selectAll:"};
  std::uniform_int_distribution<int> kind(0, 9), sel(0, 12), coord(0, 1000), delta(-200, 400);
  for (int step = 0; step < 150; ++step) {
    const int k = kind(rng);
    std::string what;
    if (k <= 2) {
      const std::string text = k == 2 ? "é " : "ab";
      type(text);
      what = "type " + text;
    } else if (k <= 5) {
      const char *s = selectors[sel(rng)];
      // Select-all followed by typing would empty the document at once: keep it rare.
      if (std::string(s) == "selectAll:" && coord(rng) % 3) s = "moveLeft:";
      press(s);
      what = s;
    } else if (k == 6) {
      const Point p{double(coord(rng) % 600), double(coord(rng) % 400)};
      mouse(headless::Mouse::Down, p);
      mouse(headless::Mouse::Drag, {p.x + 40, p.y + 30});
      if (coord(rng) % 2) mouse(headless::Mouse::Up, {p.x + 80, p.y + 50});
      what = "drag";
    } else if (k == 7) {
      headless::scroll_at(window(), {300, 200}, 0, -double(delta(rng)));
      what = "scroll";
    } else if (k == 8) {
      const Size s{double(150 + coord(rng) % 700), double(100 + coord(rng) % 600)};
      headless::set_content_size(window(), s);
      what = "resize";
    } else {
      draw();
      what = "idle frame";
    }
    expect_same_as_full("step " + std::to_string(step) + ": " + what);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Equivalence, ::testing::Values(1u, 2u, 3u, 4u));

// A frame in which nothing changed draws nothing new; any change to the tree or the size is
// drawn at the next frame.
TEST_F(Editor_test, UnchangedFrameDrawsNothingNew) {
  store(Persist::Document{"one\ntwo", {{1, 1}}});
  start();
  draw();
  EXPECT_FALSE(draw().layers.at(0).redrawn);
  type("x");
  EXPECT_TRUE(draw().layers.at(0).redrawn);
  EXPECT_FALSE(draw().layers.at(0).redrawn);
  headless::set_content_size(window(), {500, 300});
  const headless::Frame resized = draw();
  EXPECT_TRUE(resized.layers.at(0).redrawn);
  EXPECT_EQ(resized.layers.at(0).frame, (Rect{0, 0, 500, 300}));
  mouse(headless::Mouse::Down, {40, 40});
  mouse(headless::Mouse::Drag, {80, 40});  // only the gesture in the root context changes
  EXPECT_TRUE(draw().layers.at(0).redrawn);
}

// Paragraphs far outside the window are not drawn, and the ones it shows are.
TEST_F(Editor_test, PaintSkipsParagraphsOutOfSight) {
  std::string contents;
  for (int i = 0; i < 200; ++i) contents += (i ? "\n" : "") + std::string("paragraph ") + std::to_string(i);
  store(Persist::Document{contents, {{0, 0}}});
  start();
  headless::scroll_at(window(), {300, 200}, 0, -3000);
  std::vector<std::string> drawn;
  const headless::Frame frame = draw();
  for (const auto &op : frame.layers.at(0).ops)
    if (const auto *t = std::get_if<headless::Text_op>(&op)) drawn.push_back(t->text);
  ASSERT_FALSE(drawn.empty());
  EXPECT_LT(drawn.size(), 20u);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "paragraph 100"), drawn.end());
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "paragraph 0"), drawn.end());
}

}  // namespace
}  // namespace penlark::editor::testing
