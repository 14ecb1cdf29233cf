#include "ui/selection.h"

#include <algorithm>

#include "os/text.h"
#include "std/error.h"
#include "std/utf8.h"

namespace penlark::ui {

// ---- Textual forms ---------------------------------------------------------------------------

Sexp to_sexp(const Position &p) {
  return sexp::record({{"index", sexp::of_int(p.index)}, {"affinity", to_sexp(p.affinity)}});
}

Sexp to_sexp(const Inset &i) {
  if (const auto *l = std::get_if<inset::From_left>(&i))
    return sexp::list({sexp::atom("From_left"), sexp::of_double(l->x)});
  return sexp::list({sexp::atom("From_right"), sexp::of_double(std::get<inset::From_right>(i).x)});
}

Sexp to_sexp(const Selection &s) {
  return sexp::record({{"anchor", to_sexp(s.anchor)}, {"extent", to_sexp(s.extent)}, {"inset", to_sexp(s.inset)}});
}

Sexp to_sexp(const Selection_map &m) {
  std::vector<Sexp> items;
  items.reserve(m.size());
  for (const auto &[id, s] : m) items.push_back(sexp::list({to_sexp(id), to_sexp(s)}));
  return sexp::list(std::move(items));
}

Sexp to_sexp(const Text_selections &t) {
  return sexp::record(
      {{"selections", to_sexp(t.selections)}, {"needs_inset_update", sexp::of_bool(t.needs_inset_update)}});
}

Sexp to_sexp(const Intersection &i) {
  auto opt = [](const std::optional<Position> &p) {
    if (!p) return sexp::option(nullptr);
    Sexp s = to_sexp(*p);
    return sexp::option(&s);
  };
  return sexp::record(
      {{"start", opt(i.start)},
       {"stop", opt(i.stop)},
       {"orientation",
        sexp::atom(i.orientation == Intersection::Orientation::Anchor_first ? "Anchor_first" : "Extent_first")}});
}

// ---- Shared maps -----------------------------------------------------------------------------

Selection_map &Shared_selection_map::edit() {
  if (!block_) {
    block_ = new Block{{1}, {}};
  } else if (block_->holders.load(std::memory_order_acquire) != 1) {
    Shared_selection_map copy(Selection_map(block_->map));
    std::swap(block_, copy.block_);
  }
  return block_->map;
}

void Shared_selection_map::release() noexcept {
  if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
}

const Selection_map &Shared_selection_map::empty_map() {
  static const Selection_map empty;
  return empty;
}

// ---- Identifiers -----------------------------------------------------------------------------

Selection::Id Selection::Id::create() {
  static std::int64_t counter = 0;
  return Id{++counter};
}

// ---- Positions and selections ----------------------------------------------------------------

Position of_line_point(const os::Line &line, Point point, Index paragraph_start, std::string_view paragraph) {
  auto [range_start, range_end] = line.character_range();
  // At or past the edge where the line ends (its right edge when it runs left to right, its
  // left edge when right to left): after its last character. A wrapped line's frame ends
  // before its trailing space, so a point there (where a point past the line is clamped to)
  // would otherwise land before that space.
  const Rect frame = line.layout_frame();
  const bool right_to_left = line.point(range_end).x < line.point(range_start).x;
  if (right_to_left ? point.x <= frame.x : point.x >= frame.x + frame.width)
    return Position{paragraph_start + range_end, Affinity::Upstream};
  // The nearer side of the user-perceived character under the point (never inside one: an
  // accent and its letter, a flag, an emoji sequence are one); exactly half goes after it.
  auto [i, fraction] = line.location(point);
  const Index first = std::clamp<Index>(utf8::previous_grapheme_boundary(paragraph, i + 1), range_start, range_end);
  Index side = fraction >= 0.5 ? std::min<Index>(utf8::next_grapheme_boundary(paragraph, first), range_end) : first;
  return Position{paragraph_start + side, side == range_end ? Affinity::Upstream : Affinity::Downstream};
}

Intersection to_intersection(const Selection &s) {
  if (s.anchor < s.extent) return Intersection{s.anchor, s.extent, Intersection::Orientation::Anchor_first};
  return Intersection{s.extent, s.anchor, Intersection::Orientation::Extent_first};
}

std::pair<Index, Index> to_range(const Selection &s) {
  return {std::min(s.anchor.index, s.extent.index), std::max(s.anchor.index, s.extent.index)};
}

std::pair<Position, Position> to_position_range(const Selection &s) {
  return {min(s.anchor, s.extent), max(s.anchor, s.extent)};
}

Selection map_indices_for_replace(const Selection &s, Index a, Index b, Index inserted) {
  const Index lo = std::min(s.anchor.index, s.extent.index);
  auto map = [&](Index i) -> Index {
    if (i < a) return i;
    if (i > b || (i == b && a != b)) return i - (b - a) + inserted;
    // Inside the span or at a pure insertion point: the lower end (and both ends of a caret) go
    // after the new text, the upper end before it.
    return i == lo ? a + inserted : a;
  };
  return map_indices(s, map);
}

std::optional<Intersection> Intersection::slice(const Intersection &r, Index piece_start, Index length) {
  auto shift = [&](std::optional<Position> p) {
    if (p) p->index -= piece_start;
    return p;
  };
  std::optional<Position> start = shift(r.start);
  std::optional<Position> stop = shift(r.stop);
  if ((start && start->index >= length) || (stop && stop->index < 0)) return std::nullopt;
  Intersection out;
  if (start && start->index >= 0) out.start = start;
  if (stop && stop->index < length) out.stop = stop;
  out.orientation = r.orientation;
  return out;
}

// ---- Sets of selections ----------------------------------------------------------------------

Text_selections replace(Index start, Index stop, Index inserted, const Text_selections &t) {
  Selection_map out;
  for (const auto &[id, s] : t.selections)
    out.emplace_hint(out.end(), id, map_indices_for_replace(s, start, stop, inserted));
  return {std::move(out), true};
}

Spliced_out splice_out_one(const Selection &s, Index a, Index b, bool track_overlaps) {
  auto [lo, hi] = to_range(s);
  if (a <= lo && hi <= b) return {map_indices(s, [a](Index i) { return i - a; }), true, std::nullopt};
  std::optional<std::pair<Index, Splice::End>> overlap;
  if (track_overlaps) {
    if (a <= hi && hi <= b)
      overlap = std::pair{hi - a, Splice::End::Start};
    else if (a <= lo && lo <= b)
      overlap = std::pair{lo - a, Splice::End::Stop};
  }
  return {map_indices_for_replace(s, a, b, 0), false, overlap};
}

Selection splice_in_remaining(const Selection &s, const std::optional<std::pair<Index, Splice::End>> &overlap, Index length,
                         Index p) {
  auto [lo, hi] = to_range(s);
  if (overlap && overlap->second == Splice::End::Stop && p <= hi) {
    // The selection starts inside the moved text: its low end follows that text, its high
    // end stays where it was (after the inserted text).
    // Which end is low is decided once: moving the low end first can reorder the two.
    Selection moved = s;
    const bool anchor_low = moved.anchor.index < moved.extent.index;
    Position &low = anchor_low ? moved.anchor : moved.extent;
    low.index = p + overlap->first;
    Position &high = anchor_low ? moved.extent : moved.anchor;
    high.index += length;
    return moved;
  }
  if (overlap && overlap->second == Splice::End::Start && lo <= p) {
    // The selection ends inside the moved text: its high end follows that text.
    Selection moved = s;
    Position &high = moved.anchor.index < moved.extent.index ? moved.extent : moved.anchor;
    high.index = p + overlap->first;
    return moved;
  }
  return map_indices_for_replace(s, p, p, length);
}

std::pair<Text_selections, Splice> splice_out(Index a, Index b, bool track_overlaps, const Text_selections &t) {
  Splice sp;
  sp.length = b - a;
  Selection_map remaining;
  for (const auto &[id, s] : t.selections) {
    Spliced_out one = splice_out_one(s, a, b, track_overlaps);
    if (one.contained) {
      sp.contained.emplace_hint(sp.contained.end(), id, one.selection);
      continue;
    }
    if (one.overlap) sp.overlaps.emplace_hint(sp.overlaps.end(), id, *one.overlap);
    remaining.emplace_hint(remaining.end(), id, one.selection);
  }
  return {Text_selections{std::move(remaining), true}, std::move(sp)};
}

Text_selections splice_in(const Splice &sp, Index p, const Text_selections &t) {
  Selection_map out;
  for (const auto &[id, s] : t.selections) {
    auto entry = sp.overlaps.find(id);
    std::optional<std::pair<Index, Splice::End>> overlap;
    if (entry != sp.overlaps.end()) overlap = entry->second;
    out.emplace_hint(out.end(), id, splice_in_remaining(s, overlap, sp.length, p));
  }
  for (const auto &[id, s] : sp.contained) {
    auto [it, inserted] = out.emplace(id, map_indices(s, [p](Index i) { return i + p; }));
    (void)it;
    if (!inserted) throw Error("duplicate selection id", {{"key", to_sexp(id)}});
  }
  return {std::move(out), t.needs_inset_update};
}

}  // namespace penlark::ui
