// A summed tree reads, sums, seeks, splices and maps as the plain vector of its items does,
// keeps its shape through any sequence of edits, and leaves every earlier version as it was.
#include "std/sum_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace penlark {
namespace {

struct Item {
  int key = 0;     // increasing along the sequence in the trees that seek by it
  int weight = 0;  // 0..9
  friend bool operator==(const Item &, const Item &) = default;
};

// Order matters in this summary: a polynomial hash of the weights in sequence, so a node that
// summed its entries in the wrong order, or a join that put them so, shows.
struct Summary {
  std::int64_t count = 0;
  std::int64_t weight = 0;
  std::uint64_t hash = 0;
  std::uint64_t power = 1;  // 31 ^ count
  int last_key = 0;         // the last item's key (nothing: 0)
  static Summary of(const Item &x) { return {1, x.weight, static_cast<std::uint64_t>(x.weight) + 1, 31, x.key}; }
  friend Summary operator+(const Summary &a, const Summary &b) {
    if (b.count == 0) return a;
    return {a.count + b.count, a.weight + b.weight, a.hash * b.power + b.hash, a.power * b.power, b.last_key};
  }
  friend bool operator==(const Summary &, const Summary &) = default;
};

Summary summary_of(const std::vector<Item> &items) {
  Summary s;
  for (const Item &x : items) s = s + Summary::of(x);
  return s;
}

using Tree = Sum_tree<Item, Summary, 4>;  // small nodes, so that trees grow deep and edits cross many

// The weight as a measure, straight from an item too.
struct Weight {
  std::int64_t operator()(const Summary &s) const { return s.weight; }
  std::int64_t operator()(const Item &x) const { return x.weight; }
};

std::vector<Item> random_items(std::mt19937 &rng, std::size_t n) {
  std::vector<Item> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({0, static_cast<int>(rng() % 10)});
  return out;
}

// Everything the tree answers, against the vector.
void expect_matches(const Tree &t, const std::vector<Item> &model, int step) {
  ASSERT_EQ(t.check(), "") << "step " << step;
  ASSERT_EQ(t.size(), model.size()) << "step " << step;
  ASSERT_EQ(t.items(), model) << "step " << step;
  ASSERT_EQ(t.summary(), summary_of(model)) << "step " << step;
  std::int64_t weight = 0;
  for (std::size_t i = 0; i <= model.size(); ++i) {
    ASSERT_EQ(t.before(i, Weight{}), weight) << "step " << step << " item " << i;
    if (i == model.size()) break;
    ASSERT_EQ(t[i], model[i]) << "step " << step << " item " << i;
    weight += model[i].weight;
  }
  // Seeking by the weight: the first item that takes the sum past each target.
  for (std::int64_t target = 0; target <= weight; ++target) {
    const auto found = t.seek(Weight{}, [&](std::int64_t w) { return w > target; });
    std::int64_t sum = 0;
    std::size_t i = 0;
    while (i < model.size() && sum + model[i].weight <= target) sum += model[i++].weight;
    if (i == model.size()) {
      ASSERT_FALSE(found) << "step " << step << " target " << target;
    } else {
      ASSERT_TRUE(found) << "step " << step << " target " << target;
      ASSERT_EQ(found->index, i) << "step " << step << " target " << target;
      ASSERT_EQ(found->before, sum) << "step " << step << " target " << target;
    }
  }
  std::size_t read = 0;
  for (auto c = t.from(0); !c.done(); c.next(), ++read) {
    ASSERT_EQ(c.index(), read);
    ASSERT_EQ(c.get(), model[read]);
  }
  ASSERT_EQ(read, model.size());
}

TEST(Sum_tree, RandomEditsMatchTheVectorAndLeaveEarlierVersionsAsTheyWere) {
  std::mt19937 rng(7);
  std::vector<Item> model = random_items(rng, 40);
  Tree tree(model);
  for (int step = 0; step < 600; ++step) {
    const Tree before = tree;
    const std::vector<Item> model_before = model;
    const std::size_t n = model.size();
    const std::size_t i = rng() % (n + 1);
    const std::size_t j = std::min(n, i + rng() % 20);
    switch (rng() % 5) {
      case 0: {  // a range replaced by fresh items
        std::vector<Item> middle = random_items(rng, rng() % 30);
        tree = tree.splice(i, j, middle);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i), model.begin() + static_cast<std::ptrdiff_t>(j));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), middle.begin(), middle.end());
        break;
      }
      case 1: {  // a range replaced by a slice of another version, as a tree of its own
        const std::size_t a = rng() % (n + 1);
        const std::size_t b = std::min(n, a + rng() % 60);
        const Tree piece = before.slice(a, b);
        tree = tree.splice(i, j, piece);
        std::vector<Item> middle(model_before.begin() + static_cast<std::ptrdiff_t>(a),
                                 model_before.begin() + static_cast<std::ptrdiff_t>(b));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i), model.begin() + static_cast<std::ptrdiff_t>(j));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), middle.begin(), middle.end());
        break;
      }
      case 2:  // one item replaced
        if (n == 0) break;
        tree = tree.set(i % n, {0, static_cast<int>(rng() % 10)});
        model[i % n] = tree[i % n];
        break;
      case 3:  // two trees joined
        tree = tree.slice(i, j) + tree;
        model.insert(model.begin(), model_before.begin() + static_cast<std::ptrdiff_t>(i),
                     model_before.begin() + static_cast<std::ptrdiff_t>(j));
        break;
      case 4:  // cut down to a range, while it is long
        if (n < 200) break;
        tree = tree.slice(i, j + 100 > n ? n : j + 100);
        model = std::vector<Item>(model.begin() + static_cast<std::ptrdiff_t>(i),
                                  model.begin() + static_cast<std::ptrdiff_t>(j + 100 > n ? n : j + 100));
        break;
    }
    expect_matches(tree, model, step);
    ASSERT_EQ(before.items(), model_before) << "the earlier version changed, step " << step;
    ASSERT_EQ(before.check(), "");
  }
}

