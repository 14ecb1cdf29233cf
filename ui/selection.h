// Text indices, positions, selections, and how edits and moves carry them.
//
// An index is a byte offset through a text field's paragraphs laid end to end, each paragraph
// contributing its UTF-8 length plus one for the break that follows it.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "primitives/primitives.h"

namespace penlark::os {
class Line;
}

namespace penlark::ui {

using Index = std::int64_t;
namespace index {
inline Index of_int(std::int64_t i) { return i; }
// Number of indices a paragraph occupies: its byte length + 1.
inline Index of_paragraph(std::string_view paragraph) { return static_cast<Index>(paragraph.size()) + 1; }
}  // namespace index

struct Position {
  Index index = 0;
  Affinity affinity = Affinity::Upstream;
  // By index, then Upstream before Downstream.
  friend auto operator<=>(const Position &a, const Position &b) {
    if (auto c = a.index <=> b.index; c != 0) return c;
    return static_cast<int>(a.affinity) <=> static_cast<int>(b.affinity);
  }
  friend bool operator==(const Position &, const Position &) = default;
};
Sexp to_sexp(const Position &p);
inline Position min(const Position &a, const Position &b) { return b < a ? b : a; }
inline Position max(const Position &a, const Position &b) { return a < b ? b : a; }

namespace inset {
struct From_left {
  double x = 0;
  friend bool operator==(const From_left &, const From_left &) = default;
};
struct From_right {
  double x = 0;
  friend bool operator==(const From_right &, const From_right &) = default;
};
}  // namespace inset
using Inset = std::variant<inset::From_left, inset::From_right>;
Sexp to_sexp(const Inset &i);
namespace inset {
// The place of a caret whose paragraph is not typeset (it holds an estimate): worked out from the
// caret when a vertical move asks for it.
inline Inset unknown() { return From_left{std::numeric_limits<double>::infinity()}; }
inline bool known(const Inset &i) {
  const auto *l = std::get_if<From_left>(&i);
  return !l || l->x != std::numeric_limits<double>::infinity();
}
}  // namespace inset

struct Selection {
  Position anchor;
  Position extent;
  Inset inset = inset::From_left{0.0};

  struct Id {
    std::int64_t value = 0;
    // The next value of the process-wide counter (the first is 1).
    static Id create();
    friend auto operator<=>(const Id &, const Id &) = default;
    friend bool operator==(const Id &, const Id &) = default;
  };

  bool collapsed() const { return anchor.index == extent.index; }
  friend bool operator==(const Selection &, const Selection &) = default;
};
Sexp to_sexp(const Selection &s);
inline Sexp to_sexp(Selection::Id id) { return sexp::of_int(id.value); }

using Selection_map = std::map<Selection::Id, Selection>;
Sexp to_sexp(const Selection_map &m);  // ((id selection) ...)

// A selection map whose copies share one map until one of them is changed: the selections of
// a text field ride in the context of every view below it, and laying out many paragraphs
// would otherwise copy them all once per paragraph. The map lives in one allocation with its
// count of holders, so a copy is one pointer (a text field's record is no larger than a
// paragraph's, and every view node is as large as the largest record).
class Shared_selection_map {
 public:
  using const_iterator = Selection_map::const_iterator;
  Shared_selection_map() = default;
  Shared_selection_map(Selection_map m) : block_(new Block{{1}, std::move(m)}) {}  // NOLINT
  Shared_selection_map(std::initializer_list<Selection_map::value_type> l) : block_(new Block{{1}, Selection_map(l)}) {}
  Shared_selection_map(const Shared_selection_map &other) noexcept : block_(other.block_) {
    if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  Shared_selection_map(Shared_selection_map &&other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Shared_selection_map &operator=(Shared_selection_map other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~Shared_selection_map() { release(); }

  const Selection_map &get() const { return block_ ? block_->map : empty_map(); }
  operator const Selection_map &() const { return get(); }  // NOLINT
  // The map to change, copied first when another copy shares it.
  Selection_map &edit();

  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  std::size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const_iterator find(Selection::Id id) const { return get().find(id); }
  const Selection &at(Selection::Id id) const { return get().at(id); }
  Selection &at(Selection::Id id) { return edit().at(id); }
  Selection &operator[](Selection::Id id) { return edit()[id]; }

  friend bool operator==(const Shared_selection_map &a, const Shared_selection_map &b) {
    return a.block_ == b.block_ || a.get() == b.get();
  }

 private:
  struct Block {
    std::atomic<std::size_t> holders;
    Selection_map map;
  };
  void release() noexcept;
  static const Selection_map &empty_map();
  Block *block_ = nullptr;  // null: empty
};

struct Text_selections {
  Shared_selection_map selections;
  bool needs_inset_update = false;
  friend bool operator==(const Text_selections &, const Text_selections &) = default;
};
Sexp to_sexp(const Text_selections &t);

struct Intersection {
  enum class Orientation { Anchor_first, Extent_first };
  std::optional<Position> start;
  std::optional<Position> stop;
  Orientation orientation = Orientation::Anchor_first;

  // Clips to the piece [piece_start, piece_start + length) and shifts into its own indices.
  static std::optional<Intersection> slice(const Intersection &r, Index piece_start, Index length);
  friend bool operator==(const Intersection &, const Intersection &) = default;
};
Sexp to_sexp(const Intersection &i);

struct Splice {
  enum class End { Start, Stop };
  Selection_map contained;                                  // relative to the span's start
  std::map<Selection::Id, std::pair<Index, End>> overlaps;  // inside end's offset
  Index length = 0;
  static Splice empty() { return {}; }
  friend bool operator==(const Splice &, const Splice &) = default;
};

// The position under a point on a typeset line of `paragraph` (whose first index is
// `paragraph_start`): the nearer side of the glyph under the point. The side after a glyph is
// the next character boundary of the paragraph's UTF-8 text, never inside a character. A point
// at or right of a left-to-right line's frame gives the line's end, Upstream.
Position of_line_point(const os::Line &line, Point point, Index paragraph_start, std::string_view paragraph);
Intersection to_intersection(const Selection &s);
// (low index, high index); affinities ignored.
std::pair<Index, Index> to_range(const Selection &s);
// (lower position, higher position).
std::pair<Position, Position> to_position_range(const Selection &s);
template <class F>
Selection map_indices(Selection s, F f) {
  s.anchor.index = f(s.anchor.index);
  s.extent.index = f(s.extent.index);
  return s;
}
// Text between indices a and b (a <= b) replaced by `inserted` indices' worth of new text.
Selection map_indices_for_replace(const Selection &s, Index a, Index b, Index inserted);

// One selection through splice_out of [a, b]: taken with the text (`contained`, its indices
// then relative to a) or left in the text, with where an end of it lies inside the text when tracked.
struct Spliced_out {
  Selection selection;
  bool contained = false;
  std::optional<std::pair<Index, Splice::End>> overlap;
};
Spliced_out splice_out_one(const Selection &s, Index a, Index b, bool track_overlaps);
// A selection splice_out left in the text, when that text (`length` indices) is put back at p.
Selection splice_in_remaining(const Selection &s, const std::optional<std::pair<Index, Splice::End>> &overlap, Index length,
                         Index p);

Text_selections replace(Index start, Index stop, Index inserted, const Text_selections &t);
std::pair<Text_selections, Splice> splice_out(Index start, Index stop, bool track_overlaps, const Text_selections &t);
// Raises "duplicate selection id" (key) when an id is on both sides.
Text_selections splice_in(const Splice &sp, Index at, const Text_selections &t);

}  // namespace penlark::ui
