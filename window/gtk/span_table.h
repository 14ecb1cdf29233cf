// A long, ordered table of spans of a paragraph (its words, its lines), kept in pieces that
// versions of the paragraph share: an edit makes new pieces around the change only, and moves
// the pieces after it by the edit's length without touching their items. An edit thus costs
// the pieces' count plus a piece's length, not the table's.
//
// T has `std::uint32_t start, end` (byte offsets in the paragraph); a piece's items keep the
// offsets they were made with and the piece adds its shift when they are read. Sum adds up
// what the table needs summed over its items: `Sum::of(item)`, `a + b`, and `Sum{}` for none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace penlark::gtk {

struct No_sum {
  template <class T>
  static No_sum of(const T &) {
    return {};
  }
  friend No_sum operator+(No_sum, No_sum) { return {}; }
};

template <class T, class Sum = No_sum, std::size_t piece_size = 512>
class Span_table {
 public:
  Span_table() = default;
  explicit Span_table(const std::vector<T> &all) {
    append_fresh(all.begin(), all.end());
    index();
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The sum over every item.
  const Sum &total() const { return total_; }

  T operator[](std::size_t i) const {
    const Piece &p = pieces_[piece_of(i)];
    return p.at(i - p.first);
  }
  T front() const { return (*this)[0]; }
  T back() const { return (*this)[size_ - 1]; }
  // The sum over items [0, i).
  Sum sum_before(std::size_t i) const {
    const std::size_t k = piece_of(i);
    if (k == pieces_.size()) return total_;
    const Piece &p = pieces_[k];
    Sum s = p.before;
    for (std::size_t j = 0; j < i - p.first; ++j) s = s + Sum::of(p.block->items[j]);
    return s;
  }

  // The first index for which `pred` (true on a prefix of the items) is false.
  template <class Pred>
  std::size_t partition_point(Pred pred) const {
    auto piece = std::partition_point(pieces_.begin(), pieces_.end(),
                                      [&](const Piece &p) { return pred(p.at(p.block->items.size() - 1)); });
    if (piece == pieces_.end()) return size_;
    std::size_t lo = 0, hi = piece->block->items.size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (pred(piece->at(mid)))
        lo = mid + 1;
      else
        hi = mid;
    }
    return piece->first + lo;
  }
  // The first item whose start is above (or at least) `at`.
  std::size_t upper_bound(std::uint32_t at) const {
    return partition_point([at](const T &x) { return x.start <= at; });
  }
  std::size_t lower_bound(std::uint32_t at) const {
    return partition_point([at](const T &x) { return x.start < at; });
  }

  // Reads items in order from one of them.
  class Cursor {
   public:
    bool done() const { return piece_ >= table_->pieces_.size(); }
    T get() const { return table_->pieces_[piece_].at(at_); }
    std::size_t index() const { return table_->pieces_[piece_].first + at_; }
    void next() {
      if (++at_ == table_->pieces_[piece_].block->items.size()) {
        ++piece_;
        at_ = 0;
      }
    }

   private:
    friend class Span_table;
    const Span_table *table_ = nullptr;
    std::size_t piece_ = 0, at_ = 0;
  };
  Cursor from(std::size_t i) const {
    Cursor c;
    c.table_ = this;
    c.piece_ = piece_of(i);
    if (c.piece_ < pieces_.size()) c.at_ = i - pieces_[c.piece_].first;
    return c;
  }

  // This table's items [0, i0), then `middle` (offsets as they are), then its items [i1, size)
  // moved by `delta` bytes. Only the pieces holding i0 and i1 are made again.
  Span_table splice(std::size_t i0, std::size_t i1, const std::vector<T> &middle, std::int64_t delta) const {
    Span_table out;
    out.pieces_.reserve(pieces_.size() + middle.size() / piece_size + 2);
    std::size_t k = 0;
    for (; k < pieces_.size() && pieces_[k].first + pieces_[k].block->items.size() <= i0; ++k)
      out.pieces_.push_back(pieces_[k]);
    std::vector<T> fresh;
    if (k < pieces_.size())
      for (std::size_t j = pieces_[k].first; j < i0; ++j) fresh.push_back(pieces_[k].at(j - pieces_[k].first));
    fresh.insert(fresh.end(), middle.begin(), middle.end());
    std::size_t after = piece_of(i1);
    if (after < pieces_.size()) {
      const Piece &p = pieces_[after];
      for (std::size_t j = i1 - p.first; j < p.block->items.size(); ++j) fresh.push_back(moved(p.at(j), delta));
      ++after;
      // A short remainder takes the next piece in, so that edits do not leave many small pieces.
      if (fresh.size() < piece_size / 2 && after < pieces_.size()) {
        const Piece &q = pieces_[after];
        for (std::size_t j = 0; j < q.block->items.size(); ++j) fresh.push_back(moved(q.at(j), delta));
        ++after;
      }
    }
    out.append_fresh(fresh.begin(), fresh.end());
    for (; after < pieces_.size(); ++after) {
      Piece p = pieces_[after];
      p.shift += delta;
      out.pieces_.push_back(std::move(p));
    }
    out.index();
    return out;
  }

  // Every item, in order.
  std::vector<T> items() const {
    std::vector<T> all;
    all.reserve(size_);
    for (const Piece &p : pieces_)
      for (std::size_t j = 0; j < p.block->items.size(); ++j) all.push_back(p.at(j));
    return all;
  }
  friend bool operator==(const Span_table &a, const Span_table &b) { return a.items() == b.items(); }

 private:
  struct Block {
    std::vector<T> items;
    Sum sum{};
  };
  struct Piece {
    std::shared_ptr<const Block> block;
    std::int64_t shift = 0;  // added to the items' offsets
    std::size_t first = 0;   // the table index of its first item
    Sum before{};            // the sum over the pieces before it
    T at(std::size_t j) const { return moved(block->items[j], shift); }
  };

  static T moved(T x, std::int64_t delta) {
    x.start = static_cast<std::uint32_t>(x.start + delta);
    x.end = static_cast<std::uint32_t>(x.end + delta);
    return x;
  }

  // The piece holding item i (the count of pieces when i is past the last item).
  std::size_t piece_of(std::size_t i) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), i,
                               [](std::size_t at, const Piece &p) { return at < p.first; });
    if (it == pieces_.begin()) return pieces_.size();
    const auto k = static_cast<std::size_t>(it - pieces_.begin()) - 1;
    return i < pieces_[k].first + pieces_[k].block->items.size() ? k : pieces_.size();
  }

  template <class It>
  void append_fresh(It begin, It end) {
    while (begin != end) {
      const auto n = std::min<std::size_t>(piece_size, static_cast<std::size_t>(end - begin));
      auto block = std::make_shared<Block>();
      block->items.assign(begin, begin + static_cast<std::ptrdiff_t>(n));
      for (const T &x : block->items) block->sum = block->sum + Sum::of(x);
      pieces_.push_back(Piece{std::move(block), 0, 0, Sum{}});
      begin += static_cast<std::ptrdiff_t>(n);
    }
  }

  // Sets every piece's first index and sum before it.
  void index() {
    size_ = 0;
    total_ = Sum{};
    for (Piece &p : pieces_) {
      p.first = size_;
      p.before = total_;
      size_ += p.block->items.size();
      total_ = total_ + p.block->sum;
    }
  }

  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
  Sum total_{};
};

}  // namespace penlark::gtk
