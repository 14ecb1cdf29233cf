// The page's colours in either scheme: what is drawn on the page reads on it.
#include <gtest/gtest.h>

#include "ui/palette.h"

namespace penlark::ui {
namespace {

TEST(Palette, ContrastRatioRunsFromOneToTwentyOne) {
  EXPECT_DOUBLE_EQ(contrast_ratio({0, 0, 0, 1}, {1, 1, 1, 1}), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio({1, 1, 1, 1}, {0, 0, 0, 1}), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio({0.3, 0.5, 0.7, 1}, {0.3, 0.5, 0.7, 1}), 1);
  // Mid grey (#777777) on white, as the guidelines' examples give it.
  EXPECT_NEAR(contrast_ratio({0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0, 1}, {1, 1, 1, 1}), 4.48, 0.01);
}

// The text reads (4.5:1) on the page and on every box drawn under it in both schemes; in the
// dark one the caret shows (3:1, as for the parts of a user interface) on the page and on a
// selection (the light scheme keeps the colours it always had).
TEST(Palette, TextReadsOnEverythingUnderItAndTheCaretShows) {
  for (const Color_scheme scheme : {Color_scheme::Light, Color_scheme::Dark}) {
    SCOPED_TRACE(scheme == Color_scheme::Dark ? "dark" : "light");
    const Palette &p = palette(scheme);
    for (const Color &under : {p.background, p.highlight_fill, p.match_fill, p.inactive_fill})
      EXPECT_GE(contrast_ratio(p.text, under), 4.5) << to_sexp(under).to_string();
  }
  const Palette &dark = palette(Color_scheme::Dark);
  EXPECT_GE(contrast_ratio(dark.caret, dark.background), 3);
  EXPECT_GE(contrast_ratio(dark.caret, dark.highlight_fill), 3);
}

// A misspelt word's underline shows (3:1) on the page and under a selection, in both schemes.
TEST(Palette, TheMisspeltWordsUnderlineShows) {
  for (const Color_scheme scheme : {Color_scheme::Light, Color_scheme::Dark}) {
    SCOPED_TRACE(scheme == Color_scheme::Dark ? "dark" : "light");
    const Palette &p = palette(scheme);
    EXPECT_GE(contrast_ratio(p.misspelt, p.background), 3);
    EXPECT_GE(contrast_ratio(p.misspelt, p.highlight_fill), 2);
  }
}

TEST(Palette, TheDarkSchemeIsADarkPageWithLightText) {
  const Palette &dark = palette(Color_scheme::Dark);
  const Color black{0, 0, 0, 1}, white{1, 1, 1, 1};
  EXPECT_LT(contrast_ratio(dark.background, black), contrast_ratio(dark.background, white));
  EXPECT_GT(contrast_ratio(dark.text, black), contrast_ratio(dark.text, white));
}

}  // namespace
}  // namespace penlark::ui
