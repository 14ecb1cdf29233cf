// A persistent sequence of items in a balanced tree whose every node caches the summary of the
// items below it. A summary is a value with an associative `+`; whatever grows along the
// sequence as it is summed (a count, a length in bytes, a height, the greatest key so far) is a
// measure of it, and the tree finds the item where a measure reaches a target, or sums a
// measure over a prefix, in O(log n). Replacing an item, cutting out a range and joining two
// sequences cost O(log n) as well. A change copies only the nodes on the paths it touches;
// every other node is shared with the version it came from, which stays valid and unchanged.
// A vector of items is built into a tree bottom-up in O(n).
//
// The tree is a B-tree: leaves hold up to `max_fill` items, inner nodes up to `max_fill`
// subtrees; every node but the root holds at least max_fill / 2, and all leaves sit at the same
// depth. Joining two trees merges or splits the nodes where they meet, which keeps those bounds;
// a range is cut out by joining the pieces of the nodes it overlaps.
//
// `Summary{}` is the summary of no item and the identity of `+`; `Summary::of(item)` is one
// item's. A measure is a function of a summary (`m(summary)`, of a type with `{}` and `+`), and
// may also take an item straight (`m(item)`), which saves making the item's whole summary where
// only the measure is wanted.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace penlark {

template <class Item, class Summary, std::size_t max_fill = 32>
class Sum_tree {
  static_assert(max_fill >= 4, "nodes must hold at least four entries");

 public:
  struct Node {
    int height = 0;                                 // 0: a leaf
    std::size_t count = 0;                          // items below
    Summary summary{};                              // of the items below
    std::vector<Item> items;                        // a leaf's
    std::vector<std::shared_ptr<const Node>> kids;  // an inner node's subtrees
  };
  using Ptr = std::shared_ptr<const Node>;

  Sum_tree() = default;  // no items
  explicit Sum_tree(std::vector<Item> items) : root_(build(std::move(items))) {}

  std::size_t size() const { return root_ ? root_->count : 0; }
  bool empty() const { return !root_; }
  // The summary of every item.
  const Summary &summary() const {
    static const Summary none{};
    return root_ ? root_->summary : none;
  }

  // Item i (i < size()).
  const Item &operator[](std::size_t i) const { return at(i, No_measure{}).first; }
  const Item &front() const { return (*this)[0]; }
  const Item &back() const { return (*this)[size() - 1]; }

  // The measure summed over items [0, i) (i <= size()).
  template <class Measure>
  auto before(std::size_t i, const Measure &m) const {
    if (i >= size()) return root_ ? m(root_->summary) : decltype(m(std::declval<const Summary &>())){};
    return at(i, m).second;
  }
  // Item i (i < size()) and the measure summed over the items before it, in one descent.
  template <class Measure>
  auto at(std::size_t i, const Measure &m) const
      -> std::pair<const Item &, decltype(m(std::declval<const Summary &>()))> {
    decltype(m(std::declval<const Summary &>())) sum{};
    const Node *n = root_.get();
    while (n->height > 0) {
      for (const Ptr &k : n->kids) {
        if (i < k->count) {
          n = k.get();
          break;
        }
        sum = sum + m(k->summary);
        i -= k->count;
      }
    }
    for (std::size_t j = 0; j < i; ++j) sum = sum + measure(m, n->items[j]);
    return {n->items[i], std::move(sum)};
  }

  template <class D>
  struct Found {
    std::size_t index;  // of the item
    D before;           // the measure summed over the items before it
    const Item *item;   // the item itself (valid while the tree is)
  };
  // The first item at which `reached(before + m(item))` holds, `before` being the measure summed
  // over the items ahead of it; `reached` must be false on a prefix of the items and true on the
  // rest. None when it holds at no item.
  template <class Measure, class Reached>
  auto seek(const Measure &m, const Reached &reached) const
      -> std::optional<Found<decltype(m(std::declval<const Summary &>()))>> {
    using D = decltype(m(std::declval<const Summary &>()));
    if (!root_ || !reached(m(root_->summary))) return std::nullopt;
    D sum{};
    std::size_t index = 0;
    const Node *n = root_.get();
    while (n->height > 0) {
      const Node *next = nullptr;
      for (const Ptr &k : n->kids) {
        D with = sum + m(k->summary);
        if (reached(with)) {
          next = k.get();
          break;
        }
        sum = std::move(with);
        index += k->count;
      }
      if (!next) return std::nullopt;  // a measure that does not grow along the sequence
      n = next;
    }
    for (const Item &x : n->items) {
      D with = sum + measure(m, x);
      if (reached(with)) return Found<D>{index, std::move(sum), &x};
      sum = std::move(with);
      ++index;
    }
    return std::nullopt;
  }

