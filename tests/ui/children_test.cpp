// The children sequence against a plain vector: random builds, replacements, splices and
// queries must agree with the vector's answers, keep the tree's own bounds and leave earlier
// versions unchanged.
#include "ui/children.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ui/paragraph_bytes.h"
#include "ui/view_kinds.h"

namespace penlark::ui {
namespace {

// A leaf view with chosen metrics (zero counts included, as spacers have): the sequence only
// reads a child's metrics and keeps its identity.
View leaf(std::int64_t positions, std::int64_t lines) {
  return make_view(Empty_record{Common::default_(), Metrics{positions, lines}});
}

Stack_child random_child(std::mt19937 &rng) {
  std::uniform_int_distribution<int> d(0, 5);
  const int p = d(rng);
  // About one child in six counts nothing on either axis.
  const int l = p == 0 ? 0 : d(rng) % 3;
  Stack_override o;
  if (d(rng) == 0) o.main_space_before = Stack_length::dp(p);
  return {leaf(p, l), o};
}

std::vector<Stack_child> random_children(std::mt19937 &rng, std::size_t n) {
  std::vector<Stack_child> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(random_child(rng));
  return out;
}

// What the vector says, computed by walking it.
Metrics prefix_of(const std::vector<Stack_child> &v, std::size_t i) {
  Metrics m;
  for (std::size_t k = 0; k < i; ++k) m = m + metrics(v[k].view);
  return m;
}

std::optional<Children::Found> find_in(const std::vector<Stack_child> &v, std::int64_t Metrics::*field,
                                       std::int64_t target) {
  Metrics before;
  for (std::size_t k = 0; k < v.size(); ++k) {
    const Metrics own = metrics(v[k].view);
    if (before.*field + own.*field > target) return Children::Found{k, before};
    before = before + own;
  }
  return std::nullopt;
}

// Every query of `c` agrees with the reference `v`, and the tree holds together.
void expect_same(const Children &c, const std::vector<Stack_child> &v, std::mt19937 &rng) {
  ASSERT_EQ(c.check(), "");
  ASSERT_EQ(c.size(), v.size());
  ASSERT_EQ(c.empty(), v.empty());
  std::size_t k = 0;
  for (const Stack_child &child : c) {
    ASSERT_LT(k, v.size());
    ASSERT_EQ(child.view, v[k].view) << "child " << k << " in order";
    ASSERT_EQ(child.stack_override, v[k].stack_override);
    ++k;
  }
  ASSERT_EQ(k, v.size());
  EXPECT_EQ(c.metrics(), prefix_of(v, v.size()));
  std::uniform_int_distribution<std::size_t> index(0, v.size());
  for (int probe = 0; probe < 8; ++probe) {
    const std::size_t i = index(rng);
    EXPECT_EQ(c.prefix(i), prefix_of(v, i)) << "prefix " << i;
    if (i < v.size()) {
      EXPECT_EQ(c[i].view, v[i].view);
      EXPECT_EQ(c.at(i).view, v[i].view);
      EXPECT_EQ(c.node_at(i)->view, v[i].view);
    }
  }
  const Metrics total = c.metrics();
  for (auto field : {&Metrics::text_positions, &Metrics::softwrap_lines}) {
    std::uniform_int_distribution<std::int64_t> target(0, total.*field + 1);
    for (int probe = 0; probe < 8; ++probe) {
      const std::int64_t t = target(rng);
      const auto got = c.find(field, t);
      const auto want = find_in(v, field, t);
      ASSERT_EQ(got.has_value(), want.has_value()) << "target " << t;
      if (got) {
        EXPECT_EQ(got->index, want->index) << "target " << t;
        EXPECT_EQ(got->before, want->before) << "target " << t;
      }
    }
  }
}

TEST(Children, BuildsEverySizeBalanced) {
  std::mt19937 rng(7);
  // Sizes around the node bounds and a few levels deep.
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 65u, 1023u, 1024u, 1025u, 40000u}) {
    SCOPED_TRACE(n);
    const std::vector<Stack_child> v = random_children(rng, n);
    expect_same(Children(v), v, rng);
  }
  EXPECT_THROW(Children().at(0), std::out_of_range);
  EXPECT_THROW(Children(random_children(rng, 3)).at(3), std::out_of_range);
  EXPECT_EQ(Children().find_text_position(0), std::nullopt);
}

