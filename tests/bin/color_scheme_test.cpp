// The desktop's colour scheme: the window paints its page in the scheme's colours from the next
// frame on, and the light scheme paints exactly what it always did.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/editor_fixture.h"
#include "ui/palette.h"

namespace penlark::editor::testing {
namespace {

using headless::Draw_op;

// The colours of a frame's operations, in order.
std::vector<Color> colors_of(const std::vector<Draw_op> &ops) {
  std::vector<Color> out;
  for (const Draw_op &op : ops) std::visit([&](const auto &o) { out.push_back(o.color); }, op);
  return out;
}

class Color_scheme_test : public Editor_test {};

TEST_F(Color_scheme_test, TheDarkSchemePaintsADarkPageWithLightTextAndBackToLight) {
  store(doc("first paragraph\nsecond", {{6, 15}, {17, 17}}));
  start();
  const std::vector<Draw_op> light = draw().all_ops();
  const ui::Palette &l = ui::palette(Color_scheme::Light);
  // The page, then for each paragraph its selection's shadow, fill and outline (a caret's are
  // empty boxes), its text and the caret.
  const auto expected = [](const ui::Palette &p) {
    return std::vector<Color>{p.background, p.highlight_shadow, p.highlight_fill, p.highlight_outline, p.text,
                              p.caret,      p.highlight_shadow, p.highlight_fill, p.highlight_outline, p.text,
                              p.caret};
  };
  EXPECT_EQ(colors_of(light), expected(l));
  EXPECT_EQ(l.background, (Color{1, 1, 1, 1}));
  EXPECT_EQ(l.text, (Color{0, 0, 0, 1}));

  headless::set_color_scheme(window(), PL_SCHEME_DARK);
  const std::vector<Draw_op> dark = draw().all_ops();
  const ui::Palette &d = ui::palette(Color_scheme::Dark);
  EXPECT_EQ(colors_of(dark), expected(d));
  // The same places; only the colours changed.
  ASSERT_EQ(dark.size(), light.size());

  headless::set_color_scheme(window(), PL_SCHEME_LIGHT);
  EXPECT_EQ(draw().all_ops(), light);
}

}  // namespace
}  // namespace penlark::editor::testing
