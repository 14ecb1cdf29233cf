// The line of a paragraph nearest a point, as typesetting_line_nearest answers it: the least
// vertical distance to a line's layout frame, then the least horizontal one, the first line of
// equals. Both shells answer through this one function, so they agree on every tie.
#pragma once

#include <cmath>
#include <cstddef>

#include "os/platform.h"

namespace penlark::os {

// The distance from x to the interval [lo, lo + len] (a negative length counts as 0).
inline double axis_distance(double x, double lo, double len) {
  const double hi = lo + (len > 0 ? len : 0);
  if (x < lo) return lo - x;
  if (x > hi) return x - hi;
  return 0;
}

// `frame(i)` is line i's layout frame, for i < count. With `ordered`, each line starts no
// higher than the one before it ends (no line spacing below zero): the vertical distance then
// falls to its least and rises again, so a binary search finds it and only the lines tied
// with it are looked at. Otherwise every line is.
template <class Frame>
std::size_t nearest_line(std::size_t count, pl_point p, bool ordered, Frame frame) {
  if (count == 0) return 0;
  std::size_t best = 0;
  double best_dy = 0, best_dx = 0;
  auto consider = [&](std::size_t i) {
    const pl_rect f = frame(i);
    const double dy = axis_distance(p.y, f.y, f.height), dx = axis_distance(p.x, f.x, f.width);
    if (i == best || dy < best_dy || (dy == best_dy && (dx < best_dx || (dx == best_dx && i < best)))) {
      best = i;
      best_dy = dy;
      best_dx = dx;
    }
  };
  auto dy_of = [&](std::size_t i) {
    const pl_rect f = frame(i);
    return axis_distance(p.y, f.y, f.height);
  };
  if (!ordered || std::isnan(p.y) || std::isnan(p.x)) {
    consider(0);
    for (std::size_t i = 1; i < count; ++i) consider(i);
    return best;
  }
  // The first line whose bottom is at or below the point: above it the distance falls, from it
  // on it rises.
  std::size_t lo = 0, hi = count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const pl_rect f = frame(mid);
    if (f.y + (f.height > 0 ? f.height : 0) < p.y)
      lo = mid + 1;
    else
      hi = mid;
  }
  const std::size_t j = lo;
  // The least distance is at j - 1 or at j; every line tied with it lies in a run beside them.
  double least = j < count ? dy_of(j) : dy_of(j - 1);
  if (j > 0 && j < count) least = std::min(least, dy_of(j - 1));
  std::size_t from = j < count ? j : j - 1, to = from;
  while (from > 0 && dy_of(from - 1) <= least) --from;
  while (to + 1 < count && dy_of(to + 1) <= least) ++to;
  best = from;
  best_dy = dy_of(from);
  best_dx = axis_distance(p.x, frame(from).x, frame(from).width);
  for (std::size_t i = from + 1; i <= to; ++i) consider(i);
  return best;
}

}  // namespace penlark::os
