// A stack's children as a summed tree (std/sum_tree.h): index access, prefix sums, lookups by
// text position, softwrap line or identifier, replacing one child and splicing a range cost
// O(log n). An update copies only the nodes on the paths it touches; every other node is shared
// with the sequence it came from, which stays valid and unchanged.
//
// The tree's items are children, and runs of a document's paragraphs not yet made into nodes
// (ui/paragraph_run): a run answers for its paragraphs as their nodes would, and is split where
// one of them is replaced or must be a node of its own. A child that a run holds is made for the
// call that asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "std/sum_tree.h"
#include "ui/child_summary.h"
#include "ui/metrics.h"
#include "ui/paragraph_run.h"
#include "ui/stack_child.h"

namespace penlark::ui {

// One item of the children's tree: a child, or a run of paragraphs not yet made into nodes.
class Child_item {
 public:
  Child_item(Stack_child child) : item_(std::move(child)) {}  // NOLINT(google-explicit-constructor)
  Child_item(Paragraph_run run) : item_(std::move(run)) {}    // NOLINT(google-explicit-constructor)
  const Stack_child *child() const { return std::get_if<Stack_child>(&item_); }
  const Paragraph_run *run() const { return std::get_if<Paragraph_run>(&item_); }
  // The children it stands for.
  std::size_t count() const { return run() ? run()->size() : 1; }

 private:
  std::variant<Stack_child, Paragraph_run> item_;
};

class Children {
 public:
  Children() = default;  // none
  // Built bottom-up in O(n).
  Children(std::vector<Stack_child> items);  // NOLINT(google-explicit-constructor): a vector is a sequence
  // The paragraphs of the runs, in order, none made into a node.
  explicit Children(std::vector<Paragraph_run> runs);

  std::size_t size() const { return tree_.summary().count; }
  bool empty() const { return tree_.empty(); }
  // Child i (i < size()), made for the call when a run holds it.
  Stack_child operator[](std::size_t i) const;
  // Child i, or std::out_of_range.
  Stack_child at(std::size_t i) const;
  // Child i when it is a node of the tree's own (valid while the tree is); null when a run holds it.
  const Stack_child *node_at(std::size_t i) const;
  // Child i's identifier and common record, without making it.
  std::int64_t id_at(std::size_t i) const;
  Common common_at(std::size_t i) const;

  // The metrics of every child together, and of the children before index i (i <= size()).
  Metrics metrics() const { return tree_.summary().metrics; }
  Metrics prefix(std::size_t i) const;
  // The layout summary of every child together; nullopt when there are none.
  std::optional<Layout_summary> layout_summary() const;

  struct Found {
    std::size_t index;
    Metrics before;  // the metrics of the children before it
  };
  // The first child whose own count of `field` reaches past `target` counted from the first
  // child: before.*field <= target < before.*field + its own. None when the children hold no more
  // than `target`.
  std::optional<Found> find(std::int64_t Metrics::*field, std::int64_t target) const;
  std::optional<Found> find_text_position(std::int64_t target) const { return find(&Metrics::text_positions, target); }
  std::optional<Found> find_softwrap_line(std::int64_t target) const { return find(&Metrics::softwrap_lines, target); }

  // The first child whose frame reaches below y (its origin.y + height > y) where layout placed
  // it; runs wholly above y are passed over.
  std::optional<std::size_t> first_reaching_below(double y) const;

  // The index of the child whose view has this identifier, if one has.
  std::optional<std::size_t> index_of_id(std::int64_t id) const;

  // Child i replaced (i < size()).
  Children set(std::size_t i, Stack_child child) const;
  // Children [start, stop) replaced by `items` (start <= stop <= size()).
  Children splice(std::size_t start, std::size_t stop, std::vector<Stack_child> items) const;
  // The same with a sequence of its own (its tree becomes part of this one's).
  Children splice_sequence(std::size_t start, std::size_t stop, const Children &items) const;

