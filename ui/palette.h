// The colours the page is painted in, for each colour scheme of the desktop: the light scheme's
// white page and the dark scheme's dark page with light text.
#pragma once

#include "primitives/color_scheme.h"
#include "primitives/primitives.h"

namespace penlark::ui {

struct Palette {
  Color background;
  Color text;
  // A selection's box: a shadow under it, its fill and its outline.
  Color highlight_shadow;
  Color highlight_fill;
  Color highlight_outline;
  Color caret;
  // Found matches, under the selections: a warm yellow, apart from the selection's blue.
  Color match_fill;
  // A selection's box in an inactive window: the same boxes in grey.
  Color inactive_fill;
  Color inactive_outline;
  // The wavy underline of a misspelt word: GNOME's red for errors, lighter on the dark page.
  Color misspelt;
};

const Palette &palette(Color_scheme scheme);

// The contrast ratio of two opaque colours (sRGB), as accessibility guidelines define it: from
// 1 (the same luminance) to 21 (black and white).
double contrast_ratio(const Color &a, const Color &b);

}  // namespace penlark::ui