  // The item reached by descending from the root into the subtree whose summary `score` scores
  // lowest (the first of equals), then to the item of that leaf that scores lowest: a good guess
  // at the best item, not always the best. None when there are no items.
  template <class Score>
  std::optional<std::size_t> descend_lowest(const Score &score) const {
    if (!root_) return std::nullopt;
    std::size_t first = 0;
    const Node *n = root_.get();
    while (n->height > 0) {
      const Node *best = nullptr;
      std::size_t best_first = 0;
      double best_score = 0;
      std::size_t at = first;
      for (const Ptr &k : n->kids) {
        const double s = score(k->summary);
        if (!best || s < best_score) {
          best = k.get();
          best_first = at;
          best_score = s;
        }
        at += k->count;
      }
      n = best;
      first = best_first;
    }
    std::size_t best = 0;
    double best_score = 0;
    for (std::size_t i = 0; i < n->items.size(); ++i) {
      const double s = score(Summary::of(n->items[i]));
      if (i == 0 || s < best_score) {
        best = i;
        best_score = s;
      }
    }
    return first + best;
  }

  // For comparing two versions of a sequence: the subtrees whose first item (`front`) or last
  // item is item i (< size()), outermost first. A subtree two versions share is the same node in
  // both, so the same `node` says that its items are the same.
  struct Subtree {
    const void *node;
    std::size_t count;
    const Summary *summary;
  };
  std::vector<Subtree> subtrees_at(std::size_t i, bool front) const {
    std::vector<Subtree> out;
    const Node *n = root_.get();
    std::size_t first = 0;  // n's first item
    for (;;) {
      if (front ? first == i : first + n->count == i + 1) out.push_back({n, n->count, &n->summary});
      if (n->height == 0) return out;
      for (const Ptr &k : n->kids) {
        if (i < first + k->count) {
          n = k.get();
          break;
        }
        first += k->count;
      }
    }
  }

  // Item i replaced (i < size()).
  Sum_tree set(std::size_t i, Item item) const { return Sum_tree(set_at(root_, i, std::move(item))); }
  // Items [start, stop) (start <= stop <= size()).
  Sum_tree slice(std::size_t start, std::size_t stop) const {
    return root_ ? Sum_tree(collapse(slice_at(root_, start, stop))) : Sum_tree();
  }
  // Items [start, stop) replaced by those of `middle` (start <= stop <= size()), whose nodes
  // become part of the result.
  Sum_tree splice(std::size_t start, std::size_t stop, const Sum_tree &middle) const {
    if (!root_) return middle;
    Ptr out = concat(slice_at(root_, 0, start), middle.root_);
    return Sum_tree(collapse(concat(std::move(out), slice_at(root_, stop, root_->count))));
  }
  Sum_tree splice(std::size_t start, std::size_t stop, std::vector<Item> middle) const {
    // A change within one leaf copies the path to it (and splits what overflows on the way up);
    // any other is cut and joined.
    if (root_ && middle.size() <= max_fill) {
      if (std::optional<std::vector<Ptr>> level = replaced_in(root_, start, stop, middle, true)) {
        if (level->empty()) return Sum_tree();
        while (level->size() > 1) *level = grouped(std::move(*level), make_inner);
        return Sum_tree(collapse(std::move(level->front())));
      }
    }
    return splice(start, stop, Sum_tree(std::move(middle)));
  }
  // The items of `a`, then those of `b`.
  friend Sum_tree operator+(const Sum_tree &a, const Sum_tree &b) {
    return Sum_tree(collapse(concat(a.root_, b.root_)));
  }

