// Child -> parent identifiers of a live tree, as a persistent ordered map: an update costs
// O(log n) and shares structure with the map it came from, so older trees keep their map.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ui/id.h"

namespace penlark::ui {

class Parent_map {
 public:
  Parent_map() = default;  // empty
  static Parent_map empty() { return {}; }

  // Raises "set_parent value already existed" (parent, child) when the child has a parent.
  Parent_map set_parent(Id parent, Id child) const;
  // set_parent for each (child, parent) entry in order. Entries in increasing child order added
  // to an empty map are built into a balanced tree at once (O(n), no intermediate versions).
  Parent_map with_parents(const std::vector<std::pair<Id, Id>> &child_parent) const;
  // The same map when the child has no entry.
  Parent_map remove_parent(Id child) const;
  std::optional<Id> parent(Id child) const;
  // Identifiers strictly below `ancestor` down to `descendant`, top-down; [] for the view
  // itself; none when `descendant` is not below `ancestor`.
  std::optional<std::vector<Id>> path(Id ancestor, Id descendant) const;
  bool contains(Id ancestor, Id descendant) const { return path(ancestor, descendant).has_value(); }
  std::size_t size() const;
  // All entries in child order.
  std::vector<std::pair<Id, Id>> entries() const;

  friend bool operator==(const Parent_map &a, const Parent_map &b);

 private:
  struct Node;
  explicit Parent_map(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;
};

// ((child_to_parent ((child parent) ...)))
Sexp to_sexp(const Parent_map &m);

}  // namespace penlark::ui
