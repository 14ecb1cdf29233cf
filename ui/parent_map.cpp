// A persistent AVL tree of child ranges, keyed by their first child; the ranges never overlap.
// Every update copies only the nodes on the path from the root to the change (O(log n)); all
// other nodes are shared with the previous version, which stays valid and unchanged.
#include "ui/parent_map.h"

#include <algorithm>
#include <limits>

#include "std/error.h"

namespace penlark::ui {

struct Parent_map::Node {
  Parent_range range;
  std::shared_ptr<const Node> left;
  std::shared_ptr<const Node> right;
  int height = 1;
  std::size_t size = 1;  // children in this subtree, counting every child of every range
};

namespace {

// The last child of a non-empty range (count - 1 first: a range may end at the largest identifier).
std::int64_t last(const Parent_range &r) { return r.first.value + (r.count - 1); }

[[noreturn]] void already_existed(Id parent, Id child) {
  throw Error("set_parent value already existed", {{"parent", to_sexp(parent)}, {"child", to_sexp(child)}});
}

// The tree operations, written over the node type so that they need no access to its private
// name.
template <class Node>
struct Ops {
  using Ptr = std::shared_ptr<const Node>;

  static int height(const Ptr &n) { return n ? n->height : 0; }
  static std::size_t size(const Ptr &n) { return n ? n->size : 0; }

  static Ptr make(const Parent_range &range, Ptr left, Ptr right) {
    auto n = std::make_shared<Node>();
    n->range = range;
    n->height = 1 + std::max(height(left), height(right));
    n->size = static_cast<std::size_t>(range.count) + size(left) + size(right);
    n->left = std::move(left);
    n->right = std::move(right);
    return n;
  }

  // Builds a node from subtrees whose heights differ by at most 2, restoring the AVL balance.
  static Ptr balance(const Parent_range &range, Ptr left, Ptr right) {
    const int hl = height(left);
    const int hr = height(right);
    if (hl > hr + 1) {
      const Node &l = *left;
      if (height(l.left) >= height(l.right)) return make(l.range, l.left, make(range, l.right, std::move(right)));
      const Node &lr = *l.right;
      return make(lr.range, make(l.range, l.left, lr.left), make(range, lr.right, std::move(right)));
    }
    if (hr > hl + 1) {
      const Node &r = *right;
      if (height(r.right) >= height(r.left)) return make(r.range, make(range, std::move(left), r.left), r.right);
      const Node &rl = *r.left;
      return make(rl.range, make(range, std::move(left), rl.left), make(r.range, rl.right, r.right));
    }
    return make(range, std::move(left), std::move(right));
  }

  // A balanced tree of ranges [lo, hi), in increasing child order and not overlapping.
  // `range(i)` gives the i-th range.
  template <class Range_at>
  static Ptr build(const Range_at &range, std::size_t lo, std::size_t hi) {
    if (lo == hi) return nullptr;
    const std::size_t mid = lo + (hi - lo) / 2;
    Ptr left = build(range, lo, mid);
    Ptr right = build(range, mid + 1, hi);
    return make(range(mid), std::move(left), std::move(right));
  }

  // The node whose range holds the child, or null.
  static const Node *find(const Ptr &root, Id child) {
    const Node *n = root.get();
    while (n) {
      if (child < n->range.first)
        n = n->left.get();
      else if (child.value > last(n->range))
        n = n->right.get();
      else
        return n;
    }
    return nullptr;
  }

  // The smallest child with an entry that is not below `from`.
  static std::optional<std::int64_t> first_from(const Ptr &root, std::int64_t from) {
    std::optional<std::int64_t> best;
    const Node *n = root.get();
    while (n) {
      if (from < n->range.first.value) {
        best = n->range.first.value;
        n = n->left.get();
      } else if (from > last(n->range)) {
        n = n->right.get();
      } else {
        return from;
      }
    }
    return best;
  }

  // Adds a range that overlaps no range of the tree.
  static Ptr insert(const Ptr &n, const Parent_range &range) {
    if (!n) return make(range, nullptr, nullptr);
    if (range.first < n->range.first) return balance(n->range, insert(n->left, range), n->right);
    return balance(n->range, n->left, insert(n->right, range));
  }

  // Adds a range, raising the set_parent error for its first child that already has an entry.
  static Ptr insert_checked(const Ptr &n, const Parent_range &range) {
    if (const auto taken = first_from(n, range.first.value); taken && *taken <= last(range))
      already_existed(range.parent, Id{*taken});
    return insert(n, range);
  }

  // Removes the smallest range of a non-empty tree, storing it in `min`.
  static Ptr remove_min(const Ptr &n, const Node *&min) {
    if (!n->left) {
      min = n.get();
      return n->right;
    }
    return balance(n->range, remove_min(n->left, min), n->right);
  }