  // f(index, item) for each item in order, except the subtrees for which skip(first index,
  // count, summary) is true: their items are passed over.
  template <class F, class Skip>
  void for_each(const F &f, const Skip &skip) const {
    if (root_) for_each_at(*root_, 0, f, skip);
  }
  template <class F>
  void for_each(const F &f) const {
    for_each(f, [](std::size_t, std::size_t, const Summary &) { return false; });
  }

  // Each item replaced by what f makes of it: f(index, item, out) either appends the items that
  // take its place to `out` (at least one) and returns true, or returns false to keep the item.
  // Subtrees in which every item is kept, and those for which skip(first index, count, summary)
  // is true, are shared whole.
  template <class F, class Skip>
  Sum_tree map(const F &f, const Skip &skip) const {
    if (!root_) return *this;
    std::vector<Ptr> level = map_at(root_, 0, f, skip);
    while (level.size() > 1) level = grouped(std::move(level), make_inner);
    return Sum_tree(std::move(level.front()));
  }

  // Items in order from one of them; a whole walk costs O(n).
  class Cursor {
   public:
    bool done() const { return path_.empty(); }
    const Item &get() const { return path_.back().node->items[path_.back().at]; }
    std::size_t index() const { return index_; }
    void next() {
      ++index_;
      if (++path_.back().at < path_.back().node->items.size()) return;
      path_.pop_back();
      while (!path_.empty() && ++path_.back().at == path_.back().node->kids.size()) path_.pop_back();
      if (path_.empty()) return;
      for (const Node *n = path_.back().node->kids[path_.back().at].get();; n = n->kids.front().get()) {
        path_.push_back({n, 0});
        if (n->height == 0) break;
      }
    }

   private:
    friend class Sum_tree;
    struct Frame {
      const Node *node;
      std::size_t at;
    };
    std::vector<Frame> path_;  // from the root down to a leaf; empty when done
    std::size_t index_ = 0;
  };
  Cursor from(std::size_t i) const {
    Cursor c;
    c.index_ = i;
    if (i >= size()) return c;
    for (const Node *n = root_.get();;) {
      if (n->height == 0) {
        c.path_.push_back({n, i});
        return c;
      }
      std::size_t k = 0;
      while (i >= n->kids[k]->count) i -= n->kids[k++]->count;
      c.path_.push_back({n, k});
      n = n->kids[k].get();
    }
  }

  class const_iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using reference = const Item &;
    using pointer = const Item *;
    using iterator_category = std::forward_iterator_tag;
    const_iterator() = default;
    reference operator*() const { return cursor_.get(); }
    pointer operator->() const { return &cursor_.get(); }
    const_iterator &operator++() {
      cursor_.next();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      cursor_.next();
      return old;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.cursor_.index() == b.cursor_.index();
    }

