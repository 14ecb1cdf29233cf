#include "ui/parent_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "std/error.h"
#include "ui/common.h"
#include "ui/context.h"
#include "ui/metrics.h"

namespace penlark::ui {
namespace {

Id I(std::int64_t v) { return Id{v}; }

TEST(Id, UnmountedIsTheFirstAndMakeCountsUp) {
  EXPECT_EQ(Common::unmounted_id(), I(1));
  const Id a = Id::make();
  const Id b = Id::make();
  EXPECT_GT(a, I(1));
  EXPECT_EQ(b.value, a.value + 1);
  EXPECT_EQ(Common::default_().id, I(1));
}

TEST(Metrics, Concat) {
  EXPECT_EQ(Metrics::concat({}), (Metrics{0, 0}));
  EXPECT_EQ(Metrics::concat({{3, 1}, {5, 2}}), (Metrics{8, 3}));
  EXPECT_EQ(to_sexp(Metrics{8, 3}).to_string(), "((text_positions 8) (softwrap_lines 3))");
}

// a(1) -> b(2) -> c(3), and d(4) under a.
Parent_map sample() { return Parent_map::empty().set_parent(I(1), I(2)).set_parent(I(2), I(3)).set_parent(I(1), I(4)); }

TEST(Parent_map, ParentAndPath) {
  const Parent_map m = sample();
  EXPECT_EQ(m.parent(I(3)), I(2));
  EXPECT_EQ(m.parent(I(1)), std::nullopt);
  EXPECT_EQ(m.path(I(1), I(3)), (std::vector<Id>{I(2), I(3)}));
  EXPECT_EQ(m.path(I(2), I(3)), (std::vector<Id>{I(3)}));
  // From a view to itself: present and empty, even for an identifier the map does not know.
  EXPECT_EQ(m.path(I(3), I(3)), std::vector<Id>{});
  EXPECT_EQ(m.path(I(99), I(99)), std::vector<Id>{});
  // Not below the ancestor.
  EXPECT_EQ(m.path(I(4), I(3)), std::nullopt);
  EXPECT_EQ(m.path(I(3), I(1)), std::nullopt);
  EXPECT_TRUE(m.contains(I(1), I(3)));
  EXPECT_TRUE(m.contains(I(3), I(3)));
  EXPECT_FALSE(m.contains(I(2), I(4)));
  EXPECT_EQ(m.size(), 3u);
}

TEST(Parent_map, SetParentTwiceFails) {
  try {
    sample().set_parent(I(7), I(3));
    FAIL() << "expected an error";
  } catch (const Error &e) {
    EXPECT_STREQ(e.what(), "(\"set_parent value already existed\" (parent 7) (child 3))");
  }
}

TEST(Parent_map, RemoveParent) {
  const Parent_map m = sample();
  const Parent_map same = m.remove_parent(I(42));
  EXPECT_EQ(same, m);
  EXPECT_EQ(same.entries(), m.entries());
  const Parent_map r = m.remove_parent(I(2));
  EXPECT_EQ(r.parent(I(2)), std::nullopt);
  EXPECT_EQ(r.path(I(1), I(3)), std::nullopt);
  EXPECT_EQ(r.size(), 2u);
  EXPECT_NE(r, m);
}

TEST(Parent_map, OlderVersionsAreUnchanged) {
  const Parent_map v1 = sample();
  const auto before = v1.entries();
  const Parent_map v2 = v1.set_parent(I(3), I(5));
  const Parent_map v3 = v2.remove_parent(I(2)).remove_parent(I(4));
  EXPECT_EQ(v1.entries(), before);
  EXPECT_EQ(v1.parent(I(5)), std::nullopt);
  EXPECT_EQ(v2.parent(I(5)), I(3));
  EXPECT_EQ(v2.parent(I(2)), I(1));
  EXPECT_EQ(v3.entries(), (std::vector<std::pair<Id, Id>>{{I(3), I(2)}, {I(5), I(3)}}));
  EXPECT_EQ(v2.size(), 4u);
}

TEST(Parent_map, AgreesWithAnOrderedMapUnderRandomEdits) {
  std::mt19937 rng(7);
  std::map<std::int64_t, std::int64_t> model;
  Parent_map m;
  std::vector<std::pair<Parent_map, std::map<std::int64_t, std::int64_t>>> snapshots;
  for (int step = 0; step < 8000; ++step) {
    const std::int64_t child = rng() % 1500;
    if (rng() % 3 != 0) {
      const std::int64_t parent = rng() % 100000;
      if (model.count(child)) continue;  // refusing a second parent is tested on its own
      m = m.set_parent(I(parent), I(child));
      model[child] = parent;
    } else {
      m = m.remove_parent(I(child));
      model.erase(child);
    }
    if (step % 1000 == 0) snapshots.emplace_back(m, model);
  }
  auto as_entries = [](const std::map<std::int64_t, std::int64_t> &mm) {
    std::vector<std::pair<Id, Id>> out;
    for (auto [c, p] : mm) out.emplace_back(I(c), I(p));
    return out;
  };
  EXPECT_EQ(m.entries(), as_entries(model));
  EXPECT_EQ(m.size(), model.size());
  for (std::int64_t c = 0; c < 1500; ++c) {
    auto it = model.find(c);
    EXPECT_EQ(m.parent(I(c)), it == model.end() ? std::nullopt : std::optional<Id>(I(it->second)));
  }
  // Every earlier version still holds exactly what it held.
  for (const auto &[snap, snap_model] : snapshots) EXPECT_EQ(snap.entries(), as_entries(snap_model));
}

TEST(Parent_map, LongChainsStayShallow) {
  // Ascending identifiers, as instantiation produces them: an unbalanced tree would recurse
  // 100,000 deep here.
  Parent_map m;
  for (std::int64_t i = 2; i <= 100000; ++i) m = m.set_parent(I(i - 1), I(i));
  EXPECT_EQ(m.size(), 99999u);
  EXPECT_EQ(m.parent(I(100000)), I(99999));
  for (std::int64_t i = 2; i <= 100000; i += 2) m = m.remove_parent(I(i));
  EXPECT_EQ(m.size(), 49999u);
  EXPECT_EQ(m.parent(I(3)), I(2));
  EXPECT_EQ(m.parent(I(4)), std::nullopt);
}

// Many entries at once: built whole when they come in order into an empty map, added one by
// one otherwise; either way the map is the one set_parent makes, and stays usable (edits after a
// whole build keep it balanced and correct).
TEST(Parent_map, WithParentsIsSetParentForEach) {
  std::mt19937 rng(11);
  for (const std::size_t n : {0, 1, 2, 3, 7, 64, 1000}) {
    std::vector<std::pair<Id, Id>> ordered;
    for (std::size_t i = 0; i < n; ++i) ordered.emplace_back(I(std::int64_t(3 * i + 1)), I(std::int64_t(rng() % 50)));
    std::vector<std::pair<Id, Id>> shuffled = ordered;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    Parent_map one_by_one;
    for (const auto &[c, p] : ordered) one_by_one = one_by_one.set_parent(p, c);
    const Parent_map built = Parent_map::empty().with_parents(ordered);
    EXPECT_EQ(built.entries(), one_by_one.entries()) << n;
    EXPECT_EQ(built.size(), n);
    EXPECT_EQ(Parent_map::empty().with_parents(shuffled).entries(), one_by_one.entries()) << n;
    // Added to a map that has entries: the same as one at a time.
    Parent_map more = sample().with_parents(ordered.size() > 2 ? std::vector(ordered.begin() + 2, ordered.end())
                                                               : std::vector<std::pair<Id, Id>>{});
    for (std::size_t i = 2; i < ordered.size(); ++i) EXPECT_EQ(more.parent(ordered[i].first), ordered[i].second);
    // Removing every other entry from the built map and adding a chain after it.
    Parent_map edited = built;
    for (std::size_t i = 0; i < n; i += 2) edited = edited.remove_parent(ordered[i].first);
    for (std::int64_t c = 100000; c < 100200; ++c) edited = edited.set_parent(I(c - 1), I(c));
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(edited.parent(ordered[i].first), i % 2 ? std::optional<Id>(ordered[i].second) : std::nullopt);
    EXPECT_EQ(edited.size(), n / 2 + 200);
  }
  // A child given twice fails as set_parent does.
  EXPECT_THROW(Parent_map::empty().with_parents({{I(5), I(1)}, {I(5), I(2)}}), Error);
}

TEST(Parent_map, TextualForm) {
  EXPECT_EQ(to_sexp(Parent_map::empty()).to_string(), "((child_to_parent ()))");
  EXPECT_EQ(to_sexp(sample()).to_string(), "((child_to_parent ((2 1) (3 2) (4 1))))");
}

// ---- Ranges of children ------------------------------------------------------------------------

using Entries = std::vector<std::pair<Id, Id>>;
using Model = std::map<std::int64_t, std::int64_t>;

Entries as_entries(const Model &model) {
  Entries out;
  for (auto [c, p] : model) out.emplace_back(I(c), I(p));
  return out;
}

std::int64_t last_child(const Parent_range &r) { return r.first.value + (r.count - 1); }

// The path algorithm over the model.
std::optional<std::vector<Id>> model_path(const Model &model, std::int64_t ancestor, std::int64_t descendant) {
  std::vector<Id> acc;
  for (std::int64_t c = descendant; c != ancestor;) {
    auto it = model.find(c);
    if (it == model.end()) return std::nullopt;
    acc.insert(acc.begin(), I(c));
    c = it->second;
  }
  return acc;
}

std::string error_of(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &e) {
    return e.what();
  }
  return "no error";
}

// A map built from ranges, then edited child by child, agrees with an ordered map holding one
// entry per child. Parents are always smaller than their children, so every path ends.
struct Range_case {
  const char *name;
  unsigned seed;
  int ranges;
  std::int64_t max_count;
  std::int64_t max_gap;  // 0: each range starts right after the one before
  int parents;           // how many distinct parents the ranges draw from (few: neighbours share one)
  bool non_empty_start;  // ranges added to a map that already has entries (one at a time)
  int edits;
};

TEST(Parent_map, RangesAgreeWithAnOrderedMapUnderRandomEdits) {
  const Range_case cases[] = {
      {"few wide ranges", 1, 6, 400, 30, 1000, false, 1500},
      {"many one-child ranges", 2, 300, 1, 3, 1000, false, 1500},
      {"touching ranges sharing parents", 3, 40, 40, 0, 2, false, 1500},
      {"ranges added to a map with entries", 4, 30, 60, 20, 1000, true, 1500},
  };
  for (const Range_case &k : cases) {
    SCOPED_TRACE(k.name);
    std::mt19937 rng(k.seed);
    auto below = [&](std::int64_t n) { return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)); };
    const std::int64_t base = 1000;
    Model model;
    std::vector<Parent_range> ranges;
    std::int64_t next = base;
    std::vector<std::int64_t> parent_pool;
    for (int p = 0; p < k.parents; ++p) parent_pool.push_back(1 + below(base - 1));
    for (int r = 0; r < k.ranges; ++r) {
      next += k.max_gap ? below(k.max_gap + 1) : 0;
      const std::int64_t count = 1 + below(k.max_count);
      // A parent from the pool or an identifier among the earlier ranges: deeper paths.
      const std::int64_t parent =
          (r > 0 && rng() % 2) ? base + below(next - base) : parent_pool[rng() % parent_pool.size()];
      ranges.push_back({I(next), count, I(parent)});
      for (std::int64_t c = next; c < next + count; ++c) model[c] = parent;
      next += count;
    }
    const std::int64_t span = next + 50;
    Parent_map m;
    if (k.non_empty_start) {
      // Entries below, between and after the ranges, made first: the ranges then go in one at a
      // time.
      for (std::int64_t c = 1; c < span; c += 7) {
        if (model.count(c)) continue;
        m = m.set_parent(I(c / 2), I(c));
        model[c] = c / 2;
      }
    }
    m = m.with_parent_ranges(ranges);

