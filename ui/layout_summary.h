// What a stack's layout needs to know of a run of its children as a whole, so that a pass can
// take in or pass over a run without visiting its children: the children's tree (ui/children)
// keeps one for every subtree, joined from its children's.
#pragma once

#include <optional>

#include "primitives/primitives.h"

namespace penlark::ui {

struct Stack_child;

// The chain rule: where the next child of a vertical chain goes, after a child at `y` of
// `height`, with `gap` between them.
inline double chained_after(double y, double gap, double height) { return (y + gap) + height; }

struct Layout_summary {
  bool plain = true;  // every child has the default override
  // Every child is a paragraph or spacer, or was laid out with nothing inside that runs again.
  bool all_settled = true;
  // The constraint every child was laid out under and may be kept under, when it is one.
  std::optional<Size_constraint> settled_under;
  double height_sum = 0;   // the children's heights summed
  bool estimated = false;  // some child is a paragraph with an estimated size (not typeset)
  double width_max = 0;    // the widest child's width

  // A vertical chain: every child at the same x, each next one chained_after the one before,
  // with one gap throughout (none: one child, any gap).
  bool chained = true;
  std::optional<double> gap;
  Point first_origin;
  double last_y = 0;
  double last_height = 0;

  // Where the children may draw, top and bottom in the stack's coordinates: their layout and ink
  // frames together (infinite for a child that is not a typeset paragraph).
  double ink_top = 0;
  double ink_bottom = 0;

  // The band the children's frames cover along y: from the least origin.y to the greatest
  // origin.y + height (a negative height counted as 0).
  double span_top = 0;
  double span_bottom = 0;

  // One child's: from its override's being the default, whether it is a text or spacer, whether
  // layout settled it under its constraint, and its frame.
  static Layout_summary of_one(bool plain, bool text_or_spacer, bool settled, const Size_constraint &constraint,
                               Point origin, Size size);
  static Layout_summary of(const Stack_child &child);
  // A paragraph's with an estimated size: nothing is drawn from it, its frame stands for its ink.
  void estimate_ink();
  // This run followed by one more child of a vertical chain, placed at (x, y) with this size,
  // that is plain, a paragraph and an estimate (what joining its own summary would give).
  void then_estimate(double x, double y, Size size);

  friend bool operator==(const Layout_summary &, const Layout_summary &) = default;
};

// The summary of run `a` followed by run `b`.
Layout_summary joined(const Layout_summary &a, const Layout_summary &b);

}  // namespace penlark::ui