  // Removes one child; the same pointer when the child has no entry. A range loses that child
  // only: it shrinks at either end or splits in two around it.
  static Ptr remove(const Ptr &n, Id child) {
    if (!n) return n;
    const Parent_range &r = n->range;
    if (child < r.first) {
      Ptr l = remove(n->left, child);
      if (l == n->left) return n;
      return balance(r, std::move(l), n->right);
    }
    if (child.value > last(r)) {
      Ptr rt = remove(n->right, child);
      if (rt == n->right) return n;
      return balance(r, n->left, std::move(rt));
    }
    if (r.count > 1) {
      if (child == r.first) return make(Parent_range{Id{child.value + 1}, r.count - 1, r.parent}, n->left, n->right);
      if (child.value == last(r)) return make(Parent_range{r.first, r.count - 1, r.parent}, n->left, n->right);
      const Parent_range below{r.first, child.value - r.first.value, r.parent};
      const Parent_range above{Id{child.value + 1}, last(r) - child.value, r.parent};
      return balance(below, n->left, insert(n->right, above));
    }
    if (!n->left) return n->right;
    if (!n->right) return n->left;
    const Node *min = nullptr;
    Ptr rt = remove_min(n->right, min);
    return balance(min->range, n->left, std::move(rt));
  }

  // A tree holding the ranges of `left`, then `range`, then those of `right`, in that child
  // order; O(difference of their heights + 1). The taller side is walked down its inner spine to
  // a subtree as tall as the other side, and rebalanced on the way back.
  static Ptr join(const Ptr &left, const Parent_range &range, const Ptr &right) {
    if (height(left) > height(right) + 1) return balance(left->range, left->left, join(left->right, range, right));
    if (height(right) > height(left) + 1) return balance(right->range, join(left, range, right->left), right->right);
    return make(range, left, right);
  }

  // `left` then `right`, every child of `left` below every child of `right`; O(log n).
  static Ptr join(const Ptr &left, const Ptr &right) {
    if (!left) return right;
    if (!right) return left;
    const Node *min = nullptr;
    Ptr rest = remove_min(right, min);
    return join(left, min->range, rest);
  }

  // The entries of children below `x`; a range reaching `x` keeps its part below it. O(log n):
  // the joins on the way back cost a telescoping sum of height differences.
  static Ptr part_below(const Ptr &n, std::int64_t x) {
    if (!n) return n;
    const Parent_range &r = n->range;
    if (x <= r.first.value) return part_below(n->left, x);
    if (last(r) < x) {
      Ptr rt = part_below(n->right, x);
      if (rt == n->right) return n;
      return join(n->left, r, rt);
    }
    return join(n->left, Parent_range{r.first, x - r.first.value, r.parent}, nullptr);
  }

  // The entries of children above `y`; a range reaching `y` keeps its part above it. O(log n).
  static Ptr part_above(const Ptr &n, std::int64_t y) {
    if (!n) return n;
    const Parent_range &r = n->range;
    if (last(r) <= y) return part_above(n->right, y);
    if (y < r.first.value) {
      Ptr l = part_above(n->left, y);
      if (l == n->left) return n;
      return join(l, r, n->right);
    }
    return join(nullptr, Parent_range{Id{y + 1}, last(r) - y, r.parent}, n->right);
  }

  static void collect(const Ptr &n, std::vector<std::pair<Id, Id>> &out) {
    if (!n) return;
    collect(n->left, out);
    // Counted by offset: a range may end at the largest identifier, past which a child cannot go.
    for (std::int64_t i = 0; i < n->range.count; ++i) out.emplace_back(Id{n->range.first.value + i}, n->range.parent);
    collect(n->right, out);
  }

  // Walks the children of a tree in order, a run of children of one range at a time.
  struct Cursor {
    std::vector<const Node *> stack;
    const Node *node = nullptr;
    std::int64_t offset = 0;  // children of `node`'s range already passed

    explicit Cursor(const Ptr &root) {
      descend(root.get());
      next_node();
    }
    void descend(const Node *n) {
      for (; n; n = n->left.get()) stack.push_back(n);
    }
    void next_node() {
      offset = 0;
      node = nullptr;
      if (stack.empty()) return;
      node = stack.back();
      stack.pop_back();
      descend(node->right.get());
    }
    bool done() const { return !node; }
    std::int64_t child() const { return node->range.first.value + offset; }
    Id parent() const { return node->range.parent; }
    std::int64_t remaining() const { return node->range.count - offset; }
    void advance(std::int64_t k) {
      offset += k;
      if (offset == node->range.count) next_node();
    }
  };