    std::vector<std::pair<Parent_map, Model>> snapshots;
    auto check = [&](const Parent_map &map, const Model &mdl) {
      ASSERT_EQ(map.size(), mdl.size());
      ASSERT_EQ(map.entries(), as_entries(mdl));
      for (std::int64_t c = 0; c < span; ++c) {
        auto it = mdl.find(c);
        ASSERT_EQ(map.parent(I(c)), it == mdl.end() ? std::nullopt : std::optional<Id>(I(it->second))) << c;
      }
      for (int q = 0; q < 200; ++q) {
        const std::int64_t d = below(span);
        // Mostly an ancestor on d's way up (or d itself), sometimes any identifier.
        std::int64_t a = below(span);
        if (rng() % 4) {
          a = d;
          for (auto it = mdl.find(a); it != mdl.end() && rng() % 3; it = mdl.find(a)) a = it->second;
        }
        ASSERT_EQ(map.path(I(a), I(d)), model_path(mdl, a, d)) << a << " " << d;
        ASSERT_EQ(map.contains(I(a), I(d)), model_path(mdl, a, d).has_value());
      }
      // Equal to the map made one entry at a time, unequal once one child differs.
      Parent_map one_by_one;
      for (auto [c, p] : mdl) one_by_one = one_by_one.set_parent(I(p), I(c));
      ASSERT_EQ(map, one_by_one);
      ASSERT_EQ(to_sexp(map).to_string(), to_sexp(one_by_one).to_string());
      if (!mdl.empty()) {
        const std::int64_t c = std::next(mdl.begin(), below(static_cast<std::int64_t>(mdl.size())))->first;
        ASSERT_NE(map, one_by_one.remove_parent(I(c)));
        ASSERT_NE(map, one_by_one.remove_parent(I(c)).set_parent(I(mdl.at(c) + 1), I(c)));
        ASSERT_NE(map.remove_parent(I(c)), one_by_one);
      }
    };
    check(m, model);
    for (int step = 0; step < k.edits; ++step) {
      const std::int64_t child = below(span);
      const unsigned kind = rng() % 8;
      if (kind == 1) {
        // A range of children that have no entry, added to the map as it is: it keeps ranges
        // for the spans below to cut.
        std::int64_t count = 1 + below(60);
        if (auto it = model.lower_bound(child); it != model.end()) count = std::min(count, it->first - child);
        if (count == 0 || child == 0) continue;  // child 0 has no smaller identifier for a parent
        const std::int64_t parent = below(child);
        m = m.with_parent_ranges({{I(child), count, I(parent)}});
        for (std::int64_t c = child; c < child + count; ++c) model[c] = parent;
      } else if (kind == 0) {
        // A span of children removed at once: short or wide, from the ends of the ranges built
        // first (exactly covering them when none was cut since) or from anywhere, reaching past
        // the entries at either side.
        std::int64_t first = below(span + 20) - 10;
        std::int64_t count = rng() % 3 ? below(30) : below(300);
        if (rng() % 3 == 0) {
          const std::size_t i = rng() % ranges.size();
          const std::size_t j = std::min(ranges.size() - 1, i + rng() % 4);
          first = ranges[i].first.value;
          count = last_child(ranges[j]) + 1 - first;
        }
        Parent_map one_by_one = m;
        for (std::int64_t c = first; c < first + count; ++c) one_by_one = one_by_one.remove_parent(I(c));
        const Parent_map before = m;
        const Entries before_entries = before.entries();
        m = m.remove_parent_range(I(first), count);
        for (std::int64_t c = first; c < first + count; ++c) model.erase(c);
        ASSERT_EQ(m, one_by_one) << first << " " << count;
        ASSERT_EQ(m.entries(), one_by_one.entries());
        ASSERT_EQ(m.entries(), as_entries(model));
        ASSERT_EQ(m.size(), model.size());
        ASSERT_EQ(before.entries(), before_entries);
      } else if (rng() % 2) {
        const std::int64_t parent = below(std::max<std::int64_t>(child, 1));
        if (model.count(child)) {
          EXPECT_THROW(m.set_parent(I(parent), I(child)), Error);
          continue;
        }
        // Parent 0 for child 0 would be a cycle, which no tree holds (and the model's path
        // would never end).
        if (child == 0) continue;
        m = m.set_parent(I(parent), I(child));
        model[child] = parent;
      } else {
        const Parent_map before = m;
        m = m.remove_parent(I(child));
        if (!model.erase(child)) {
          EXPECT_EQ(m, before);
        }
      }
      if (step % 250 == 0) {
        check(m, model);
        snapshots.emplace_back(m, model);
      }
    }
    check(m, model);
    // Every earlier version still holds exactly what it held.
    for (const auto &[snap, snap_model] : snapshots) EXPECT_EQ(snap.entries(), as_entries(snap_model));
  }
}

