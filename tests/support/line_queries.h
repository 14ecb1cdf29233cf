// Checks, for whichever shell a test links, that the typesetting queries answering for one
// line (by index, by character index, nearest a point) give what the queries over every line
// give, and random long paragraphs to run them on.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "os/text.h"

namespace penlark::testing {

// Words of several scripts and byte lengths; some need fallback faces or complex shaping.
inline std::string random_paragraph(std::mt19937 &rng, std::size_t bytes, bool complex_scripts) {
  static const char *plain[] = {"lorem",
                                "ipsum",
                                "a",
                                "dolor",
                                "caf\xC3\xA9",
                                "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7",
                                "\xD0\xBC\xD0\xB8\xD1\x80",
                                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                "typesetting",
                                "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"};
  static const char *complex[] = {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "e\xCC\x81", "\xF0\x9F\x98\x80", "a\tb"};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(plain)) - 1);
  std::string p;
  while (p.size() < bytes) {
    if (!p.empty()) p += ' ';
    p += complex_scripts && rng() % 20 == 0 ? complex[rng() % std::size(complex)] : plain[pick(rng)];
  }
  return p;
}

// The paragraph with a random insertion or deletion, kept on character boundaries.
inline std::string randomly_edited(std::mt19937 &rng, std::string p) {
  auto boundary = [&](std::size_t i) {
    while (i < p.size() && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) ++i;
    return i;
  };
  const std::size_t at = boundary(rng() % (p.size() + 1));
  if (rng() % 3 == 0 && at < p.size()) {
    p.erase(at, boundary(std::min(p.size(), at + 1 + rng() % 40)) - at);
  } else {
    static const char *inserts[] = {"x", "word ", "\xC3\xA9", "\xE6\x97\xA5", "abcdefghijklmnopqrstuvwxyz0123456789"};
    p.insert(at, inserts[rng() % std::size(inserts)]);
  }
  return p;
}

inline double axis_distance(double x, double lo, double len) {
  const double hi = lo + (len > 0 ? len : 0);
  return x < lo ? lo - x : x > hi ? x - hi : 0;
}

// Every one-line query of `t` against the same question asked of all of t.lines().
inline void expect_one_line_queries_agree(const os::Text &t, std::mt19937 &rng, const std::string &what) {
  const std::vector<os::Line> lines = t.lines();
  const std::size_t n = lines.size();
  ASSERT_EQ(t.line_count(), n) << what;
  ASSERT_FALSE(t.line(n).has_value()) << what;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  std::vector<Rect> frames;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<os::Line> one = t.line(i);
    ASSERT_TRUE(one.has_value()) << what << " line " << i;
    ranges.push_back(lines[i].character_range());
    frames.push_back(lines[i].layout_frame());
    ASSERT_EQ(one->character_range(), ranges.back()) << what << " line " << i;
    ASSERT_EQ(one->layout_frame(), frames.back()) << what << " line " << i;
    ASSERT_EQ(one->point(ranges.back().second).x, lines[i].point(ranges.back().second).x) << what << " line " << i;
  }

  // By character index: every line start and end and their neighbours, and random ones.
  const std::int64_t length = n ? ranges.back().second : 0;
  std::vector<std::int64_t> indices{-1, 0, length, length + 1};
  for (const auto &[s, e] : ranges)
    for (std::int64_t k : {s - 1, s, s + 1, e - 1, e, e + 1}) indices.push_back(k);
  for (int i = 0; i < 500; ++i) indices.push_back(static_cast<std::int64_t>(rng() % (length + 1)));
  for (std::int64_t k : indices) {
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < n; ++i)
      if (ranges[i].first <= k && k <= ranges[i].second) {
        if (!first) first = i;
        last = i;
      }
    ASSERT_EQ(t.line_index_of(k, false), first) << what << " index " << k;
    ASSERT_EQ(t.line_index_of(k, true), last) << what << " index " << k;
  }

  // Nearest a point: on every line's edges and between lines, beyond the paragraph, random.
  std::vector<Point> points{{0, -30}, {-5, 0}, {1e6, 1e9}, {std::nan(""), 3}};
  std::uniform_real_distribution<double> x(-20, 700);
  for (const Rect &f : frames)
    for (double y : {f.y, f.y + f.height, f.y + f.height / 2, f.y + f.height + 0.5, f.y - 0.5})
      points.push_back({x(rng), y});
  const double bottom = n ? frames.back().y + frames.back().height : 0;
  std::uniform_real_distribution<double> y(-40, bottom + 40);
  for (int i = 0; i < 500; ++i) points.push_back({x(rng), y(rng)});
  for (const Point &p : points) {
    std::size_t best = 0;
    double best_dy = 0, best_dx = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double dy = axis_distance(p.y, frames[i].y, frames[i].height);
      const double dx = axis_distance(p.x, frames[i].x, frames[i].width);
      if (i == 0 || dy < best_dy || (dy == best_dy && dx < best_dx)) {
        best = i;
        best_dy = dy;
        best_dx = dx;
      }
    }
    ASSERT_EQ(t.line_nearest(p), best) << what << " point " << p.x << "," << p.y;
  }
}

}  // namespace penlark::testing
