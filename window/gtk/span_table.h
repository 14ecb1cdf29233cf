// A long, ordered table of spans of a paragraph (its words, its lines) in a summed tree
// (std/sum_tree.h) that versions of the paragraph share: an edit makes the nodes on the paths
// to the change again, and the spans after it move by the edit's length without being touched.
// An edit thus costs the logarithm of the table's size, not the table's.
//
// T has `std::uint32_t start, end` (byte offsets in the paragraph); the spans come in order, none
// starting before the one ahead of it ends. The tree holds each span's offsets relative to the
// end of the span before it, so a span's place is the sum of the lengths ahead of it. Sum adds
// up what the table needs summed over its items, from anything but their offsets:
// `Sum::of(item)`, `a + b`, and `Sum{}` for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "std/sum_tree.h"

namespace penlark::gtk {

struct No_sum {
  template <class T>
  static No_sum of(const T &) {
    return {};
  }
  friend No_sum operator+(No_sum, No_sum) { return {}; }
};

template <class T, class Sum = No_sum, std::size_t node_fill = 64>
class Span_table {
  // Where a run of spans reaches, relative to where the run starts: the end of its last span,
  // and that span's start.
  struct Place {
    std::uint64_t reach = 0;
    std::uint64_t last_start = 0;
    bool some = false;  // false: no span
    static Place of(const T &held) { return {std::uint64_t{held.start} + held.end, held.start, true}; }
    friend Place operator+(const Place &a, const Place &b) {
      if (!b.some) return a;
      return {a.reach + b.reach, a.reach + b.last_start, true};
    }
  };
  struct Summary {
    Place place;
    Sum sum{};
    static Summary of(const T &held) { return {Place::of(held), Sum::of(held)}; }
    friend Summary operator+(const Summary &a, const Summary &b) { return {a.place + b.place, a.sum + b.sum}; }
  };
  using Tree = Sum_tree<T, Summary, node_fill>;
  struct Place_measure {
    Place operator()(const Summary &s) const { return s.place; }
    Place operator()(const T &held) const { return Place::of(held); }
  };

 public:
  Span_table() = default;
  explicit Span_table(const std::vector<T> &all) : tree_(held_from(all, 0)) {}

  std::size_t size() const { return tree_.size(); }
  bool empty() const { return tree_.empty(); }
  // The sum over every item.
  Sum total() const { return tree_.summary().sum; }

  T operator[](std::size_t i) const {
    const auto [held, place] = tree_.at(i, Place_measure{});
    return placed(held, place.reach);
  }
  T front() const { return (*this)[0]; }
  T back() const { return (*this)[size() - 1]; }
  // The sum over items [0, i).
  Sum sum_before(std::size_t i) const {
    return tree_.before(i, [](const Summary &s) { return s.sum; });
  }

  // The first item whose start is above (or at least) `at`.
  std::size_t upper_bound(std::uint32_t at) const {
    return first_starting([at](std::uint64_t start) { return start > at; });
  }
  std::size_t lower_bound(std::uint32_t at) const {
    return first_starting([at](std::uint64_t start) { return start >= at; });
  }
  // The first item whose end is at or above `at` (the count of items when none is).
  std::size_t first_ending_from(std::uint32_t at) const {
    const auto found = tree_.seek(Place_measure{}, [at](const Place &p) { return p.reach >= at; });
    return found ? found->index : size();
  }

  // Reads items in order from one of them.
  class Cursor {
   public:
    bool done() const { return at_.done(); }
    T get() const { return placed(at_.get(), reach_); }
    std::size_t index() const { return at_.index(); }
    void next() {
      reach_ += at_.get().start + at_.get().end;
      at_.next();
    }

   private:
    friend class Span_table;
    typename Tree::Cursor at_;
    std::uint64_t reach_ = 0;  // where the item before ends
  };
  Cursor from(std::size_t i) const {
    Cursor c;
    c.at_ = tree_.from(i);
    c.reach_ = tree_.before(i, Place_measure{}).reach;
    return c;
  }

  // This table's items [0, i0), then `middle` (offsets as they are), then its items [i1, size)
  // moved by `delta` bytes. Only the item at i1 is held anew: those after it keep their place
  // relative to it.
  Span_table splice(std::size_t i0, std::size_t i1, const std::vector<T> &middle, std::int64_t delta) const {
    const std::uint64_t reach = tree_.before(i0, Place_measure{}).reach;
    std::vector<T> fresh = held_from(middle, reach);
    std::size_t stop = i1;
    if (i1 < size()) {
      const T old = (*this)[i1];
      const std::uint64_t start = static_cast<std::uint64_t>(static_cast<std::int64_t>(old.start) + delta);
      T moved = tree_[i1];
      moved.start = static_cast<std::uint32_t>(start - (middle.empty() ? reach : middle.back().end));
      fresh.push_back(moved);
      stop = i1 + 1;
    }
    Span_table out;
    out.tree_ = tree_.splice(i0, stop, std::move(fresh));
    return out;
  }

  // Every item, in order.
  std::vector<T> items() const {
    std::vector<T> all;
    all.reserve(size());
    for (Cursor c = from(0); !c.done(); c.next()) all.push_back(c.get());
    return all;
  }
  friend bool operator==(const Span_table &a, const Span_table &b) { return a.items() == b.items(); }

 private:
  // The spans held relative to one another, the first relative to `reach`: start holds the bytes
  // since the end of the span before, end the span's length.
  static std::vector<T> held_from(const std::vector<T> &all, std::uint64_t reach) {
    std::vector<T> out(all);
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i].start = static_cast<std::uint32_t>(all[i].start - reach);
      out[i].end = all[i].end - all[i].start;
      reach = all[i].end;
    }
    return out;
  }
  // A held span placed after a span ending at `reach`.
  static T placed(T held, std::uint64_t reach) {
    held.start = static_cast<std::uint32_t>(reach + held.start);
    held.end = held.start + held.end;
    return held;
  }

  template <class Above>
  std::size_t first_starting(const Above &above) const {
    const auto found = tree_.seek(Place_measure{}, [&](const Place &p) { return above(p.last_start); });
    return found ? found->index : size();
  }

  Tree tree_;
};

}  // namespace penlark::gtk