TEST(Sum_tree, BuiltFromVectorsOfEverySize) {
  std::mt19937 rng(11);
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 63, 64, 65, 300, 1025}) {
    const std::vector<Item> model = random_items(rng, n);
    expect_matches(Tree(model), model, static_cast<int>(n));
  }
}

// The last key seen, as a measure: `+` keeps the later one.
struct Last {
  int key = 0;
  friend Last operator+(Last, Last b) { return b; }
};

// A measure that is not a sum: the greatest key so far, as a map sorted by key seeks.
TEST(Sum_tree, SeeksByTheLastKeyOfASortedSequence) {
  std::vector<Item> model;
  for (int k = 0; k < 500; ++k) model.push_back({3 * k + 1, 0});
  const Tree tree(model);
  const auto last = [](const Summary &s) { return s.count ? Last{s.last_key} : Last{}; };
  for (int key = 0; key <= 1502; ++key) {
    const auto found = tree.seek(last, [&](Last l) { return l.key >= key; });
    const auto expected =
        std::lower_bound(model.begin(), model.end(), key, [](const Item &x, int k) { return x.key < k; });
    if (expected == model.end()) {
      EXPECT_FALSE(found) << key;
    } else {
      ASSERT_TRUE(found) << key;
      EXPECT_EQ(model[found->index].key, expected->key) << key;
    }
  }
}

TEST(Sum_tree, MapReplacesItemsByAnyNumberAndSharesWhatItKeeps) {
  std::mt19937 rng(5);
  std::vector<Item> model = random_items(rng, 700);
  const Tree tree(model);
  // Every item kept: the very same tree.
  const Tree same = tree.map([](std::size_t, const Item &, std::vector<Item> &) { return false; },
                             [](std::size_t, std::size_t, const Summary &) { return false; });
  EXPECT_TRUE(same.same_tree(tree));

  // Items of weight 9 become three items, those of weight 0 one of weight 1; subtrees of a total
  // weight under 10 are passed over, their items kept whatever they hold.
  std::vector<bool> passed(model.size());
  const Tree mapped = tree.map(
      [](std::size_t, const Item &x, std::vector<Item> &out) {
        if (x.weight == 9) {
          out.insert(out.end(), {{0, 9}, {0, 8}, {0, 7}});
          return true;
        }
        if (x.weight == 0) {
          out.push_back({0, 1});
          return true;
        }
        return false;
      },
      [&](std::size_t first, std::size_t count, const Summary &s) {
        if (s.weight >= 10) return false;
        for (std::size_t i = first; i < first + count; ++i) passed[i] = true;
        return true;
      });
  ASSERT_NE(std::count(passed.begin(), passed.end(), true), 0);
  std::vector<Item> expected;
  for (std::size_t i = 0; i < model.size(); ++i) {
    if (!passed[i] && model[i].weight == 9)
      expected.insert(expected.end(), {{0, 9}, {0, 8}, {0, 7}});
    else if (!passed[i] && model[i].weight == 0)
      expected.push_back({0, 1});
    else
      expected.push_back(model[i]);
  }
  expect_matches(mapped, expected, 0);
  EXPECT_EQ(tree.items(), model);
}

}  // namespace
}  // namespace penlark