TEST(Children, RandomEditsAgreeWithAVector) {
  std::mt19937 rng(2024);
  for (int run = 0; run < 20; ++run) {
    std::uniform_int_distribution<std::size_t> start_size(0, run % 2 == 0 ? 40 : 3000);
    std::vector<Stack_child> v = random_children(rng, start_size(rng));
    Children c(v);
    for (int step = 0; step < 60; ++step) {
      const Children before = c;
      const std::vector<Stack_child> before_v = v;
      std::uniform_int_distribution<int> op(0, 3);
      std::uniform_int_distribution<std::size_t> index(0, v.size());
      const int what = v.empty() ? 1 : op(rng);
      if (what == 0) {
        std::uniform_int_distribution<std::size_t> at(0, v.size() - 1);
        const std::size_t i = at(rng);
        const Stack_child child = random_child(rng);
        v[i] = child;
        c = c.set(i, child);
      } else {
        std::size_t a = index(rng);
        std::size_t b = index(rng);
        if (a > b) std::swap(a, b);
        // Mostly small edits (a keystroke, a new paragraph), sometimes a large paste or cut.
        std::uniform_int_distribution<std::size_t> inserted(0, what == 3 ? 700 : 3);
        if (what == 1) b = std::min(b, a + 2);
        const std::vector<Stack_child> items = random_children(rng, inserted(rng));
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(a), v.begin() + static_cast<std::ptrdiff_t>(b));
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(a), items.begin(), items.end());
        c = c.splice(a, b, items);
      }
      ASSERT_NO_FATAL_FAILURE(expect_same(c, v, rng)) << "run " << run << " step " << step;
      // The version the edit started from is unchanged.
      ASSERT_NO_FATAL_FAILURE(expect_same(before, before_v, rng)) << "run " << run << " step " << step;
    }
  }
}

TEST(Children, MapSharesWhatItLeavesAlone) {
  std::mt19937 rng(3);
  const std::vector<Stack_child> v = random_children(rng, 5000);
  const Children c(v);
  // The identity gives the same tree back.
  const Children same = c.map([](std::size_t, const Stack_child &child) { return child.view; });
  EXPECT_EQ(same.node_at(4321), c.node_at(4321));
  // One child changed: the indices seen are in order, the others keep their views, and children
  // far from it stay in shared leaves.
  std::size_t seen = 0;
  const View fresh = leaf(9, 4);
  const Children one = c.map([&](std::size_t i, const Stack_child &child) {
    EXPECT_EQ(i, seen++);
    return i == 2500 ? fresh : child.view;
  });
  EXPECT_EQ(seen, v.size());
  std::vector<Stack_child> want = v;
  want[2500].view = fresh;
  expect_same(one, want, rng);
  EXPECT_EQ(one[2500].stack_override, v[2500].stack_override);
  EXPECT_EQ(one.node_at(10), c.node_at(10));
  EXPECT_NE(one.node_at(2500), c.node_at(2500));
  EXPECT_EQ(c[2500].view, v[2500].view);
}

// A paragraph-like child of this height at (x, y), laid out under `under`.
Stack_child placed(double y, double height, std::optional<Size_constraint> under = std::nullopt, double x = 10) {
  Common c = Common::default_();
  c.origin = {x, y};
  c.size = {100, height};
  if (under) c.size_constraint = *under;
  auto node = std::make_shared<Node>(std::in_place_type<Empty_record>, Empty_record{c, Metrics{1, 1}});
  node->settled = under.has_value();
  return {std::move(node), Stack_override::default_()};
}

