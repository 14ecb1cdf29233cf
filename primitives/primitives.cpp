/*
 * Arithmetic, clamping, containment and S-expression forms for the geometry and style values.
 * create and axis let a caller work in terms of along and across: Horizontal maps along to x or
 * width, Vertical to y or height. Size_constraint::clamp is built on Size::min and Size::max, and
 * Rect::distance_to_point on clamp_point, so what those do with NaN or a negative rectangle
 * carries over to their callers.
 */
#include "primitives/primitives.h"

#include <cmath>

#include "std/error.h"

namespace penlark {

Orientation flip(Orientation o) { return o == Orientation::Vertical ? Orientation::Horizontal : Orientation::Vertical; }
Sexp to_sexp(Orientation o) { return Sexp::atom(o == Orientation::Vertical ? "Vertical" : "Horizontal"); }
Sexp to_sexp(Affinity a) { return Sexp::atom(a == Affinity::Upstream ? "Upstream" : "Downstream"); }

// create(3, 5, Vertical) gives x 5 and y 3; axis with the same orientation reads back the along
// value, 3, and with the flipped one the across value, 5.
Point Point::create(double along, double across, Orientation o) {
  return o == Orientation::Horizontal ? Point{along, across} : Point{across, along};
}
double Point::axis(Point p, Orientation o) { return o == Orientation::Horizontal ? p.x : p.y; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Sexp to_sexp(Point p) { return sexp::record({{"x", sexp::of_double(p.x)}, {"y", sexp::of_double(p.y)}}); }

Size Size::create(double along, double across, Orientation o) {
  return o == Orientation::Horizontal ? Size{along, across} : Size{across, along};
}
double Size::axis(Size s, Orientation o) { return o == Orientation::Horizontal ? s.width : s.height; }

namespace {
// The explicit test keeps the result independent of operand order: comparisons with NaN are false,
// so the last line alone would turn (NaN, 1) into 1 but (1, NaN) into NaN.
double nan_min(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return NAN;
  return a < b ? a : b;
}
double nan_max(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return NAN;
  return a > b ? a : b;
}
}  // namespace

Size Size::min(Size a, Size b) { return {nan_min(a.width, b.width), nan_min(a.height, b.height)}; }
Size Size::max(Size a, Size b) { return {nan_max(a.width, b.width), nan_max(a.height, b.height)}; }
Size Size::clamp_to_positive(Size s) { return {s.width < 0 ? 0.0 : s.width, s.height < 0 ? 0.0 : s.height}; }
Size operator+(Size a, Size b) { return {a.width + b.width, a.height + b.height}; }
Size operator-(Size a, Size b) { return {a.width - b.width, a.height - b.height}; }
Sexp to_sexp(Size s) {
  return sexp::record({{"width", sexp::of_double(s.width)}, {"height", sexp::of_double(s.height)}});
}

// Rectangles that share an edge do not both claim a point on it: with x 0 and width 10, 0 is
// inside and 10 is not. A zero width or height contains nothing.
bool Rect::contains(Point p) const { return x <= p.x && p.x < x + width && y <= p.y && p.y < y + height; }

Point Rect::clamp_point(Point p) const {
  // With a negative size the upper bound would lie below the lower one and the clamp would have no
  // meaning. Zero is allowed and gives the edge itself.
  if (width < 0 || height < 0) {
    throw Error("clamp_point called with a negative rectangle", {{"rect", to_sexp(*this)}});
  }
  auto clamp = [](double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); };
  // The far edge is a possible result, so a clamped point may fail contains: in a 10 by 10
  // rectangle at the origin, (12, 5) becomes (10, 5).
  return {clamp(p.x, x, x + width), clamp(p.y, y, y + height)};
}

// Zero on an axis where the point is within the rectangle. For a 10 by 10 rectangle at the origin,
// (13, -4) gives (3, 4). Raises on a negative rectangle, through clamp_point.
std::pair<double, double> Rect::distance_to_point(Point p) const {
  Point c = clamp_point(p);
  return {std::fabs(c.x - p.x), std::fabs(c.y - p.y)};
}

Sexp to_sexp(const Rect &r) {
  return sexp::record({{"x", sexp::of_double(r.x)},
                       {"y", sexp::of_double(r.y)},
                       {"width", sexp::of_double(r.width)},
                       {"height", sexp::of_double(r.height)}});
}

// The maximum wins when the bounds conflict: min 10, max 5 and a size of 7 go to 10, then to 5.
Size Size_constraint::clamp(Size s) const { return Size::min(Size::max(min, s), max); }
Sexp to_sexp(const Size_constraint &c) { return sexp::record({{"min", to_sexp(c.min)}, {"max", to_sexp(c.max)}}); }

Sexp to_sexp(const Color &c) {
  return sexp::record({{"red", sexp::of_double(c.red)},
                       {"green", sexp::of_double(c.green)},
                       {"blue", sexp::of_double(c.blue)},
                       {"alpha", sexp::of_double(c.alpha)}});
}

Sexp to_sexp(const Text_style &s) {
  return sexp::record({{"font_size", sexp::of_double(s.font_size)}, {"line_height", sexp::of_double(s.line_height)}});
}

}  // namespace penlark
