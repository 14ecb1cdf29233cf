// A treap keyed by position: every node holds one piece and the length of its subtree; its
// priorities come from a fixed sequence, so the tree's depth is logarithmic whatever edits are
// made (they do not choose the priorities).
#include "persist/piece_table.h"

#include <cstring>
#include <stdexcept>

namespace penlark::Persist {

Piece_table::Piece_table(std::uint64_t size) {
  nodes_.emplace_back();  // node 0 stands for none
  if (size > 0) root_ = make(Piece{false, 0, size});
}

std::uint64_t Piece_table::size() const { return nodes_[root_].total; }

std::uint32_t Piece_table::make(Piece piece) {
  // xorshift64*: a spread of priorities that no input picks.
  random_ ^= random_ >> 12;
  random_ ^= random_ << 25;
  random_ ^= random_ >> 27;
  Node n;
  n.priority = static_cast<std::uint32_t>((random_ * 0x2545F4914F6CDD1Du) >> 32);
  n.piece = piece;
  n.total = piece.length;
  if (!free_.empty()) {
    const std::uint32_t t = free_.back();
    free_.pop_back();
    nodes_[t] = n;
    return t;
  }
  if (nodes_.size() >= UINT32_MAX) throw std::length_error("too many pieces");
  nodes_.push_back(n);
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

void Piece_table::free_tree(std::uint32_t t) {
  std::vector<std::uint32_t> todo;
  if (t) todo.push_back(t);
  while (!todo.empty()) {
    const std::uint32_t n = todo.back();
    todo.pop_back();
    if (nodes_[n].left) todo.push_back(nodes_[n].left);
    if (nodes_[n].right) todo.push_back(nodes_[n].right);
    free_.push_back(n);
  }
}

void Piece_table::update(std::uint32_t t) {
  Node &n = nodes_[t];
  n.total = nodes_[n.left].total + n.piece.length + nodes_[n.right].total;
}

void Piece_table::split(std::uint32_t t, std::uint64_t k, std::uint32_t &left, std::uint32_t &right) {
  if (!t) {
    left = right = 0;
    return;
  }
  const std::uint64_t before = nodes_[nodes_[t].left].total;
  const std::uint64_t own = nodes_[t].piece.length;
  if (k <= before) {
    std::uint32_t l = 0, r = 0;
    split(nodes_[t].left, k, l, r);
    nodes_[t].left = r;
    update(t);
    left = l;
    right = t;
  } else if (k >= before + own) {
    std::uint32_t l = 0, r = 0;
    split(nodes_[t].right, k - before - own, l, r);
    nodes_[t].right = l;
    update(t);
    left = t;
    right = r;
  } else {
    // Inside this node's piece: its tail becomes a node of its own, first of the right part.
    const std::uint64_t cut = k - before;
    Piece tail = nodes_[t].piece;
    tail.offset += cut;
    tail.length -= cut;
    nodes_[t].piece.length = cut;
    const std::uint32_t rest = nodes_[t].right;
    nodes_[t].right = 0;
    update(t);
    const std::uint32_t n = make(tail);
    left = t;
    right = merge(n, rest);
  }
}

std::uint32_t Piece_table::merge(std::uint32_t a, std::uint32_t b) {
  if (!a) return b;
  if (!b) return a;
  if (nodes_[a].priority > nodes_[b].priority) {
    nodes_[a].right = merge(nodes_[a].right, b);
    update(a);
    return a;
  }
  nodes_[b].left = merge(a, nodes_[b].left);
  update(b);
  return b;
}

void Piece_table::replace(std::uint64_t start, std::uint64_t end, std::uint64_t offset, std::uint64_t length) {
  if (start > end || end > size()) throw std::out_of_range("piece table replace");
  std::uint32_t before = 0, rest = 0, gone = 0, after = 0;
  split(root_, start, before, rest);
  split(rest, end - start, gone, after);
  free_tree(gone);
  const std::uint32_t added = length > 0 ? make(Piece{true, offset, length}) : 0;
  root_ = merge(merge(before, added), after);
}

std::vector<Piece_table::Piece> Piece_table::pieces() const {
  std::vector<Piece> out;
  std::vector<std::uint32_t> path;
  std::uint32_t t = root_;
  while (t || !path.empty()) {
    while (t) {
      path.push_back(t);
      t = nodes_[t].left;
    }
    t = path.back();
    path.pop_back();
    if (nodes_[t].piece.length > 0) out.push_back(nodes_[t].piece);
    t = nodes_[t].right;
  }
  return out;
}

void put_together(std::string &text, std::string_view added, const std::vector<Piece_table::Piece> &pieces) {
  std::uint64_t total = 0;
  std::vector<std::uint64_t> at;  // where each piece goes
  at.reserve(pieces.size());
  for (const auto &p : pieces) {
    at.push_back(total);
    total += p.length;
  }
  const std::size_t original = text.size();
  if (total > original) text.resize(total);
  char *bytes = text.data();
  // The original's pieces are in its order and apart. Those moving towards the start go first,
  // front to back, then those moving towards the end, back to front: neither overwrites bytes
  // of a piece still to be moved.
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (!pieces[i].added && at[i] <= pieces[i].offset) std::memmove(bytes + at[i], bytes + pieces[i].offset, pieces[i].length);
  for (std::size_t i = pieces.size(); i-- > 0;)
    if (!pieces[i].added && at[i] > pieces[i].offset) std::memmove(bytes + at[i], bytes + pieces[i].offset, pieces[i].length);
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].added) std::memcpy(bytes + at[i], added.data() + pieces[i].offset, pieces[i].length);
  text.resize(total);
}

}  // namespace penlark::Persist
