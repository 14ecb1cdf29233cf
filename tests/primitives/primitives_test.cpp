/*
 * Checks the geometry value types through exact expected values. Rectangles are probed at their
 * edges, sizes through their clamping rules, and points and sizes through their mapping from
 * lengths along an axis. The last tests pin how NaN passes through and the text each type prints.
 * Each test builds its own values, so none depends on another having run.
 */
#include "primitives/primitives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "std/error.h"

namespace penlark {
namespace {

TEST(Rect, ContainsIncludesLeftTopExcludesRightBottom) {
  Rect r{0, 0, 10, 10};
  EXPECT_TRUE(r.contains({0, 0}));
  EXPECT_TRUE(r.contains({9.5, 9.5}));
  EXPECT_FALSE(r.contains({10, 5}));
  EXPECT_FALSE(r.contains({5, 10}));
}

TEST(Rect, ClampPointAndDistance) {
  Rect r{10, 20, 100, 50};
  // The rectangle spans x 10 to 110 and y 20 to 70, so 5 rises to 10 and 100 drops to 70, an edge
  // contains() would exclude.
  EXPECT_EQ(r.clamp_point({5, 100}), (Point{10, 70}));
  // One distance per axis, not a straight line: 10 - 5 = 5 and 100 - 70 = 30.
  EXPECT_EQ(r.distance_to_point({5, 100}), std::make_pair(5.0, 30.0));
  EXPECT_EQ(r.distance_to_point({50, 30}), std::make_pair(0.0, 0.0));
  EXPECT_THROW((Rect{0, 0, -1, 5}.clamp_point({0, 0})), Error);
}

TEST(Size_constraint, ClampRaisesThenLowers) {
  Size_constraint c{{10, 10}, {100, 100}};
  EXPECT_EQ(c.clamp({5, 500}), (Size{10, 100}));
  Size_constraint inverted{{50, 50}, {20, 20}};
  // When the bounds cross, the maximum wins because it is applied last: 30 rises to 50, then falls
  // to 20.
  EXPECT_EQ(inverted.clamp({30, 30}), (Size{20, 20}));
  EXPECT_EQ(Size_constraint::exactly({3, 4}), (Size_constraint{{3, 4}, {3, 4}}));
}

TEST(Point_size, CreateAndAxis) {
  // The first argument is the length along the orientation, so when vertical the 3 lands in y.
  EXPECT_EQ(Point::create(3, 4, Orientation::Vertical), (Point{4, 3}));
  EXPECT_EQ(Point::create(3, 4, Orientation::Horizontal), (Point{3, 4}));
  EXPECT_EQ(Size::create(3, 4, Orientation::Vertical), (Size{4, 3}));
  EXPECT_EQ(Size::axis({3, 4}, Orientation::Vertical), 4);
  EXPECT_EQ(Point::axis({3, 4}, Orientation::Horizontal), 3);
  EXPECT_EQ(flip(Orientation::Vertical), Orientation::Horizontal);
  EXPECT_EQ(flip(Orientation::Horizontal), Orientation::Vertical);
  EXPECT_EQ((Point{1, 2} + Point{3, 4}), (Point{4, 6}));
  EXPECT_EQ((Size{1, 2} - Size{3, 4}), (Size{-2, -2}));
}

TEST(Size, MinMaxPropagateNan) {
  Size a{NAN, 1}, b{2, 3};
  EXPECT_TRUE(std::isnan(Size::min(a, b).width));
  // NaN comes second here, where a plain std::max(2, NaN) would return 2.
  EXPECT_TRUE(std::isnan(Size::max(b, a).width));
  EXPECT_EQ(Size::min(a, b).height, 1);
  EXPECT_EQ(Size::max(a, b).height, 3);
  Size c = Size::clamp_to_positive({-1, NAN});
  EXPECT_EQ(c.width, 0);
  EXPECT_TRUE(std::isnan(c.height));
}

TEST(Primitives, TextualForms) {
  EXPECT_EQ(to_sexp(Point{1.5, -2}).to_string(), "((x 1.5) (y -2))");
  EXPECT_EQ(to_sexp(Size{600, 400}).to_string(), "((width 600) (height 400))");
  EXPECT_EQ(to_sexp(Rect{1, 2, 3, 4}).to_string(), "((x 1) (y 2) (width 3) (height 4))");
  EXPECT_EQ(to_sexp(Color{0, 0.678, 1, 1}).to_string(), "((red 0) (green 0.678) (blue 1) (alpha 1))");
  EXPECT_EQ(to_sexp(Affinity::Downstream).to_string(), "Downstream");
  EXPECT_EQ(to_sexp(Text_style::default_()).to_string(), "((font_size 15) (line_height 20))");
}

}  // namespace
}  // namespace penlark
