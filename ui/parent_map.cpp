// The ranges never overlap and come in child order, so the range that holds a child is the
// first whose last child is not below it: a seek by the ranges' summary. Every update is a
// splice of the tree around the ranges it changes (O(log n)); all other nodes are shared with
// the previous version, which stays valid and unchanged.
#include "ui/parent_map.h"

#include <algorithm>
#include <limits>

#include "std/error.h"

namespace penlark::ui {

namespace {

// The last child of a non-empty range (count - 1 first: a range may end at the largest identifier).
std::int64_t last(const Parent_range &r) { return r.first.value + (r.count - 1); }

[[noreturn]] void already_existed(Id parent, Id child) {
  throw Error("set_parent value already existed", {{"parent", to_sexp(parent)}, {"child", to_sexp(child)}});
}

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

// The ranges' summary as the measure they are sought by.
Parent_ranges_summary whole(const Parent_ranges_summary &s) { return s; }

}  // namespace

std::optional<std::size_t> Parent_map::first_reaching(std::int64_t child) const {
  const auto found = ranges_.seek(whole, [child](const Parent_ranges_summary &s) { return s.last_last >= child; });
  if (!found) return std::nullopt;
  return found->index;
}

Parent_map Parent_map::inserted(const Parent_range &range) const {
  const std::optional<std::size_t> k = first_reaching(range.first.value);
  // The smallest child with an entry that is not below the range's first.
  if (k) {
    const std::int64_t taken = std::max(range.first.value, ranges_[*k].first.value);
    if (taken <= last(range)) already_existed(range.parent, Id{taken});
  }
  const std::size_t at = k.value_or(ranges_.size());
  return Parent_map(ranges_.splice(at, at, std::vector<Parent_range>{range}));
}

Parent_map Parent_map::with_parent_ranges(const std::vector<Parent_range> &ranges) const {
  std::vector<Parent_range> rs;
  rs.reserve(ranges.size());
  for (const Parent_range &r : ranges) append_joined(rs, r);
  // Built whole when the map is empty and they come in order without overlapping, added one
  // at a time otherwise.
  const bool ordered = std::adjacent_find(rs.begin(), rs.end(), [](const Parent_range &a, const Parent_range &b) {
                         return last(a) >= b.first.value;
                       }) == rs.end();
  if (ranges_.empty() && ordered) return Parent_map(Ranges(std::move(rs)));
  Parent_map out = *this;
  for (const Parent_range &r : rs) out = out.inserted(r);
  return out;
}

Parent_map Parent_map::with_parents(const std::vector<std::pair<Id, Id>> &child_parent) const {
  // Entries in increasing child order of which no two join, into an empty map: built straight
  // from the pairs, without a list of joined ranges in between.
  const bool apart = std::adjacent_find(child_parent.begin(), child_parent.end(), [](const auto &a, const auto &b) {
                       return !(a.first < b.first) || (a.second == b.second && a.first.value + 1 == b.first.value);
                     }) == child_parent.end();
  std::vector<Parent_range> rs;
  rs.reserve(child_parent.size());  // pages that joining leaves unused are never touched
  if (ranges_.empty() && apart) {
    for (const auto &[child, parent] : child_parent) rs.push_back(Parent_range{child, 1, parent});
    return Parent_map(Ranges(std::move(rs)));
  }
  for (const auto &[child, parent] : child_parent) append_joined(rs, Parent_range{child, 1, parent});
  return with_parent_ranges(rs);
}

Parent_map Parent_map::set_parent(Id parent, Id child) const { return inserted(Parent_range{child, 1, parent}); }

Parent_map Parent_map::remove_parent(Id child) const { return remove_parent_range(child, 1); }

Parent_map Parent_map::remove_parent_range(Id first, std::int64_t count) const {
  if (!span_fits(first, count)) count_out_of_range(first, count);
  if (count == 0) return *this;
  const std::int64_t end = first.value + (count - 1);  // the last child of the span
  const std::optional<std::size_t> k0 = first_reaching(first.value);
  // Nothing in the span: the same tree, shared whole.
  if (!k0 || ranges_[*k0].first.value > end) return *this;
  const auto k1 = ranges_.seek(whole, [end](const Parent_ranges_summary &s) { return s.last_first > end; });
  const std::size_t stop = k1 ? k1->index : ranges_.size();
  // What the ranges at either end of the span hold outside it.
  std::vector<Parent_range> outside;
  const Parent_range &low = ranges_[*k0];
  if (low.first.value < first.value) outside.push_back({low.first, first.value - low.first.value, low.parent});
  const Parent_range &high = ranges_[stop - 1];
  if (last(high) > end) outside.push_back({Id{end + 1}, last(high) - end, high.parent});
  return Parent_map(ranges_.splice(*k0, stop, std::move(outside)));
}

std::optional<Id> Parent_map::parent(Id child) const {
  const std::optional<std::size_t> k = first_reaching(child.value);
  if (!k) return std::nullopt;
  const Parent_range &r = ranges_[*k];
  if (r.first > child) return std::nullopt;
  return r.parent;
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

std::size_t Parent_map::size() const { return static_cast<std::size_t>(ranges_.summary().children); }

std::vector<std::pair<Id, Id>> Parent_map::entries() const {
  std::vector<std::pair<Id, Id>> out;
  out.reserve(size());
  ranges_.for_each([&](std::size_t, const Parent_range &r) {
    // Counted by offset: a range may end at the largest identifier, past which a child cannot go.
    for (std::int64_t i = 0; i < r.count; ++i) out.emplace_back(Id{r.first.value + i}, r.parent);
  });
  return out;
}

bool operator==(const Parent_map &a, const Parent_map &b) {
  if (a.ranges_.same_tree(b.ranges_)) return true;
  if (a.size() != b.size()) return false;
  // The same children with the same parents, however they are grouped into ranges: a run of
  // children of one range on each side at a time, without listing the children.
  auto x = a.ranges_.from(0);
  auto y = b.ranges_.from(0);
  std::int64_t dx = 0;  // children of x's range already passed
  std::int64_t dy = 0;
  while (!x.done() && !y.done()) {
    const Parent_range &rx = x.get();
    const Parent_range &ry = y.get();
    if (rx.first.value + dx != ry.first.value + dy || rx.parent != ry.parent) return false;
    const std::int64_t k = std::min(rx.count - dx, ry.count - dy);
    if ((dx += k) == rx.count) {
      x.next();
      dx = 0;
    }
    if ((dy += k) == ry.count) {
      y.next();
      dy = 0;
    }
  }
  return x.done() && y.done();
}

Sexp to_sexp(const Parent_map &m) {
  std::vector<Sexp> items;
  items.reserve(m.size());
  for (const auto &[child, parent] : m.entries()) items.push_back(sexp::list({to_sexp(child), to_sexp(parent)}));
  return sexp::record({{"child_to_parent", sexp::list(std::move(items))}});
}

}  // namespace penlark::ui
