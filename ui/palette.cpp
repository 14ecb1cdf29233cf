#include "ui/palette.h"

#include <algorithm>
#include <cmath>

namespace penlark::ui {

namespace {

constexpr Palette light{
    {1.0, 1.0, 1.0, 1.0},      // white page
    {0.0, 0.0, 0.0, 1.0},      // black text
    {0.0, 0.0, 0.0, 0.045},    // the shadow a selection casts
    {0.8, 0.937, 1.0, 1.0},    // pale blue
    {0.616, 0.878, 1.0, 1.0},  // a deeper pale blue
    {0.0, 0.678, 1.0, 1.0},    // bright blue
    {1.0, 0.898, 0.482, 1.0},  // warm yellow
    {0.882, 0.894, 0.906, 1.0}, {0.784, 0.8, 0.816, 1.0},
    {0.878, 0.106, 0.141, 1.0},    // #e01b24, an error's red
};

// The dark page of the desktop's dark style, its light grey text, a deep blue selection and a
// dark amber for matches that light text reads on (about 6.9:1 and 5.4:1), and the same bright
// caret, which shows on all of them.
constexpr Palette dark{
    {0.118, 0.118, 0.118, 1.0},                              // #1e1e1e
    {0.871, 0.867, 0.855, 1.0},                              // #deddda
    {0.0, 0.0, 0.0, 0.3},       {0.106, 0.290, 0.431, 1.0},  // #1b4a6e
    {0.169, 0.416, 0.604, 1.0},                              // #2b6a9a
    {0.0, 0.678, 1.0, 1.0},     {0.420, 0.322, 0.0, 1.0},    // #6b5200, a dark amber
    {0.239, 0.239, 0.239, 1.0},                              // #3d3d3d
    {0.333, 0.333, 0.333, 1.0},                              // #555555
    {1.0, 0.482, 0.388, 1.0},                                // #ff7b63
};

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const Color &c) { return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue); }

}  // namespace

const Palette &palette(Color_scheme scheme) { return scheme == Color_scheme::Dark ? dark : light; }

double contrast_ratio(const Color &a, const Color &b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace penlark::ui
