// A run of stack children summed up for layout: whether they form one vertical chain and with
// which gap, their sums, spans and ink; joining runs in any grouping gives the same summary, and
// a run followed by an estimated paragraph is what joining that paragraph's summary gives.
#include "ui/layout_summary.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace penlark::ui {
namespace {

struct Frame {
  double x, y, height;
  double width = 100;
  bool plain = true;
  bool settled = true;
};

const Size_constraint column{{0, 0}, {540, 1e9}};

Layout_summary of_frame(const Frame &f) {
  return Layout_summary::of_one(f.plain, true, f.settled, column, {f.x, f.y}, {f.width, f.height});
}

// The children's summaries joined first to last.
Layout_summary joined_all(const std::vector<Frame> &frames, std::size_t from, std::size_t to) {
  Layout_summary s = of_frame(frames.at(from));
  for (std::size_t k = from + 1; k < to; ++k) s = joined(s, of_frame(frames[k]));
  return s;
}

TEST(Layout_summary, AChainIsOneXAndOneGapThroughout) {
  struct Case {
    const char *what;
    std::vector<Frame> frames;
    bool chained;
    std::optional<double> gap;
  };
  const std::vector<Case> cases = {
      {"one child", {{10, 5, 20}}, true, std::nullopt},
      {"two: their gap", {{10, 5, 20}, {10, 33, 40}}, true, 8},
      {"three with one gap", {{10, 5, 20}, {10, 33, 40}, {10, 81, 60}}, true, 8},
      {"a second gap", {{10, 5, 20}, {10, 33, 40}, {10, 85, 60}}, false, std::nullopt},
      {"another x", {{10, 5, 20}, {10, 33, 40}, {11, 81, 60}}, false, std::nullopt},
      {"overlapping: a negative gap", {{0, 0, 20}, {0, 15, 20}, {0, 30, 20}}, true, -5},
  };
  for (const Case &c : cases) {
    const Layout_summary s = joined_all(c.frames, 0, c.frames.size());
    EXPECT_EQ(s.chained, c.chained) << c.what;
    EXPECT_EQ(s.gap, c.gap) << c.what;
    EXPECT_EQ(s.first_origin, (Point{c.frames.front().x, c.frames.front().y})) << c.what;
    EXPECT_EQ(s.last_y, c.frames.back().y) << c.what;
    EXPECT_EQ(s.last_height, c.frames.back().height) << c.what;
  }
}

TEST(Layout_summary, SumsSpansAndTheConstraintSharedByAll) {
  std::vector<Frame> frames = {{0, 10, 20, 100}, {0, 38, -4, 300}, {0, 42, 30, 50}};
  frames[1].plain = false;
  Layout_summary s = joined_all(frames, 0, 3);
  EXPECT_EQ(s.height_sum, 46);
  EXPECT_EQ(s.width_max, 300);
  EXPECT_EQ(s.span_top, 10);
  EXPECT_EQ(s.span_bottom, 72);
  EXPECT_FALSE(s.plain);
  EXPECT_EQ(s.settled_under, column);
  // A child that is not a typeset paragraph may draw anywhere.
  EXPECT_EQ(s.ink_top, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.ink_bottom, std::numeric_limits<double>::infinity());
  // A negative height spans nothing below its top.
  EXPECT_EQ(of_frame(frames[1]).span_bottom, 38);

  frames[2].settled = false;
  s = joined_all(frames, 0, 3);
  EXPECT_EQ(s.settled_under, std::nullopt);
  EXPECT_TRUE(s.all_settled);  // paragraphs and spacers count as settled
  const Layout_summary not_text = Layout_summary::of_one(true, false, false, column, {0, 0}, {1, 1});
  EXPECT_FALSE(joined(s, not_text).all_settled);

  // An estimated paragraph's frame is its ink.
  Layout_summary estimate = of_frame(frames[0]);
  estimate.estimate_ink();
  EXPECT_TRUE(estimate.estimated);
  EXPECT_EQ(estimate.ink_top, 10);
  EXPECT_EQ(estimate.ink_bottom, 30);
  EXPECT_TRUE(joined(of_frame(frames[1]), estimate).estimated);
}

// Frames mostly chained with a gap of 12, now and then moved down or up, of another x, of a negative height,
// not plain or not settled.
std::vector<Frame> random_frames(std::mt19937 &rng, std::size_t n) {
  std::vector<Frame> out;
  double y = 30;
  for (std::size_t k = 0; k < n; ++k) {
    Frame f{30, y, static_cast<double>(18 * (1 + rng() % 4)), static_cast<double>(rng() % 500)};
    if (rng() % 40 == 0) f.y += 3;
    if (rng() % 40 == 0) f.y -= 60;  // over the one before
    if (rng() % 60 == 0) f.x = 31;
    if (rng() % 60 == 0) f.height = -2;
    f.plain = rng() % 50 != 0;
    f.settled = rng() % 50 != 0;
    out.push_back(f);
    y = chained_after(f.y, 12, f.height);
  }
  return out;
}

TEST(Layout_summary, JoiningInAnyGroupingGivesTheSameSummary) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = 1 + rng() % 12;
    const std::vector<Frame> frames = random_frames(rng, n);
    const Layout_summary left = joined_all(frames, 0, n);
    Layout_summary right = of_frame(frames.back());
    for (std::size_t k = n - 1; k-- > 0;) right = joined(of_frame(frames[k]), right);
    ASSERT_EQ(right, left) << "round " << round;
    for (std::size_t k = 1; k < n; ++k)
      ASSERT_EQ(joined(joined_all(frames, 0, k), joined_all(frames, k, n)), left) << "round " << round << " at " << k;
  }
}

TEST(Layout_summary, AnEstimateAfterARunIsWhatJoiningItsSummaryGives) {
  std::mt19937 rng(5);
  const auto estimated = [](const Frame &f) {
    Layout_summary s = Layout_summary::of_one(true, true, true, column, {f.x, f.y}, {f.width, f.height});
    s.estimate_ink();
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<Frame> frames = random_frames(rng, 1 + rng() % 12);
    Layout_summary stepped = estimated(frames[0]);
    Layout_summary by_join = stepped;
    for (std::size_t k = 1; k < frames.size(); ++k) {
      const Frame &f = frames[k];
      stepped.then_estimate(f.x, f.y, {f.width, f.height});
      by_join = joined(by_join, estimated(f));
      ASSERT_EQ(stepped, by_join) << "round " << round << " child " << k;
    }
  }
}

}  // namespace
}  // namespace penlark::ui
