// A table in shared pieces reads, searches, sums and splices as the plain vector of its items
// does, however many splices it went through.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "window/gtk/span_table.h"

namespace {

using penlark::gtk::Span_table;

// Random splices are applied side by side to a Span_table and to a plain vector, and after each
// one everything the table answers is compared with the vector: items, sums, searches and a walk
// by cursor. The spans lie in order without overlapping, which the binary searches over the vector
// need, and every splice keeps them so by shifting the items behind it.
struct Span {
  std::uint32_t start = 0, end = 0;
  int weight = 0;
  friend bool operator==(const Span &, const Span &) = default;
};

// The summary the table adds up: of() gives one item's share, operator+ joins two, and the default
// value is the sum of no items.
struct Weight {
  long total = 0;
  static Weight of(const Span &s) { return {s.weight}; }
  friend Weight operator+(Weight a, Weight b) { return {a.total + b.total}; }
};

using Table = Span_table<Span, Weight, 4>;  // small nodes, so that splices cross many

// Spans of 1..5 bytes from `at` on, some with a gap of a byte or two before the next.
std::vector<Span> spans(std::mt19937 &rng, std::uint32_t at, std::size_t count) {
  std::vector<Span> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t length = 1 + static_cast<std::uint32_t>(rng() % 5);
    out.push_back({at, at + length, static_cast<int>(rng() % 100)});
    // rng() % 4 / 2 is 0 or 1, so about half the spans touch the next one and the rest leave a gap
    // of 1 or 2 bytes.
    at += length + static_cast<std::uint32_t>(rng() % 4 / 2 * (1 + rng() % 2));
  }
  return out;
}

TEST(Span_table, RandomSplicesMatchTheVectorOfItems) {
  std::mt19937 rng(3);
  std::vector<Span> model = spans(rng, 0, 50);
  Table table(model);
  for (int step = 0; step < 400; ++step) {
    // Items [i0, i1) replaced by fresh ones of other lengths; the rest moved by the difference.
    const std::size_t i0 = model.empty() ? 0 : rng() % (model.size() + 1);
    // i1 may equal i0, which makes the splice a pure insertion, or an append when both are at the
    // end.
    const std::size_t i1 = std::min(model.size(), i0 + rng() % 12);
    const std::uint32_t a = i0 < model.size() ? model[i0].start : (model.empty() ? 0 : model.back().end);
    const std::uint32_t b_old = i1 < model.size() ? model[i1].start : (model.empty() ? 0 : model.back().end);
    const std::vector<Span> middle = spans(rng, a, rng() % 12);
    const std::uint32_t b = middle.empty() ? a : middle.back().end;
    // Signed, as the replacement may be shorter: if items from 10 up to a next start of 20 give
    // way to ones ending at 17, delta is -3 and a span 20..24 becomes 17..21. With no replacement
    // b is a, and delta is -10.
    const std::int64_t delta = static_cast<std::int64_t>(b) - static_cast<std::int64_t>(b_old);
    const Table before = table;
    const std::vector<Span> model_before = model;
    table = table.splice(i0, i1, middle, delta);
    std::vector<Span> next(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(i0));
    next.insert(next.end(), middle.begin(), middle.end());
    for (std::size_t i = i1; i < model.size(); ++i)
      next.push_back({static_cast<std::uint32_t>(model[i].start + delta),
                      static_cast<std::uint32_t>(model[i].end + delta), model[i].weight});
    model = next;

    ASSERT_EQ(table.size(), model.size()) << "step " << step;
    ASSERT_EQ(table.items(), model) << "step " << step;
    ASSERT_EQ(before.items(), model_before) << "the old version is unchanged, step " << step;
    long sum = 0;
    // Runs one past the last item, where the sum before it has to be the whole total.
    for (std::size_t i = 0; i <= model.size(); ++i) {
      ASSERT_EQ(table.sum_before(i).total, sum) << "step " << step << " item " << i;
      if (i < model.size()) {
        ASSERT_EQ(table[i], model[i]) << "step " << step << " item " << i;
        ASSERT_EQ(table.from(i).get(), model[i]);
        sum += model[i].weight;
      }
    }
    ASSERT_EQ(table.total().total, sum);
    const std::uint32_t end = model.empty() ? 0 : model.back().end;
    // Goes one byte past the last end, where each search has to return the size.
    for (std::uint32_t at = 0; at <= end + 1; ++at) {
      const auto upper =
          std::upper_bound(model.begin(), model.end(), at, [](std::uint32_t x, const Span &s) { return x < s.start; });
      const auto lower =
          std::lower_bound(model.begin(), model.end(), at, [](const Span &s, std::uint32_t x) { return s.start < x; });
      ASSERT_EQ(table.upper_bound(at), static_cast<std::size_t>(upper - model.begin())) << "at " << at;
      ASSERT_EQ(table.lower_bound(at), static_cast<std::size_t>(lower - model.begin())) << "at " << at;
      // An end equal to the position counts: with spans 0..3 and 5..6, position 3 gives item 0 and
      // position 4 gives item 1.
      const auto reaching = std::find_if(model.begin(), model.end(), [at](const Span &s) { return s.end >= at; });
      ASSERT_EQ(table.first_ending_from(at), static_cast<std::size_t>(reaching - model.begin())) << "at " << at;
    }
    std::size_t read = 0;
    for (auto c = table.from(0); !c.done(); c.next(), ++read) ASSERT_EQ(c.index(), read);
    ASSERT_EQ(read, model.size());
  }
}

}  // namespace
