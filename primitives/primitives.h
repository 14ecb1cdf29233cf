// Geometry, colour, orientation, affinity and text style: the small value types of the core.
// Display points, doubles, origin at the top left, y growing downward.
#pragma once

#include <compare>

#include "std/sexp.h"

namespace penlark {

enum class Orientation { Vertical, Horizontal };
enum class Affinity { Upstream, Downstream };  // ordered Upstream < Downstream

Orientation flip(Orientation o);
Sexp to_sexp(Orientation o);
Sexp to_sexp(Affinity a);

struct Point {
  double x = 0;
  double y = 0;
  static Point zero() { return {}; }
  // along the orientation, across the other axis
  static Point create(double along, double across, Orientation o);
  static double axis(Point p, Orientation o);
  friend bool operator==(const Point &, const Point &) = default;
};
Point operator+(Point a, Point b);
Point operator-(Point a, Point b);
Sexp to_sexp(Point p);

struct Size {
  double width = 0;
  double height = 0;
  static Size zero() { return {}; }
  static Size create(double along, double across, Orientation o);
  static double axis(Size s, Orientation o);
  // Component-wise; a NaN in either operand's component gives NaN.
  static Size min(Size a, Size b);
  static Size max(Size a, Size b);
  // Components below zero become 0; NaN stays NaN.
  static Size clamp_to_positive(Size s);
  friend bool operator==(const Size &, const Size &) = default;
};
Size operator+(Size a, Size b);
Size operator-(Size a, Size b);
Sexp to_sexp(Size s);

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  static Rect of_point_and_size(Point p, Size s) { return {p.x, p.y, s.width, s.height}; }
  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  // Left and top edges inside, right and bottom edges outside.
  bool contains(Point p) const;
  // Each coordinate forced into the closed interval of the rectangle; raises on a negative rectangle.
  Point clamp_point(Point p) const;
  // (|dx|, |dy|) between the point and its clamped form.
  std::pair<double, double> distance_to_point(Point p) const;
  friend bool operator==(const Rect &, const Rect &) = default;
};
Sexp to_sexp(const Rect &r);

struct Size_constraint {
  Size min;
  Size max;
  static Size_constraint exactly(Size s) { return {s, s}; }
  // Raised to min, then lowered to max, component by component.
  Size clamp(Size s) const;
  friend bool operator==(const Size_constraint &, const Size_constraint &) = default;
};
Sexp to_sexp(const Size_constraint &c);

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;
  friend bool operator==(const Color &, const Color &) = default;
};
Sexp to_sexp(const Color &c);

struct Text_style {
  double font_size = 15.0;
  double line_height = 20.0;
  static Text_style default_() { return {15.0, 20.0}; }
  friend bool operator==(const Text_style &, const Text_style &) = default;
};
Sexp to_sexp(const Text_style &s);

}  // namespace penlark