TEST(Parent_map, SetParentInsideARangeFails) {
  const Parent_map m = Parent_map::empty().with_parent_ranges({{I(10), 5, I(1)}});
  for (const std::int64_t c : {10, 12, 14}) {
    EXPECT_EQ(error_of([&] { m.set_parent(I(7), I(c)); }),
              "(\"set_parent value already existed\" (parent 7) (child " + std::to_string(c) + "))");
  }
  EXPECT_EQ(m.set_parent(I(7), I(9)).parent(I(9)), I(7));
  EXPECT_EQ(m.set_parent(I(7), I(15)).parent(I(15)), I(7));
  // A range reaching into an entry fails at the first child that has one, as one set_parent per
  // child would; the map it was called on keeps its entries.
  EXPECT_EQ(error_of([&] {
              m.with_parent_ranges({{I(3), 2, I(2)}, {I(8), 4, I(2)}});
            }),
            "(\"set_parent value already existed\" (parent 2) (child 10))");
  EXPECT_EQ(error_of([&] {
              m.with_parent_ranges({{I(14), 3, I(2)}});
            }),
            "(\"set_parent value already existed\" (parent 2) (child 14))");
  EXPECT_EQ(error_of([&] {
              m.with_parents({{I(20), I(3)}, {I(11), I(3)}});
            }),
            "(\"set_parent value already existed\" (parent 3) (child 11))");
  EXPECT_EQ(m.size(), 5u);
  // Ranges of one call overlapping each other, into an empty map.
  EXPECT_EQ(error_of([] {
              Parent_map::empty().with_parent_ranges({{I(1), 5, I(0)}, {I(4), 3, I(9)}});
            }),
            "(\"set_parent value already existed\" (parent 9) (child 4))");
  EXPECT_EQ(error_of([] {
              Parent_map::empty().with_parent_ranges({{I(4), 3, I(0)}, {I(1), 4, I(9)}});
            }),
            "(\"set_parent value already existed\" (parent 9) (child 4))");
  EXPECT_EQ(error_of([] {
              Parent_map::empty().with_parent_ranges({{I(1), 5, I(0)}, {I(5), 2, I(9)}});
            }),
            "(\"set_parent value already existed\" (parent 9) (child 5))");
  // A negative count is a fault; an empty range adds nothing.
  EXPECT_EQ(error_of([] {
              Parent_map::empty().with_parent_ranges({{I(4), -1, I(0)}});
            }),
            "(\"Parent_range count out of range\" (first 4) (count -1))");
  EXPECT_EQ(Parent_map::empty().with_parent_ranges({{I(4), 0, I(0)}, {I(2), 1, I(0)}}).entries(),
            (Entries{{I(2), I(0)}}));
  // So is a span to remove with a negative count, or one past the last identifier.
  EXPECT_EQ(error_of([&] { m.remove_parent_range(I(4), -1); }),
            "(\"Parent_range count out of range\" (first 4) (count -1))");
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(error_of([&] { m.remove_parent_range(I(max - 1), 3); }),
            "(\"Parent_range count out of range\" (first " + std::to_string(max - 1) + ") (count 3))");
  EXPECT_EQ(m.size(), 5u);
}