  // Consecutive children passed over whole: a subtree's, or a run's.
  struct Group {
    std::size_t first;
    std::size_t count;
    const Metrics &metrics;
    const Layout_summary &layout;
  };
  // Each child's view replaced by f(index, child), in order; subtrees in which f returned every
  // view unchanged are shared. With `pass_over`, a group for which it returns true is left as it
  // is and f is not called for its children. With `lay_out_run`, a run not passed over is offered
  // to it first (with the index of its first child): a run it returns takes its place, and f is
  // not called for its paragraphs. The paragraphs of a run that f changes become nodes; the rest
  // stay in runs.
  Children map(
      const std::function<View(std::size_t, const Stack_child &)> &f,
      const std::function<bool(const Group &)> &pass_over = {},
      const std::function<std::optional<Paragraph_run>(std::size_t, const Paragraph_run &)> &lay_out_run = {}) const;
  // Every child and every run replaced, in order, by what `child` and `run` make of it (a run by
  // one of as many paragraphs).
  Children map_items(const std::function<Stack_child(const Stack_child &)> &child,
                     const std::function<Paragraph_run(const Paragraph_run &)> &run) const;

  // A child reached by descending from the root into the subtree whose layout summary
  // `group_score` scores lowest (the first of equals), then the child of that leaf or run that
  // `child_score` scores lowest: a good guess at the best child, not always the best. None when
  // there are no children.
  std::optional<std::size_t> descend_lowest(const std::function<double(const Layout_summary &)> &group_score,
                                            const std::function<double(const Stack_child &)> &child_score) const;

  // f(index, child) for each child in order, except the groups for which `pass_over` returns true.
  void for_each(const std::function<void(std::size_t, const Stack_child &)> &f,
                const std::function<bool(const Group &)> &pass_over) const;
  // The same for the children that are nodes of their own: the paragraphs of runs (which hold
  // nothing laid out but estimates) are passed over.
  void for_each_node(const std::function<void(std::size_t, const Stack_child &)> &f,
                     const std::function<bool(const Group &)> &pass_over) const;
  // child(c) for each child in [start, stop) in order (start <= stop <= size()) that is a node
  // of its own, run(r) for each run of paragraphs in that range (a part of one, where the range
  // cuts it).
  void for_each_in(std::size_t start, std::size_t stop, const std::function<void(const Stack_child &)> &child,
                   const std::function<void(const Paragraph_run &)> &run) const;
  // f(text) for each child from `start` on, in order, while f returns true: a text view's
  // paragraph (empty for any other view).
  void for_each_text(std::size_t start, const std::function<bool(std::string_view)> &f) const;

  // For comparing two versions of a sequence: how many children from `a_from` in `a` and
  // `b_from` in `b` on (or, backwards, before `a_end` and `b_end`), at most `limit`, hold the
  // same texts pairwise (a text view's paragraph; empty for any other view). Subtrees both
  // versions share, and runs of the same bytes, are passed over whole; no node is made.
  static std::size_t same_texts_after(const Children &a, std::size_t a_from, const Children &b, std::size_t b_from,
                                      std::size_t limit);
  static std::size_t same_texts_before(const Children &a, std::size_t a_end, const Children &b, std::size_t b_end,
                                       std::size_t limit);

  std::vector<Stack_child> to_vector() const;

  // Empty when the structure holds together (the tree's own check, and every run's summary equal
  // to that of the nodes it stands for); else what is wrong. For tests.
  std::string check() const;

  // The children in order (those runs hold made as they are reached).
  class const_iterator {
   public:
    using value_type = Stack_child;
    using difference_type = std::ptrdiff_t;
    using reference = Stack_child;
    using iterator_category = std::input_iterator_tag;
    const_iterator() = default;
    Stack_child operator*() const;
    const_iterator &operator++();
    friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.index_ == b.index_; }

   private:
    friend class Children;
    using Cursor = Sum_tree<Child_item, Child_summary>::Cursor;
    const_iterator(Cursor items, std::size_t index) : items_(std::move(items)), index_(index) {}
    Cursor items_;
    std::size_t offset_ = 0;  // within a run
    std::size_t index_ = 0;
  };
  const_iterator begin() const { return const_iterator(tree_.from(0), 0); }
  const_iterator end() const { return const_iterator(tree_.from(tree_.size()), size()); }

 private:
  using Tree = Sum_tree<Child_item, Child_summary>;
  explicit Children(Tree tree) : tree_(std::move(tree)) {}
  Tree tree_;
};

}  // namespace penlark::ui