TEST(Children, LayoutSummaryKnowsChainsSumsAndSettledConstraints) {
  const Size_constraint under{{0, 0}, {1e9, 300}};
  // 3000 children of heights 20, 40, 60, ... placed one after another with a gap of 8.
  std::vector<Stack_child> v;
  double y = 5;
  double sum = 0;
  for (int i = 0; i < 3000; ++i) {
    const double h = 20.0 * (1 + i % 3);
    v.push_back(placed(y, h, under));
    y = (y + 8) + h;
    sum += h;
  }
  const Children c(v);
  ASSERT_EQ(c.check(), "");
  const Layout_summary s = *c.layout_summary();
  EXPECT_TRUE(s.chained);
  EXPECT_EQ(s.gap, 8);
  EXPECT_EQ(s.first_origin, (Point{10, 5}));
  EXPECT_EQ(s.height_sum, sum);
  EXPECT_EQ(s.width_max, 100);
  EXPECT_EQ(s.settled_under, under);
  EXPECT_TRUE(s.plain && s.all_settled);

  struct Case {
    const char *what;
    Stack_child child;
    bool chained;
    bool kept;
  };
  const Stack_child &old = v[1700];
  const Point at = common(old.view).origin;
  const double h = common(old.view).size.height;
  const Case cases[] = {
      {"taller, nothing after it moved", placed(at.y, h + 20, under), false, true},
      {"moved along x", placed(at.y, h, under, 11), false, true},
      {"not laid out", placed(at.y, h), true, false},
      {"same place, laid out", placed(at.y, h, under), true, true},
  };
  for (const Case &k : cases) {
    const Children changed = c.set(1700, k.child);
    ASSERT_EQ(changed.check(), "") << k.what;
    EXPECT_EQ(changed.layout_summary()->chained, k.chained) << k.what;
    EXPECT_EQ(changed.layout_summary()->settled_under.has_value(), k.kept) << k.what;
  }

  // Passing over the runs whose children were all laid out under `under`: only the one child
  // that was not is handed to f, and the others stay shared.
  const Children one = c.set(1700, placed(at.y, h));
  std::vector<std::size_t> seen;
  std::size_t passed = 0;
  const Children mapped = one.map(
      [&](std::size_t i, const Stack_child &ch) {
        seen.push_back(i);
        return ch.view;
      },
      [&](const Children::Group &g) {
        if (g.layout.settled_under != under) return false;
        passed += g.count;
        return true;
      });
  EXPECT_NE(std::find(seen.begin(), seen.end(), 1700u), seen.end());
  EXPECT_EQ(passed + seen.size(), 3000u);
  EXPECT_LE(seen.size(), 32u);  // one leaf at most
}

// Finding a child by identifier agrees with a walk, with identifiers in runs as a document's
// paragraphs have them and others spliced in between, and misses what is not there.
TEST(Children, IndexOfIdAgreesWithAWalk) {
  std::mt19937 rng(11);
  auto with_id = [](std::int64_t id) {
    Common c = Common::default_();
    c.id = Id{id};
    return Stack_child{make_view(Empty_record{c, Metrics{1, 0}}), Stack_override::default_()};
  };
  std::vector<Stack_child> v;
  for (std::int64_t id = 100; id < 3100; ++id) v.push_back(with_id(id));
  Children c(v);
  std::uniform_int_distribution<std::size_t> at(0, 3000);
  for (std::int64_t id = 50000; id < 50040; ++id) {
    const std::size_t i = at(rng) % (v.size() + 1);
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), with_id(id));
    c = c.splice(i, i, {with_id(id)});
  }
  ASSERT_EQ(c.check(), "");
  for (std::size_t i = 0; i < v.size(); i += 7) EXPECT_EQ(c.index_of_id(common(v[i].view).id.value), i);
  EXPECT_EQ(c.index_of_id(50039), std::find_if(v.begin(), v.end(), [](const Stack_child &ch) {
                                    return common(ch.view).id.value == 50039;
                                  }) - v.begin());
  for (std::int64_t missing : {0, 99, 3100, 49999, 60000}) EXPECT_EQ(c.index_of_id(missing), std::nullopt) << missing;
  EXPECT_EQ(Children().index_of_id(100), std::nullopt);
}

