// Child -> parent identifiers of a live tree, as a persistent ordered map: an update costs
// O(log n) and shares structure with the map it came from, so older trees keep their map.
// A block of consecutive children with one parent is held as a single range entry; every
// operation behaves as if each child of a range had an entry of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/id.h"

namespace penlark::ui {

// Children first, first + 1, ..., first + count - 1, each with this parent.
struct Parent_range {
  Id first;
  std::int64_t count = 1;
  Id parent;
  friend bool operator==(const Parent_range &, const Parent_range &) = default;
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
  struct Node;
  explicit Parent_map(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;
};

// ((child_to_parent ((child parent) ...))), one pair per child.
Sexp to_sexp(const Parent_map &m);

}  // namespace penlark::ui