   private:
    friend class Sum_tree;
    explicit const_iterator(Cursor c) : cursor_(std::move(c)) {}
    Cursor cursor_;
  };
  const_iterator begin() const { return const_iterator(from(0)); }
  const_iterator end() const { return const_iterator(from(size())); }

  std::vector<Item> items() const {
    std::vector<Item> out;
    out.reserve(size());
    for_each([&](std::size_t, const Item &x) { out.push_back(x); });
    return out;
  }

  // Whether both are the very same tree (which implies the same items).
  bool same_tree(const Sum_tree &other) const { return root_ == other.root_; }
  // Whether this sequence alone holds every node of its tree (no other version shares one).
  bool sole_owner() const { return !root_ || held_once(root_); }

  // Empty when the structure holds together (every leaf at one depth, node sizes within bounds,
  // every cached count and summary equal to what its entries add up to); else what is wrong.
  std::string check() const {
    if (!root_) return {};
    std::string out;
    int leaf_depth = -1;
    check_at(*root_, true, 0, leaf_depth, out);
    if (out.empty() && root_->height > 0 && root_->kids.size() < 2) out = "root with a single subtree";
    return out;
  }

 private:
  static constexpr std::size_t min_fill = max_fill / 2;

  explicit Sum_tree(Ptr root) : root_(std::move(root)) {}

  // A measure of nothing, for a descent that sums nothing on its way.
  struct No_measure {
    struct None {
      friend None operator+(None, None) { return {}; }
    };
    None operator()(const Summary &) const { return {}; }
    None operator()(const Item &) const { return {}; }
  };

  template <class Measure>
  static auto measure(const Measure &m, const Item &x) {
    if constexpr (std::is_invocable_v<const Measure &, const Item &>)
      return m(x);
    else
      return m(Summary::of(x));
  }

  static Ptr make_leaf(std::vector<Item> items) {
    auto n = std::make_shared<Node>();
    n->count = items.size();
    for (const Item &x : items) n->summary = n->summary + Summary::of(x);
    n->items = std::move(items);
    return n;
  }

  static Ptr make_inner(std::vector<Ptr> kids) {
    auto n = std::make_shared<Node>();
    n->height = kids.front()->height + 1;
    for (const Ptr &k : kids) {
      n->count += k->count;
      n->summary = n->summary + k->summary;
    }
    n->kids = std::move(kids);
    return n;
  }

  static std::size_t fill(const Node &n) { return n.height == 0 ? n.items.size() : n.kids.size(); }
  static bool full_enough(const Node &n) { return fill(n) >= min_fill; }

  template <class T>
  static std::vector<T> joined(const T *a, std::size_t na, const T *b, std::size_t nb) {
    std::vector<T> out;
    out.reserve(na + nb);
    out.insert(out.end(), a, a + na);
    out.insert(out.end(), b, b + nb);
    return out;
  }

  // Entries in groups of near-equal size (each at least min_fill when there are two or more),
  // a node made of each.
  template <class T, class Make>
  static std::vector<Ptr> grouped(std::vector<T> all, const Make &make) {
    const std::size_t groups = (all.size() + max_fill - 1) / max_fill;
    std::vector<Ptr> out;
    out.reserve(groups);
    std::size_t at = 0;
    for (std::size_t g = 0; g < groups; ++g) {
      const std::size_t end = all.size() * (g + 1) / groups;
      out.push_back(make(std::vector<T>(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(at)),
                                        std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(end)))));
      at = end;
    }
    return out;
  }

  static Ptr build(std::vector<Item> items) {
    if (items.empty()) return nullptr;
    std::vector<Ptr> level = grouped(std::move(items), make_leaf);
    while (level.size() > 1) level = grouped(std::move(level), make_inner);
    return std::move(level.front());
  }

  // One node of the entries, or two under a new parent when they do not fit in one.
  template <class T, class Make>
  static Ptr one_or_two(std::vector<T> all, const Make &make) {
    if (all.size() <= max_fill) return make(std::move(all));
    const auto half = static_cast<std::ptrdiff_t>(all.size() / 2);
    std::vector<T> first(std::make_move_iterator(all.begin()), std::make_move_iterator(all.begin() + half));
    std::vector<T> second(std::make_move_iterator(all.begin() + half), std::make_move_iterator(all.end()));
    return make_inner({make(std::move(first)), make(std::move(second))});
  }

  static Ptr merge_kids(const Ptr *a, std::size_t na, const Ptr *b, std::size_t nb) {
    return one_or_two(joined(a, na, b, nb), make_inner);
  }

  // The items of `a` followed by those of `b`; either may be null (none).
  static Ptr concat(const Ptr &a, const Ptr &b) {
    if (!a) return b;
    if (!b) return a;
    const int ha = a->height;
    const int hb = b->height;
    if (ha < hb) {
      const std::vector<Ptr> &kb = b->kids;
      if (ha == hb - 1 && full_enough(*a)) return merge_kids(&a, 1, kb.data(), kb.size());
      const Ptr n = concat(a, kb.front());
      if (n->height == hb - 1) return merge_kids(&n, 1, kb.data() + 1, kb.size() - 1);
      return merge_kids(n->kids.data(), n->kids.size(), kb.data() + 1, kb.size() - 1);
    }
    if (ha > hb) {
      const std::vector<Ptr> &ka = a->kids;
      if (hb == ha - 1 && full_enough(*b)) return merge_kids(ka.data(), ka.size(), &b, 1);
      const Ptr n = concat(ka.back(), b);
      if (n->height == ha - 1) return merge_kids(ka.data(), ka.size() - 1, &n, 1);
      return merge_kids(ka.data(), ka.size() - 1, n->kids.data(), n->kids.size());
    }
    if (full_enough(*a) && full_enough(*b)) return make_inner({a, b});
    if (ha == 0)
      return one_or_two(joined(a->items.data(), a->items.size(), b->items.data(), b->items.size()), make_leaf);
    return merge_kids(a->kids.data(), a->kids.size(), b->kids.data(), b->kids.size());
  }

  // Items [start, stop) of the subtree; shares every subtree wholly inside the range.
  static Ptr slice_at(const Ptr &n, std::size_t start, std::size_t stop) {
    if (start >= stop) return nullptr;
    if (start == 0 && stop == n->count) return n;
    if (n->height == 0)
      return make_leaf(std::vector<Item>(n->items.begin() + static_cast<std::ptrdiff_t>(start),
                                         n->items.begin() + static_cast<std::ptrdiff_t>(stop)));
    Ptr out;
    std::size_t at = 0;
    for (const Ptr &k : n->kids) {
      const std::size_t end = at + k->count;
      if (end > start && at < stop) out = concat(out, slice_at(k, std::max(start, at) - at, std::min(stop, end) - at));
      at = end;
      if (at >= stop) break;
    }
    return out;
  }

  // The subtree with its items [start, stop) replaced by `middle`, as nodes of its height (more
  // than one when they overflow one); none when the range is not within one leaf, or when a node
  // but the root would be left under full.
  static std::optional<std::vector<Ptr>> replaced_in(const Ptr &n, std::size_t start, std::size_t stop,
                                                     const std::vector<Item> &middle, bool root) {
    if (n->height == 0) {
      const std::size_t size = n->items.size() - (stop - start) + middle.size();
      if (size < (root ? 0 : min_fill)) return std::nullopt;
      std::vector<Item> items;
      items.reserve(size);
      items.insert(items.end(), n->items.begin(), n->items.begin() + static_cast<std::ptrdiff_t>(start));
      items.insert(items.end(), middle.begin(), middle.end());
      items.insert(items.end(), n->items.begin() + static_cast<std::ptrdiff_t>(stop), n->items.end());
      if (items.empty()) return std::vector<Ptr>{};
      return grouped(std::move(items), make_leaf);
    }
    // The subtree that holds the range's start: the one `start` falls in, or the last for the end;
    // and the one that holds its end.
    std::size_t k = 0;
    std::size_t at = 0;
    while (k + 1 < n->kids.size() && start >= at + n->kids[k]->count) at += n->kids[k++]->count;
    std::size_t m = k;
    std::size_t m_at = at;
    while (m + 1 < n->kids.size() && stop > m_at + n->kids[m]->count) m_at += n->kids[m++]->count;
    std::optional<std::vector<Ptr>> made;
    if (m == k) {
      made = replaced_in(n->kids[k], start - at, stop - at, middle, false);
    } else if (n->height == 1) {
      // Across neighbouring leaves: their items around the range and the new ones, in leaves anew.
      const std::vector<Item> &first = n->kids[k]->items;
      const std::vector<Item> &last = n->kids[m]->items;
      std::vector<Item> items(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(start - at));
      items.insert(items.end(), middle.begin(), middle.end());
      items.insert(items.end(), last.begin() + static_cast<std::ptrdiff_t>(stop - m_at), last.end());
      if (items.size() >= min_fill) made = grouped(std::move(items), make_leaf);
    }
    if (!made) return std::nullopt;
    std::vector<Ptr> kids;
    kids.reserve(n->kids.size() + made->size());
    kids.insert(kids.end(), n->kids.begin(), n->kids.begin() + static_cast<std::ptrdiff_t>(k));
    kids.insert(kids.end(), std::make_move_iterator(made->begin()), std::make_move_iterator(made->end()));
    kids.insert(kids.end(), n->kids.begin() + static_cast<std::ptrdiff_t>(m + 1), n->kids.end());
    if (kids.size() < (root ? 1 : min_fill)) return std::nullopt;
    return grouped(std::move(kids), make_inner);
  }

  // A root with a single subtree gives way to that subtree.
  static Ptr collapse(Ptr n) {
    while (n && n->height > 0 && n->kids.size() == 1) n = n->kids.front();
    return n;
  }

  static Ptr set_at(const Ptr &n, std::size_t i, Item item) {
    if (n->height == 0) {
      std::vector<Item> items = n->items;
      items[i] = std::move(item);
      return make_leaf(std::move(items));
    }
    std::vector<Ptr> kids = n->kids;
    for (Ptr &k : kids) {
      if (i < k->count) {
        k = set_at(k, i, std::move(item));
        break;
      }
      i -= k->count;
    }
    return make_inner(std::move(kids));
  }

  template <class F, class Skip>
  static void for_each_at(const Node &n, std::size_t first, const F &f, const Skip &skip) {
    if (skip(first, n.count, n.summary)) return;
    if (n.height == 0) {
      for (std::size_t i = 0; i < n.items.size(); ++i) f(first + i, n.items[i]);
      return;
    }
    for (const Ptr &k : n.kids) {
      for_each_at(*k, first, f, skip);
      first += k->count;
    }
  }

  // The nodes, all of n's height, that hold what f made of n's items (n itself when f kept them).
  template <class F, class Skip>
  static std::vector<Ptr> map_at(const Ptr &n, std::size_t first, const F &f, const Skip &skip) {
    if (skip(first, n->count, n->summary)) return {n};
    if (n->height == 0) {
      std::vector<Item> items;
      std::vector<Item> made;
      bool changed = false;
      for (std::size_t i = 0; i < n->items.size(); ++i) {
        if (f(first + i, n->items[i], made)) {
          if (!changed) {
            changed = true;
            items.reserve(n->items.size() + made.size());
            items.assign(n->items.begin(), n->items.begin() + static_cast<std::ptrdiff_t>(i));
          }
          items.insert(items.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
          made.clear();
        } else if (changed) {
          items.push_back(n->items[i]);
        }
      }
      if (!changed) return {n};
      return grouped(std::move(items), make_leaf);
    }
    std::vector<Ptr> kids;
    bool changed = false;
    for (std::size_t k = 0; k < n->kids.size(); ++k) {
      std::vector<Ptr> made = map_at(n->kids[k], first, f, skip);
      first += n->kids[k]->count;
      if (!changed && made.size() == 1 && made.front() == n->kids[k]) continue;
      if (!changed) {
        changed = true;
        kids.assign(n->kids.begin(), n->kids.begin() + static_cast<std::ptrdiff_t>(k));
      }
      kids.insert(kids.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }
    if (!changed) return {n};
    return grouped(std::move(kids), make_inner);
  }

  static bool held_once(const Ptr &node) {
    if (node.use_count() != 1) return false;
    for (const Ptr &kid : node->kids)
      if (!held_once(kid)) return false;
    return true;
  }

  static void check_at(const Node &n, bool root, int depth, int &leaf_depth, std::string &out) {
    if (!out.empty()) return;
    if (n.height == 0) {
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth) out = "leaves at different depths";
    }
    const std::size_t k = fill(n);
    if (k > max_fill) out = "node over full";
    if (!root && k < min_fill) out = "node under full";
    if (k == 0) out = "node without entries";
    std::size_t count = 0;
    Summary sum{};
    if (n.height == 0) {
      count = n.items.size();
      for (const Item &x : n.items) sum = sum + Summary::of(x);
    } else {
      for (const Ptr &kid : n.kids) {
        if (kid->height != n.height - 1) out = "subtree height off by more than one";
        count += kid->count;
        sum = sum + kid->summary;
        check_at(*kid, false, depth + 1, leaf_depth, out);
      }
    }
    if (!out.empty()) return;
    if (count != n.count) out = "cached count differs from the subtree's";
    if constexpr (std::equality_comparable<Summary>)
      if (out.empty() && !(sum == n.summary)) out = "cached summary differs from the subtree's";
  }

  Ptr root_;  // null: no items
};

}  // namespace penlark