// Removing the first, a middle and the last child of a range takes out that child only.
TEST(Parent_map, RemovingAChildOfARange) {
  const Parent_map m = Parent_map::empty().with_parent_ranges({{I(2), 1, I(1)}, {I(10), 5, I(1)}, {I(20), 1, I(3)}});
  const struct {
    std::vector<std::int64_t> removed;
    std::vector<std::int64_t> left;  // children of the range that remain
  } cases[] = {
      {{10}, {11, 12, 13, 14}}, {{12}, {10, 11, 13, 14}}, {{14}, {10, 11, 12, 13}},
      {{12, 13}, {10, 11, 14}}, {{11, 13}, {10, 12, 14}}, {{12, 10, 14, 11, 13}, {}},
  };
  for (const auto &k : cases) {
    Parent_map r = m;
    for (const std::int64_t c : k.removed) r = r.remove_parent(I(c));
    Entries want{{I(2), I(1)}};
    for (const std::int64_t c : k.left) want.emplace_back(I(c), I(1));
    want.emplace_back(I(20), I(3));
    EXPECT_EQ(r.entries(), want) << k.removed.size();
    EXPECT_EQ(r.size(), want.size());
    for (const std::int64_t c : k.removed) EXPECT_EQ(r.parent(I(c)), std::nullopt);
    EXPECT_EQ(r, Parent_map::empty().with_parents(want));
    // The removed child can be given a parent again.
    EXPECT_EQ(r.set_parent(I(9), I(k.removed[0])).parent(I(k.removed[0])), I(9));
  }
  // The original is unchanged; an absent child leaves the map the same.
  EXPECT_EQ(m.size(), 7u);
  EXPECT_EQ(m.remove_parent(I(15)), m);
  EXPECT_EQ(m.remove_parent(I(9)).entries(), m.entries());
  // A range of one child is an entry like any other.
  const Parent_map one = Parent_map::empty().with_parent_ranges({{I(5), 1, I(1)}});
  EXPECT_EQ(one, Parent_map::empty().set_parent(I(1), I(5)));
  EXPECT_EQ(one.size(), 1u);
  EXPECT_EQ(one.path(I(1), I(5)), std::vector<Id>{I(5)});
  EXPECT_EQ(one.remove_parent(I(5)), Parent_map::empty());
  EXPECT_EQ(to_sexp(one.remove_parent(I(5))).to_string(), "((child_to_parent ()))");
}

