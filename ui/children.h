// A stack's children as a persistent balanced tree (a B-tree whose leaves hold the children in
// order). Every node caches a summary of its subtree (child count and the sum of the children's
// metrics), so that index access, prefix sums, lookups by text position or softwrap line,
// replacing one child and splicing a range cost O(log n). An update copies only the nodes on the
// paths it touches; every other node is shared with the sequence it came from, which stays valid
// and unchanged.
//
// A stored document's leaves may keep their paragraphs as ranges of its bytes (of_paragraphs):
// such a leaf answers every query its nodes would, and makes them only when a child itself is
// asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "primitives/primitives.h"
#include "ui/metrics.h"
#include "ui/stack_override.h"

namespace penlark::ui {

struct Node;
using View = std::shared_ptr<const Node>;
class Paragraph_bytes;

// A child's override, held by reference: the default one (what nearly every child has) costs a
// null pointer, so a document's children are two pointers each.
class Child_override {
 public:
  Child_override() = default;
  Child_override(const Stack_override &o)  // NOLINT(google-explicit-constructor): an override is a value
      : shared_(o == Stack_override::default_() ? nullptr : std::make_shared<const Stack_override>(o)) {}
  const Stack_override &get() const { return shared_ ? *shared_ : default_override(); }
  operator const Stack_override &() const { return get(); }  // NOLINT(google-explicit-constructor)
  const Stack_override *operator->() const { return &get(); }
  friend bool operator==(const Child_override &a, const Child_override &b) {
    return a.shared_ == b.shared_ || a.get() == b.get();
  }
  friend bool operator==(const Child_override &a, const Stack_override &b) { return a.get() == b; }

 private:
  static const Stack_override &default_override() {
    static const Stack_override none = Stack_override::default_();
    return none;
  }
  std::shared_ptr<const Stack_override> shared_;  // null: the default
};

struct Stack_child {
  View view;
  Child_override stack_override;
};

// What a stack's layout needs to know of a run of its children as a whole, so that a pass can
// take in or pass over a subtree without visiting its children.
struct Layout_summary {
  bool plain = true;  // every child has the default override
  // Every child is a paragraph or spacer, or was laid out with nothing inside that runs again.
  bool all_keepable = true;
  // The constraint every child was laid out under and may be kept under, when it is one.
  std::optional<Size_constraint> kept_under;
  double height_sum = 0;   // the children's heights summed
  bool estimated = false;  // some child is a paragraph with an estimated size (not typeset)
  double width_max = 0;    // the widest child's width

  // A vertical chain: every child at the same x, each next one at
  // (y + gap) + height of the one before, with one gap throughout (none: one child, any gap).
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

  // The least and greatest identifier of the children: a search by identifier passes over the
  // runs whose range leaves it out (paragraphs made together have consecutive identifiers).
  std::int64_t id_min = 0;
  std::int64_t id_max = 0;

  friend bool operator==(const Layout_summary &, const Layout_summary &) = default;
};

class Children {
 public:
  struct Tree_node;
  using Ptr = std::shared_ptr<const Tree_node>;

  Children() = default;  // none
  // Built bottom-up in O(n).
  Children(std::vector<Stack_child> items);  // NOLINT(google-explicit-constructor): a vector is a sequence
  // Every paragraph of `bytes`, each a text view as Text::create makes it, with the default
  // override, built bottom-up in O(n) without a node per paragraph: a leaf keeps its paragraphs
  // as bytes and makes their nodes (once) when one of them is first asked for. Summaries, text
  // positions, identifiers and estimated layout are worked out from the bytes.
  static Children of_paragraphs(const std::shared_ptr<const Paragraph_bytes> &bytes);

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Child i; i < size().
  const Stack_child &operator[](std::size_t i) const;
  // Child i, or std::out_of_range.
  const Stack_child &at(std::size_t i) const;

  // The metrics of every child together, and of the children before index i (i <= size()).
  Metrics metrics() const;
  // The layout summary of every child together; nullopt when there are none.
  std::optional<Layout_summary> layout_summary() const;
  Metrics prefix(std::size_t i) const;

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
  // How a leaf kept as bytes is laid out without making its nodes: every child an estimate
  // (estimate_paragraph) under `constraint` in `style`, the first at `origin`, each next one at
  // (y + gap) + the height of the one before.
  struct Estimates {
    Size_constraint constraint;
    double one_line_height = 0;
    Point origin;
    double gap = 0;
    Text_style style = Text_style::default_();
    friend bool operator==(const Estimates &, const Estimates &) = default;
  };
  // Each child's view replaced by f(index, child), in order; subtrees in which f returned every
  // view unchanged are shared. With `pass_over`, a subtree for which it returns true (given its
  // first index, child count, metrics and summary, in order) is kept as it is and f is not called
  // for its children.
  struct Run {
    std::size_t first;
    std::size_t count;
    const Metrics &metrics;
    const Layout_summary &layout;
    // A leaf kept as bytes (see of_paragraphs): its layout, when it has one.
    const Estimates *estimates = nullptr;
  };
  // With `bytes_layout`, a run kept as bytes that `pass_over` did not pass over is offered to
  // `estimates` first: an answer replaces the run by the same children laid out so (their nodes
  // not made), and `laid_out` is told the new run; none visits its children as any others'.
  struct Bytes_layout {
    std::function<std::optional<Estimates>(const Run &)> estimates;
    std::function<void(const Run &)> laid_out;
  };
  Children map_views(const std::function<View(std::size_t, const Stack_child &)> &f,
                     const std::function<bool(const Run &)> &pass_over = {},
                     const Bytes_layout *bytes_layout = nullptr) const;