  // Whether both trees hold the same children with the same parents, however they are grouped
  // into ranges: O(number of ranges), without listing the children.
  static bool same_entries(const Ptr &a, const Ptr &b) {
    Cursor x(a);
    Cursor y(b);
    while (!x.done() && !y.done()) {
      if (x.child() != y.child() || x.parent() != y.parent()) return false;
      const std::int64_t k = std::min(x.remaining(), y.remaining());
      x.advance(k);
      y.advance(k);
    }
    return x.done() && y.done();
  }
};

[[noreturn]] void count_out_of_range(Id first, std::int64_t count) {
  throw Error("Parent_range count out of range", {{"first", to_sexp(first)}, {"count", sexp::of_int(count)}});
}

// Whether children first .. first + count - 1 are all identifiers (count >= 0).
bool span_fits(Id first, std::int64_t count) {
  return count >= 0 && (count == 0 || first.value <= std::numeric_limits<std::int64_t>::max() - (count - 1));
}

// Appends a range, joining it to the last one when it continues it with the same parent; an
// empty range adds nothing. Raises for a negative count or a range past the last identifier.
void append_joined(std::vector<Parent_range> &out, const Parent_range &r) {
  if (!span_fits(r.first, r.count)) count_out_of_range(r.first, r.count);
  if (r.count == 0) return;
  if (!out.empty() && out.back().parent == r.parent && last(out.back()) < r.first.value &&
      r.first.value - 1 == last(out.back()))
    out.back().count += r.count;
  else
    out.push_back(r);
}

// Adds joined ranges: built whole when the tree is empty and they come in order without
// overlapping, one at a time otherwise.
template <class Node>
std::shared_ptr<const Node> add_ranges(std::shared_ptr<const Node> root, const std::vector<Parent_range> &rs) {
  const bool ordered = std::adjacent_find(rs.begin(), rs.end(), [](const Parent_range &a, const Parent_range &b) {
                         return last(a) >= b.first.value;
                       }) == rs.end();
  if (!root && ordered) return Ops<Node>::build([&](std::size_t i) { return rs[i]; }, 0, rs.size());
  for (const Parent_range &r : rs) root = Ops<Node>::insert_checked(root, r);
  return root;
}

}  // namespace

Parent_map Parent_map::with_parent_ranges(const std::vector<Parent_range> &ranges) const {
  std::vector<Parent_range> rs;
  rs.reserve(ranges.size());
  for (const Parent_range &r : ranges) append_joined(rs, r);
  return Parent_map(add_ranges(root_, rs));
}

Parent_map Parent_map::with_parents(const std::vector<std::pair<Id, Id>> &child_parent) const {
  // Entries in increasing child order of which no two join, into an empty map: built straight
  // from the pairs, without a list of ranges in between.
  const bool apart = std::adjacent_find(child_parent.begin(), child_parent.end(), [](const auto &a, const auto &b) {
                       return !(a.first < b.first) || (a.second == b.second && a.first.value + 1 == b.first.value);
                     }) == child_parent.end();
  if (!root_ && apart)
    return Parent_map(Ops<Node>::build(
        [&](std::size_t i) {
          return Parent_range{child_parent[i].first, 1, child_parent[i].second};
        },
        0, child_parent.size()));
  std::vector<Parent_range> rs;
  rs.reserve(child_parent.size());  // pages that joining leaves unused are never touched
  for (const auto &[child, parent] : child_parent) append_joined(rs, Parent_range{child, 1, parent});
  return Parent_map(add_ranges(root_, rs));
}

Parent_map Parent_map::set_parent(Id parent, Id child) const {
  return Parent_map(Ops<Node>::insert_checked(root_, Parent_range{child, 1, parent}));
}

Parent_map Parent_map::remove_parent(Id child) const { return Parent_map(Ops<Node>::remove(root_, child)); }

Parent_map Parent_map::remove_parent_range(Id first, std::int64_t count) const {
  if (!span_fits(first, count)) count_out_of_range(first, count);
  if (count == 0) return *this;
  const std::int64_t end = first.value + (count - 1);  // the last child of the span
  // Nothing in the span: the same tree, shared whole.
  if (const auto c = Ops<Node>::first_from(root_, first.value); !c || *c > end) return *this;
  return Parent_map(Ops<Node>::join(Ops<Node>::part_below(root_, first.value), Ops<Node>::part_above(root_, end)));
}

std::optional<Id> Parent_map::parent(Id child) const {
  if (const Node *n = Ops<Node>::find(root_, child)) return n->range.parent;
  return std::nullopt;
}

std::optional<std::vector<Id>> Parent_map::path(Id ancestor, Id descendant) const {
  std::vector<Id> acc;
  Id c = descendant;
  while (c != ancestor) {
    std::optional<Id> p = parent(c);
    if (!p) return std::nullopt;
    acc.push_back(c);
    c = *p;
  }
  std::reverse(acc.begin(), acc.end());
  return acc;
}

std::size_t Parent_map::size() const { return Ops<Node>::size(root_); }

std::vector<std::pair<Id, Id>> Parent_map::entries() const {
  std::vector<std::pair<Id, Id>> out;
  out.reserve(size());
  Ops<Node>::collect(root_, out);
  return out;
}

bool operator==(const Parent_map &a, const Parent_map &b) {
  if (a.root_ == b.root_) return true;
  if (a.size() != b.size()) return false;
  return Ops<Parent_map::Node>::same_entries(a.root_, b.root_);
}

Sexp to_sexp(const Parent_map &m) {
  std::vector<Sexp> items;
  items.reserve(m.size());
  for (const auto &[child, parent] : m.entries()) items.push_back(sexp::list({to_sexp(child), to_sexp(parent)}));
  return sexp::record({{"child_to_parent", sexp::list(std::move(items))}});
}

}  // namespace penlark::ui
