// Child -> parent identifiers of a live tree, as a persistent ordered map: an update costs
// O(log n) and shares structure with the map it came from, so older trees keep their map.
// A block of consecutive children with one parent is held as a single range entry; every
// operation behaves as if each child of a range had an entry of its own. The ranges are the
// items of a summed tree (std/sum_tree.h), in child order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "std/sum_tree.h"
#include "ui/id.h"

namespace penlark::ui {

// Children first, first + 1, ..., first + count - 1, each with this parent.
struct Parent_range {
  Id first;
  std::int64_t count = 1;
  Id parent;
  friend bool operator==(const Parent_range &, const Parent_range &) = default;
};

// What a run of ranges adds up to: how many children they hold, and the first and last child of
// its last range (the greatest, as ranges come in child order).
struct Parent_ranges_summary {
  std::int64_t children = 0;
  std::int64_t last_first = 0;
  std::int64_t last_last = 0;
  bool some = false;  // false: no range
  static Parent_ranges_summary of(const Parent_range &r) {
    return {r.count, r.first.value, r.first.value + (r.count - 1), true};
  }
  friend Parent_ranges_summary operator+(const Parent_ranges_summary &a, const Parent_ranges_summary &b) {
    if (!b.some) return a;
    return {a.children + b.children, b.last_first, b.last_last, true};
  }
  friend bool operator==(const Parent_ranges_summary &, const Parent_ranges_summary &) = default;
};

class Parent_map {
 public:
  Parent_map() = default;  // empty
  static Parent_map empty() { return {}; }

  // Raises "set_parent value already existed" (parent, child) when the child has a parent.
  Parent_map set_parent(Id parent, Id child) const;
  // set_parent for each (child, parent) entry in order. Entries in increasing child order added
  // to an empty map are built into a balanced tree at once (O(n), no intermediate versions).
  Parent_map with_parents(const std::vector<std::pair<Id, Id>> &child_parent) const;
  // set_parent for every child of every range, in order (a range of count 0 adds nothing; a
  // negative count, or a range past the last identifier, raises "Parent_range count out of
  // range"). Ranges in increasing child order that do not overlap, added to an empty map, are
  // built into a balanced tree at once (O(number of ranges)); otherwise each range costs
  // O(log n).
  Parent_map with_parent_ranges(const std::vector<Parent_range> &ranges) const;
  // The same map when the child has no entry. A child inside a range leaves the rest of the
  // range in place.
  Parent_map remove_parent(Id child) const;
  // remove_parent for each of children first, first + 1, ..., first + count - 1 (count >= 0;
  // a negative count, or a span past the last identifier, raises "Parent_range count out of
  // range"): the entries in that span go, ranges that overlap it are cut to what lies outside
  // it; children in the span without an entry are passed over. O(log n) however many entries
  // go, sharing structure; the same map when the span holds no entry.
  Parent_map remove_parent_range(Id first, std::int64_t count) const;
  std::optional<Id> parent(Id child) const;
  // Identifiers strictly below `ancestor` down to `descendant`, top-down; [] for the view
  // itself; none when `descendant` is not below `ancestor`.
  std::optional<std::vector<Id>> path(Id ancestor, Id descendant) const;
  bool contains(Id ancestor, Id descendant) const { return path(ancestor, descendant).has_value(); }
  // The number of children (a range counts each of its children), in O(1).
  std::size_t size() const;
  // All entries in child order, one per child.
  std::vector<std::pair<Id, Id>> entries() const;

  // Equal when both hold the same entries, however they are grouped into ranges.
  friend bool operator==(const Parent_map &a, const Parent_map &b);

 private:
  using Ranges = Sum_tree<Parent_range, Parent_ranges_summary>;
  explicit Parent_map(Ranges ranges) : ranges_(std::move(ranges)) {}
  // The first range whose last child is at or above `child`, if any.
  std::optional<std::size_t> first_reaching(std::int64_t child) const;
  // The same with a range that overlaps no range of the map added (O(log n)).
  Parent_map inserted(const Parent_range &range) const;
  Ranges ranges_;
};

// ((child_to_parent ((child parent) ...))), one pair per child.
Sexp to_sexp(const Parent_map &m);

}  // namespace penlark::ui