  // A child reached by descending from the root into the subtree whose summary `run_score`
  // scores lowest (the first of equals), then the child of that leaf `child_score` scores lowest:
  // a good guess at the best child, not always the best. None when there are no children.
  std::optional<std::size_t> descend_lowest(const std::function<double(const Layout_summary &)> &run_score,
                                            const std::function<double(const Stack_child &)> &child_score) const;

  // f(child) for each child in [start, stop) in order (start <= stop <= size()), except children
  // of a leaf kept as bytes whose nodes were not made: each run of them is given to `kept` as its
  // first identifier and count (text views with consecutive identifiers, nothing below them).
  void for_each_in(std::size_t start, std::size_t stop, const std::function<void(const Stack_child &)> &f,
                   const std::function<void(std::int64_t first_id, std::size_t count)> &kept) const;

  // f(index, child) for each child in order, except the runs for which `pass_over` returns true.
  void for_each(const std::function<void(std::size_t, const Stack_child &)> &f,
                const std::function<bool(const Run &)> &pass_over) const;

  std::vector<Stack_child> to_vector() const;

  // Whether this sequence alone holds every node of its tree (no other version shares one), so
  // that what its leaves hold is reachable through it only.
  bool sole_owner() const;
  // For a sequence that is the sole owner of its tree: each child's view replaced by f(child),
  // in order, in the tree itself (no node is copied), which this sequence gives up. With
  // `ids_for_bytes`, the children of a leaf kept as bytes instead take the identifiers
  // ids_for_bytes(count), ids_for_bytes(count) + 1, ... (their nodes not made).
  Children replace_views_in_place(const std::function<View(const Stack_child &)> &f,
                                  const std::function<std::int64_t(std::size_t)> &ids_for_bytes = {}) &&;

  // f(text) for each child from `start` on, in order, while f returns true: a text view's
  // paragraph (empty for any other view); a leaf kept as bytes is read from its bytes (its nodes
  // not made).
  void for_each_text(std::size_t start, const std::function<bool(std::string_view)> &f) const;

  // For comparing two versions of a sequence: how many children from `a_from` in `a` and
  // `b_from` in `b` on (or, backwards, before `a_end` and `b_end`), at most `limit`, hold the
  // same texts pairwise (a text view's paragraph; empty for any other view). Subtrees both
  // versions share, and leaves kept as the same bytes, are passed over whole; no node is made.
  static std::size_t same_texts_after(const Children &a, std::size_t a_from, const Children &b, std::size_t b_from,
                                      std::size_t limit);
  static std::size_t same_texts_before(const Children &a, std::size_t a_end, const Children &b, std::size_t b_end,
                                       std::size_t limit);
  // The identifier of child i's view (i < size()), without making a node.
  std::int64_t id_at(std::size_t i) const;

  // Empty when the structure holds together (balanced, node sizes within bounds, every cached
  // summary equal to its subtree's); else what is wrong. For tests.
  std::string check() const;

  class const_iterator {
   public:
    using value_type = Stack_child;
    using difference_type = std::ptrdiff_t;
    using reference = const Stack_child &;
    using pointer = const Stack_child *;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    reference operator*() const { return (*leaf_)[offset_]; }
    pointer operator->() const { return &(*leaf_)[offset_]; }
    const_iterator &operator++();
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.index_ == b.index_; }

   private:
    friend class Children;
    const_iterator(const Tree_node *root, std::size_t index);
    const Tree_node *root_ = nullptr;
    const std::vector<Stack_child> *leaf_ = nullptr;
    std::size_t offset_ = 0;  // within the leaf
    std::size_t index_ = 0;   // within the sequence
  };
  const_iterator begin() const { return const_iterator(root_.get(), 0); }
  const_iterator end() const { return const_iterator(root_.get(), size()); }

 private:
  explicit Children(Ptr root) : root_(std::move(root)) {}
  Ptr root_;  // null: no children
};

}  // namespace penlark::ui