// Removing a span of children takes out exactly the entries a remove_parent per child would,
// cutting the ranges it reaches into; the map it was called on keeps its entries.
TEST(Parent_map, RemovingASpanOfChildren) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // Two touching ranges with different parents, a one-child range, a gap, a wide range, and a
  // range ending at the largest identifier.
  const Parent_map m = Parent_map::empty().with_parent_ranges(
      {{I(10), 5, I(1)}, {I(15), 5, I(2)}, {I(20), 1, I(1)}, {I(30), 10, I(3)}, {I(max - 4), 5, I(4)}});
  const Entries all = m.entries();
  const struct {
    const char *name;
    std::int64_t first;
    std::int64_t count;
  } cases[] = {
      {"several ranges exactly", 10, 11},
      {"one range exactly", 15, 5},
      {"cut at both ends, across touching ranges", 12, 6},
      {"cut at both ends, across a gap", 13, 20},
      {"inside one range", 32, 4},
      {"the first child of a range", 30, 1},
      {"the last child of a range", 39, 1},
      {"from a gap into a range", 25, 7},
      {"from a range into a gap", 38, 10},
      {"gaps only", 21, 9},
      {"count 0 inside a range", 12, 0},
      {"before every entry", -5, 15},
      {"after every entry but the last range", 40, 1000},
      {"the largest identifier", max, 1},
      {"up to the largest identifier", max - 2, 3},
      {"the last range exactly", max - 4, 5},
      {"everything", 1, max},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    const Parent_map r = m.remove_parent_range(I(k.first), k.count);
    const std::int64_t end = k.first + (k.count - 1);
    Entries want;
    for (const auto &e : all)
      if (e.first.value < k.first || e.first.value > end) want.push_back(e);
    EXPECT_EQ(r.entries(), want);
    EXPECT_EQ(r.size(), want.size());
    EXPECT_EQ(r, Parent_map::empty().with_parents(want));
    for (const auto &[c, p] : all)
      EXPECT_EQ(r.parent(c), c.value < k.first || c.value > end ? std::optional(p) : std::nullopt);
    // The per-child loop, where the span is small enough to walk.
    if (k.count < 2000) {
      Parent_map one_by_one = m;
      for (std::int64_t i = 0; i < k.count; ++i) one_by_one = one_by_one.remove_parent(I(k.first + i));
      EXPECT_EQ(r, one_by_one);
      EXPECT_EQ(r.entries(), one_by_one.entries());
    }
    // The freed children can be given parents again, and what is left can be edited further.
    if (k.count > 0) {
      EXPECT_EQ(r.set_parent(I(9), I(k.first)).parent(I(k.first)), I(9));
    }
    EXPECT_EQ(r.remove_parent_range(I(10), 30).remove_parent_range(I(max - 4), 5), Parent_map::empty());
  }
  EXPECT_EQ(m.entries(), all);
  // Half a million children in one range, and nearly all of a huge range, go in one step each;
  // the ranges next to them stay.
  const std::int64_t n = 1'000'000'000'000;
  const Parent_map big = Parent_map::empty().with_parent_ranges(
      {{I(5), 1, I(1)}, {I(6), 500'000, I(2)}, {I(500'006), 1, I(3)}, {I(600'000), n, I(4)}});
  const Parent_map without_run = big.remove_parent_range(I(6), 500'000);
  EXPECT_EQ(without_run,
            Parent_map::empty().with_parent_ranges({{I(5), 1, I(1)}, {I(500'006), 1, I(3)}, {I(600'000), n, I(4)}}));
  EXPECT_EQ(without_run.size(), static_cast<std::size_t>(n) + 2);
  const Parent_map ends_only = without_run.remove_parent_range(I(600'001), n - 2);
  EXPECT_EQ(ends_only.entries(),
            (Entries{{I(5), I(1)}, {I(500'006), I(3)}, {I(600'000), I(4)}, {I(600'000 + n - 1), I(4)}}));
  EXPECT_EQ(big.size(), static_cast<std::size_t>(n) + 500'002);
  EXPECT_EQ(big.parent(I(250'000)), I(2));
}

// The whole build (empty map, ranges in order) and the insertion of one range at a time give the
// same map, which stays balanced and correct under edits.
TEST(Parent_map, RangesBuiltWholeOrOneAtATime) {
  std::vector<Parent_range> ranges;
  for (std::int64_t r = 0; r < 200; ++r) ranges.push_back({I(1000 + 100 * r), 1 + r % 60, I(1 + r % 3)});
  const Parent_map whole = Parent_map::empty().with_parent_ranges(ranges);
  // A map with one entry takes the ranges one at a time; the entry is removed afterwards.
  const Parent_map inserted =
      Parent_map::empty().set_parent(I(1), I(500)).with_parent_ranges(ranges).remove_parent(I(500));
  std::vector<Parent_range> reversed(ranges.rbegin(), ranges.rend());
  const Parent_map from_reversed = Parent_map::empty().with_parent_ranges(reversed);
  EXPECT_EQ(whole, inserted);
  EXPECT_EQ(whole, from_reversed);
  EXPECT_EQ(whole.entries(), inserted.entries());
  EXPECT_EQ(to_sexp(whole).to_string(), to_sexp(inserted).to_string());
  std::size_t children = 0;
  for (const Parent_range &r : ranges) children += static_cast<std::size_t>(r.count);
  EXPECT_EQ(whole.size(), children);
  // Splitting many ranges of the whole build, then a chain of ascending children after them.
  Parent_map a = whole;
  Parent_map b = inserted;
  for (std::int64_t r = 0; r < 200; r += 2) {
    a = a.remove_parent(I(1000 + 100 * r + r % 60 / 2));
    b = b.remove_parent(I(1000 + 100 * r + r % 60 / 2));
  }
  for (std::int64_t c = 30000; c < 40000; ++c) a = a.set_parent(I(c - 1), I(c));
  EXPECT_EQ(a.size(), children - 100 + 10000);
  EXPECT_EQ(a.path(I(29999), I(30003)), (std::vector<Id>{I(30000), I(30001), I(30002), I(30003)}));
  EXPECT_EQ(a.parent(I(1000 + 100 * 3 + 1)), I(1));
  EXPECT_EQ(a.parent(I(1000 + 100 * 4 + 2)), std::nullopt);
  for (std::int64_t c = 30000; c < 40000; ++c) a = a.remove_parent(I(c));
  EXPECT_EQ(a, b);
}

TEST(Parent_map, RangesPrintAndCompareChildByChild) {
  const Parent_map m = Parent_map::empty().with_parent_ranges({{I(2), 3, I(1)}, {I(5), 1, I(2)}});
  EXPECT_EQ(to_sexp(m).to_string(), "((child_to_parent ((2 1) (3 1) (4 1) (5 2))))");
  EXPECT_EQ(m, Parent_map::empty().with_parents({{I(2), I(1)}, {I(3), I(1)}, {I(4), I(1)}, {I(5), I(2)}}));
  EXPECT_EQ(m.path(I(1), I(5)), (std::vector<Id>{I(2), I(5)}));
  // Huge ranges are counted and compared range by range, never child by child.
  const std::int64_t n = 1'000'000'000'000;
  const Parent_map one = Parent_map::empty().with_parent_ranges({{I(10), n, I(1)}});
  const Parent_map two =
      Parent_map::empty().with_parent_ranges({{I(10), n / 2, I(1)}}).with_parent_ranges({{I(10 + n / 2), n / 2, I(1)}});
  EXPECT_EQ(one.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(one, two);
  EXPECT_EQ(one.parent(I(n)), I(1));
  EXPECT_EQ(one.parent(I(n + 10)), std::nullopt);
  EXPECT_NE(one, two.remove_parent(I(n - 7)).set_parent(I(2), I(n - 7)));
  EXPECT_EQ(one.remove_parent(I(n - 7)).set_parent(I(2), I(n - 7)),
            two.remove_parent(I(n - 7)).set_parent(I(2), I(n - 7)));
  // A range ending at the largest identifier.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const Parent_map top = Parent_map::empty().with_parent_ranges({{I(max - 2), 3, I(1)}});
  EXPECT_EQ(top.entries(), (Entries{{I(max - 2), I(1)}, {I(max - 1), I(1)}, {I(max), I(1)}}));
  EXPECT_EQ(top.parent(I(max)), I(1));
  EXPECT_EQ(top.remove_parent(I(max)).parent(I(max - 1)), I(1));
}

// ---- Context -----------------------------------------------------------------------------------

TEST(Context, OfRootForChildAndMerge) {
  Root_context root{sample(), Size{3, 4}, I(2), mouse_action::Button_press{I(4), true}};
  const Context c = Context::of_root(root);
  EXPECT_TRUE(c.inflight_splices.empty());
  EXPECT_EQ(c.text_selections, std::nullopt);
  EXPECT_EQ(c.nearest_text_field, std::nullopt);
  EXPECT_EQ(c.root, root);
  EXPECT_EQ(c.env, Env::default_());

  Env e{{I(1)}, {3, 1}, {2, 0}, {5, 6}};
  const Context child = Context::for_child(c, e);
  EXPECT_EQ(child.env, e);
  EXPECT_EQ(child.root, root);

  Context a = c;
  a.inflight_splices.insert(I(9));
  a.text_selections = Text_selections{{}, true};
  a.nearest_text_field = I(3);
  a.root.focus = std::nullopt;
  const Context m = Context::merge(a, child);
  EXPECT_EQ(m.inflight_splices, Id_set{I(9)});
  EXPECT_EQ(m.text_selections, a.text_selections);
  EXPECT_EQ(m.nearest_text_field, I(3));
  EXPECT_EQ(m.root, a.root);
  EXPECT_EQ(m.env, e);
}

TEST(Context, TextualForms) {
  EXPECT_EQ(to_sexp(Mouse_action{mouse_action::Empty{}}).to_string(), "Empty");
  EXPECT_EQ(to_sexp(Mouse_action{mouse_action::Button_press{I(4), false}}).to_string(),
            "(Button_press (button 4) (hovered false))");
  const Selection s{{1, Affinity::Upstream}, {2, Affinity::Downstream}, inset::From_left{0.0}};
  EXPECT_EQ(to_sexp(Mouse_action{mouse_action::Text_selection{I(3), s}}).to_string(),
            "(Text_selection (text_field 3) (selection ((anchor ((index 1) (affinity Upstream))) "
            "(extent ((index 2) (affinity Downstream))) (inset (From_left 0)))))");
  Context c = Context::of_root(Root_context{Parent_map::empty().set_parent(I(1), I(2)), Size{1, 2}, I(2), {}});
  c.env.reverse_path = {I(2), I(1)};
  c.nearest_text_field = I(2);
  EXPECT_EQ(to_sexp(c).to_string(),
            "((inflight_splices ()) (text_selections ()) (nearest_text_field (2)) "
            "(root ((parent_map ((child_to_parent ((2 1))))) (size ((width 1) (height 2))) (focus (2)) "
            "(mouse_action Empty))) "
            "(env ((reverse_path (2 1)) (prefix ((text_positions 0) (softwrap_lines 0))) "
            "(suffix ((text_positions 0) (softwrap_lines 0))) (parent_origin_from_root ((x 0) (y 0))))))");
}

}  // namespace
}  // namespace penlark::ui