// A document's paragraphs in runs not made into nodes, edited at random (one replaced, ranges
// spliced, some changed by a map, a layout of every run): the sequence agrees with the vector of
// the nodes its paragraphs stand for, the runs split where an edit cuts them, and every run
// answers as its nodes (check()).
TEST(Children, RunsSplitWhereEditsCutThemAndAnswerAsTheirNodes) {
  std::mt19937 rng(17);
  std::string contents;
  for (int i = 0; i < 300; ++i)
    contents += (i ? "\n" : "") + std::string(static_cast<std::size_t>(rng() % 9), 'a' + i % 26);
  const auto table = Paragraph_bytes::of_contents(contents);
  Children c(Paragraph_run::of_table(table, 1000));
  // The model: each paragraph's text and identifier.
  std::vector<std::pair<std::string, std::int64_t>> v;
  for (std::size_t k = 0; k < table->size(); ++k)
    v.emplace_back(std::string(table->text(k)), 1000 + static_cast<std::int64_t>(k));
  std::int64_t fresh_id = 5000;
  auto fresh = [&](std::string text) {
    Common common = Common::default_();
    common.id = Id{fresh_id++};
    View node = make_view(Text_record{common, Metrics{static_cast<std::int64_t>(text.size()) + 1, 0}, Shared_text(text),
                                      std::nullopt, 12});
    return Stack_child{std::move(node), Child_override{}};
  };
  using Model = std::vector<std::pair<std::string, std::int64_t>>;
  auto expect_model = [&](const Children &got, const Model &want, int step) {
    ASSERT_EQ(got.check(), "") << step;
    ASSERT_EQ(got.size(), want.size()) << step;
    std::size_t k = 0;
    got.for_each_text(0, [&](std::string_view t) {
      EXPECT_EQ(t, want[k].first) << step << " paragraph " << k;
      ++k;
      return true;
    });
    Metrics before;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got.id_at(i), want[i].second) << step << " paragraph " << i;
      ASSERT_EQ(got.index_of_id(want[i].second), i) << step;
      const Stack_child child = got[i];
      ASSERT_EQ(text_val_exn(child.view).text, want[i].first) << step;
      ASSERT_EQ(got.prefix(i), before) << step;
      const auto found = got.find_text_position(before.text_positions);
      ASSERT_TRUE(found && found->index == i) << step;
      before = before + metrics(child.view);
    }
    ASSERT_EQ(got.metrics(), before) << step;
  };
  for (int step = 0; step < 200; ++step) {
    const Children was = c;
    const auto model_was = v;
    const std::size_t n = v.size();
    const std::size_t i = rng() % (n + 1);
    switch (rng() % 4) {
      case 0:
        if (i < n) {
          const std::string text = "set" + std::to_string(step);
          c = c.set(i, fresh(text));
          v[i] = {text, fresh_id - 1};
        }
        break;
      case 1: {
        const std::size_t j = std::min(n, i + rng() % 40);
        std::vector<Stack_child> items;
        std::vector<std::pair<std::string, std::int64_t>> added;
        for (std::size_t k = rng() % 3; k > 0; --k) {
          items.push_back(fresh("new" + std::to_string(k)));
          added.emplace_back("new" + std::to_string(k), fresh_id - 1);
        }
        c = c.splice(i, j, items);
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i), v.begin() + static_cast<std::ptrdiff_t>(j));
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), added.begin(), added.end());
        break;
      }
      case 2: {  // every seventh paragraph from i on changed by a map
        c = c.map([&](std::size_t k, const Stack_child &child) -> View {
          if (k < i || (k - i) % 7 != 0) return child.view;
          Stack_child changed = fresh("mapped");
          v[k] = {"mapped", fresh_id - 1};
          return changed.view;
        });
        break;
      }
      case 3: {  // every run laid out, chained from the top
        double y = 0;
        c = c.map([](std::size_t, const Stack_child &child) { return child.view; }, {},
                  [&](std::size_t, const Paragraph_run &run) -> std::optional<Paragraph_run> {
                    Paragraph_run laid = run.laid_out({{Size::zero(), {200, 1e300}}, 19, {30, y}, 12});
                    y = chained_after(laid.summary().layout.last_y, 12, laid.summary().layout.last_height);
                    return laid;
                  });
        break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(expect_model(c, v, step));
    // The version the edit started from is unchanged.
    ASSERT_NO_FATAL_FAILURE(expect_model(was, model_was, step));
  }
}

TEST(Children, SetAndSpliceRejectRangesOutside) {
  std::mt19937 rng(5);
  const Children c(random_children(rng, 10));
  EXPECT_THROW(c.set(10, random_child(rng)), std::out_of_range);
  EXPECT_THROW(c.splice(4, 3, {}), std::out_of_range);
  EXPECT_THROW(c.splice(2, 11, {}), std::out_of_range);
  EXPECT_EQ(c.splice(0, 10, {}).size(), 0u);
  EXPECT_EQ(c.splice(0, 10, {}).check(), "");
}

}  // namespace
}  // namespace penlark::ui
