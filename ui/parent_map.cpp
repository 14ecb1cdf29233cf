// A persistent AVL tree keyed by child identifier. Every update copies only the nodes on the path
// from the root to the change (O(log n)); all other nodes are shared with the previous version,
// which stays valid and unchanged.
#include "ui/parent_map.h"

#include <algorithm>

#include "std/error.h"

namespace penlark::ui {

struct Parent_map::Node {
  Id child;
  Id parent;
  std::shared_ptr<const Node> left;
  std::shared_ptr<const Node> right;
  int height = 1;
  std::size_t size = 1;
};

namespace {

// The tree operations, written over the node type so that they need no access to its private
// name.
template <class Node>
struct Ops {
  using Ptr = std::shared_ptr<const Node>;

  static int height(const Ptr &n) { return n ? n->height : 0; }
  static std::size_t size(const Ptr &n) { return n ? n->size : 0; }

  static Ptr make(Id child, Id parent, Ptr left, Ptr right) {
    auto n = std::make_shared<Node>();
    n->child = child;
    n->parent = parent;
    n->height = 1 + std::max(height(left), height(right));
    n->size = 1 + size(left) + size(right);
    n->left = std::move(left);
    n->right = std::move(right);
    return n;
  }

  // Builds a node from subtrees whose heights differ by at most 2, restoring the AVL balance.
  static Ptr balance(Id child, Id parent, Ptr left, Ptr right) {
    const int hl = height(left);
    const int hr = height(right);
    if (hl > hr + 1) {
      const Node &l = *left;
      if (height(l.left) >= height(l.right))
        return make(l.child, l.parent, l.left, make(child, parent, l.right, std::move(right)));
      const Node &lr = *l.right;
      return make(lr.child, lr.parent, make(l.child, l.parent, l.left, lr.left),
                  make(child, parent, lr.right, std::move(right)));
    }
    if (hr > hl + 1) {
      const Node &r = *right;
      if (height(r.right) >= height(r.left))
        return make(r.child, r.parent, make(child, parent, std::move(left), r.left), r.right);
      const Node &rl = *r.left;
      return make(rl.child, rl.parent, make(child, parent, std::move(left), rl.left),
                  make(r.child, r.parent, rl.right, r.right));
    }
    return make(child, parent, std::move(left), std::move(right));
  }

  // A balanced tree of entries [lo, hi), in increasing child order.
  static Ptr build(const std::vector<std::pair<Id, Id>> &entries, std::size_t lo, std::size_t hi) {
    if (lo == hi) return nullptr;
    const std::size_t mid = lo + (hi - lo) / 2;
    Ptr left = build(entries, lo, mid);
    Ptr right = build(entries, mid + 1, hi);
    return make(entries[mid].first, entries[mid].second, std::move(left), std::move(right));
  }

  static Ptr insert(const Ptr &n, Id child, Id parent) {
    if (!n) return make(child, parent, nullptr, nullptr);
    if (child < n->child) return balance(n->child, n->parent, insert(n->left, child, parent), n->right);
    if (n->child < child) return balance(n->child, n->parent, n->left, insert(n->right, child, parent));
    throw Error("set_parent value already existed", {{"parent", to_sexp(parent)}, {"child", to_sexp(child)}});
  }

  // Removes the smallest entry of a non-empty tree, storing it in `min`.
  static Ptr remove_min(const Ptr &n, const Node *&min) {
    if (!n->left) {
      min = n.get();
      return n->right;
    }
    return balance(n->child, n->parent, remove_min(n->left, min), n->right);
  }

  // The same pointer when the key is absent.
  static Ptr remove(const Ptr &n, Id child) {
    if (!n) return n;
    if (child < n->child) {
      Ptr l = remove(n->left, child);
      if (l == n->left) return n;
      return balance(n->child, n->parent, std::move(l), n->right);
    }
    if (n->child < child) {
      Ptr r = remove(n->right, child);
      if (r == n->right) return n;
      return balance(n->child, n->parent, n->left, std::move(r));
    }
    if (!n->left) return n->right;
    if (!n->right) return n->left;
    const Node *min = nullptr;
    Ptr r = remove_min(n->right, min);
    return balance(min->child, min->parent, n->left, std::move(r));
  }

  static void collect(const Ptr &n, std::vector<std::pair<Id, Id>> &out) {
    if (!n) return;
    collect(n->left, out);
    out.emplace_back(n->child, n->parent);
    collect(n->right, out);
  }
};

}  // namespace

Parent_map Parent_map::with_parents(const std::vector<std::pair<Id, Id>> &child_parent) const {
  const bool ordered = std::adjacent_find(child_parent.begin(), child_parent.end(), [](const auto &a, const auto &b) {
                         return !(a.first < b.first);
                       }) == child_parent.end();
  if (!root_ && ordered) return Parent_map(Ops<Node>::build(child_parent, 0, child_parent.size()));
  Parent_map out = *this;
  for (const auto &[child, parent] : child_parent) out = out.set_parent(parent, child);
  return out;
}

Parent_map Parent_map::set_parent(Id parent, Id child) const {
  return Parent_map(Ops<Node>::insert(root_, child, parent));
}

Parent_map Parent_map::remove_parent(Id child) const { return Parent_map(Ops<Node>::remove(root_, child)); }

std::optional<Id> Parent_map::parent(Id child) const {
  const Node *n = root_.get();
  while (n) {
    if (child < n->child)
      n = n->left.get();
    else if (n->child < child)
      n = n->right.get();
    else
      return n->parent;
  }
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
  return a.entries() == b.entries();
}

Sexp to_sexp(const Parent_map &m) {
  std::vector<Sexp> items;
  items.reserve(m.size());
  for (const auto &[child, parent] : m.entries()) items.push_back(sexp::list({to_sexp(child), to_sexp(parent)}));
  return sexp::record({{"child_to_parent", sexp::list(std::move(items))}});
}

}  // namespace penlark::ui
