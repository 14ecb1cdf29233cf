// The fixed-metric typesetter: exact frames, ranges, points and locations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "os/draw.h"
#include "os/text.h"
#include "tests/support/line_queries.h"
#include "window/headless/headless.h"

namespace penlark {
namespace {

using os::Text;

constexpr double inf = std::numeric_limits<double>::infinity();

Text set(std::string_view s, double width, int line_break = 0, Text_style style = Text_style::default_()) {
  return Text::create(style, Size{width, inf}, line_break, s);
}

struct Line_info {
  std::int64_t start, end;
  Rect frame;
  friend bool operator==(const Line_info &, const Line_info &) = default;
};

std::vector<Line_info> lines_of(const Text &t) {
  std::vector<Line_info> out;
  for (const auto &l : t.lines()) {
    auto [s, e] = l.character_range();
    out.push_back({s, e, l.layout_frame()});
  }
  return out;
}

void PrintTo(const Line_info &l, std::ostream *os) {
  *os << "(" << l.start << "," << l.end << " " << to_sexp(l.frame).to_string() << ")";
}

struct Wrap_case {
  const char *name;
  std::string text;
  double width;
  int line_break;
  std::vector<Line_info> lines;
};

class Wrap : public ::testing::TestWithParam<Wrap_case> {};

TEST_P(Wrap, LinesHaveExactRangesAndFrames) {
  const auto &c = GetParam();
  Text t = set(c.text, c.width, c.line_break);
  EXPECT_EQ(lines_of(t), c.lines);
  double widest = 0;
  for (const auto &l : c.lines) widest = std::max(widest, l.frame.width);
  const double n = static_cast<double>(c.lines.size());
  EXPECT_EQ(t.layout_frame(), (Rect{0, 0, widest, n * 18 + (n - 1) * 5}));
  EXPECT_EQ(t.render_frame(), t.layout_frame());
}

INSTANTIATE_TEST_SUITE_P(
    Typesetter, Wrap,
    ::testing::Values(
        Wrap_case{"one_line", "hello world", inf, 0, {{0, 11, {0, 0, 110, 18}}}},
        // "hello " hangs its space; "world" fits exactly in 50.
        Wrap_case{"hanging_space", "hello world", 50, 0, {{0, 6, {0, 0, 50, 18}}, {6, 11, {0, 23, 50, 18}}}},
        // Two words fit in 110 (space between them counts), the run of spaces hangs.
        Wrap_case{"words_per_line", "ab cd   ef gh", 50, 0, {{0, 8, {0, 0, 50, 18}}, {8, 13, {0, 23, 50, 18}}}},
        // A word wider than the line is broken at code points.
        Wrap_case{"long_word",
                  "abcdefg hi",
                  30,
                  0,
                  {{0, 3, {0, 0, 30, 18}}, {3, 6, {0, 23, 30, 18}}, {6, 8, {0, 46, 10, 18}}, {8, 10, {0, 69, 20, 18}}}},
        // ...at grapheme boundaries: the decomposed "e\u0301" (bytes 2..4) is not split, so the
        // first line takes two code points of the three that would fit.
        Wrap_case{"long_word_keeps_clusters",
                  "abe\xCC\x81"
                  "cd",
                  30,
                  0,
                  {{0, 2, {0, 0, 20, 18}}, {2, 6, {0, 23, 30, 18}}, {6, 7, {0, 46, 10, 18}}}},
        // A cluster wider than the line stands alone on its line.
        Wrap_case{"cluster_wider_than_line",
                  "ae\xCC\x81\xCC\x81"
                  "b",
                  20,
                  0,
                  {{0, 1, {0, 0, 10, 18}}, {1, 6, {0, 23, 30, 18}}, {6, 7, {0, 46, 10, 18}}}},
        Wrap_case{
            "zero_width", "ab c", 0, 0, {{0, 1, {0, 0, 10, 18}}, {1, 3, {0, 23, 10, 18}}, {3, 4, {0, 46, 10, 18}}}},
        Wrap_case{"negative_width", "ab", -5, 0, {{0, 1, {0, 0, 10, 18}}, {1, 2, {0, 23, 10, 18}}}},
        // Leading spaces are not trailing: they count.
        Wrap_case{"leading_spaces", "  ab", 30, 0, {{0, 3, {0, 0, 30, 18}}, {3, 4, {0, 23, 10, 18}}}},
        // A paragraph of spaces only is not empty: its spaces count like a word.
        Wrap_case{"single_space", " ", inf, 0, {{0, 1, {0, 0, 10, 18}}}},
        Wrap_case{"spaces_only_wrap", "   ", 20, 0, {{0, 2, {0, 0, 20, 18}}, {2, 3, {0, 23, 10, 18}}}},
        // Two-byte "é" and three-byte "€" are one code point each.
        Wrap_case{"non_ascii", "\xC3\xA9\xE2\x82\xAC x", 20, 0, {{0, 6, {0, 0, 20, 18}}, {6, 7, {0, 23, 10, 18}}}},
        Wrap_case{
            "char_wrap", "abc de", 20, 1, {{0, 2, {0, 0, 20, 18}}, {2, 4, {0, 23, 10, 18}}, {4, 6, {0, 46, 20, 18}}}},
        Wrap_case{"clip_keeps_one_line", "abc def", 20, 2, {{0, 7, {0, 0, 70, 18}}}},
        Wrap_case{"tail_truncation_keeps_one_line", "abc def", 20, 5, {{0, 7, {0, 0, 70, 18}}}},
        Wrap_case{"unknown_code_wraps_words", "abc def", 40, 9, {{0, 4, {0, 0, 30, 18}}, {4, 7, {0, 23, 30, 18}}}},
        Wrap_case{"nan_width_is_one_line", "abc def", std::nan(""), 0, {{0, 7, {0, 0, 70, 18}}}}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(Typesetter, AWordLongerThanTheLineWrapsInsideIt) {
  const std::string word(130, 'w');
  const std::string s = "see " + word + " here";
  Text t = set(s, 300);
  auto ls = t.lines();
  ASSERT_GE(ls.size(), 5u);
  std::int64_t next = 0;
  for (const auto &l : ls) {
    auto [start, end] = l.character_range();
    EXPECT_EQ(start, next);
    next = end;
    EXPECT_LE(l.layout_frame().width, 300);
    for (std::int64_t i = start; i <= end; ++i) EXPECT_LE(l.point(i).x, 300) << i;
  }
  EXPECT_EQ(next, static_cast<std::int64_t>(s.size()));
}

TEST(Typesetter, InvalidBytesCountOneEach) {
  // A lone continuation byte, a truncated 3-byte lead, then "a".
  Text t =
      set("\x80\xE2\x82"
          "a",
          inf);
  EXPECT_EQ(t.layout_frame().width, 40);
  auto line = t.lines().at(0);
  EXPECT_EQ(line.location({15, 0}), (std::pair<std::int64_t, double>{1, 0.5}));
  EXPECT_EQ(line.location({25, 0}).first, 2);
}

TEST(Typesetter, LineSpacingFollowsStyle) {
  Text t = set("ab", 10, 0, Text_style{15, 30});
  auto ls = lines_of(t);
  ASSERT_EQ(ls.size(), 2u);
  EXPECT_EQ(ls[1].frame.y, 18 + 15);
  EXPECT_EQ(t.layout_frame().height, 18 * 2 + 15);
}

// The queries for one line agree with those over every line on long random paragraphs (tabs
// and non-ASCII included), after edits, and with line spacing below zero (lines overlapping).
// The advance and the line's height scale with the font size, to 1/1024 point; a size that is no
// positive number counts as the default.
TEST(Typesetter, TheFontSizeScalesAdvancesAndLines) {
  struct Case {
    Text_style style;
    double advance, line;
  };
  for (const Case c : {Case{{30, 40}, 20, 36}, Case{{7.5, 10}, 5, 9}, Case{{17, 23}, 11.3330078125, 20.400390625},
                       Case{{0, 5}, 10, 18}, Case{{-3, 2}, 10, 18}}) {
    SCOPED_TRACE(c.style.font_size);
    // Wrapped after two words: "ab cd " and "ef".
    const Text t = set("ab cd ef", 5.5 * c.advance, 0, c.style);
    const double spacing = c.style.line_height - c.style.font_size;
    EXPECT_EQ(lines_of(t), (std::vector<Line_info>{{0, 6, {0, 0, 5 * c.advance, c.line}},
                                                   {6, 8, {0, c.line + spacing, 2 * c.advance, c.line}}}));
    EXPECT_EQ(t.line(1)->location({c.advance * 1.5, 0}).first, 7);
    EXPECT_EQ(t.layout_frame().height, 2 * c.line + spacing);
  }
}

TEST(Typesetter, OneLineQueriesAgreeWithEveryLineQueries) {
  std::mt19937 rng(9);
  for (const Text_style style : {Text_style{15, 20}, Text_style{15, 4}}) {
    std::string p = testing::random_paragraph(rng, 20000, true);
    for (int version = 0; version < 3; ++version) {
      testing::expect_one_line_queries_agree(
          set(p, 400, 0, style), rng,
          "line height " + std::to_string(style.line_height) + " version " + std::to_string(version));
      p = testing::randomly_edited(rng, p);
    }
  }
}

TEST(Typesetter, EmptyParagraph) {
  Text t = set("", 100);
  EXPECT_EQ(t.layout_frame(), (Rect{0, 0, 0, 18}));
  auto ls = t.lines();
  ASSERT_EQ(ls.size(), 1u);
  EXPECT_EQ(ls[0].character_range(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  EXPECT_EQ(ls[0].layout_frame(), (Rect{0, 0, 0, 18}));
  for (std::int64_t i : {-3, 0, 1, 50}) EXPECT_EQ(ls[0].point(i), (Point{0, 0}));
  for (Point p : {Point{-5, 0}, Point{0, 0}, Point{33, 7}, Point{1e9, 1e9}})
    EXPECT_EQ(ls[0].location(p), (std::pair<std::int64_t, double>{0, 0.0}));
  headless::Recorder r;
  os::Draw_context(r.context()).text({3, 4}, t, Color{0, 0, 0, 1});
  EXPECT_TRUE(r.ops().empty());
}

TEST(Typesetter, PointsCountCodePointsFromLineStartAndClamp) {
  // "a é b": bytes a=0 ' '=1 é=2..3 ' '=4 b=5; width 30 -> "a é " / "b".
  Text t = set("a \xC3\xA9 b", 30);
  auto ls = t.lines();
  ASSERT_EQ(ls.size(), 2u);
  ASSERT_EQ(ls[0].character_range(), (std::pair<std::int64_t, std::int64_t>{0, 5}));
  struct Case {
    int line;
    std::int64_t index;
    double x;
  };
  for (auto c : {Case{0, 0, 0}, Case{0, 2, 20}, Case{0, 3, 20} /* inside é */, Case{0, 4, 30},
                 Case{0, 5, 40} /* end, hanging space included */, Case{0, 99, 40}, Case{0, -1, 0}, Case{1, 5, 0},
                 Case{1, 6, 10}, Case{1, 2, 0} /* before the line: clamped */}) {
    EXPECT_EQ(ls[static_cast<std::size_t>(c.line)].point(c.index), (Point{c.x, 0})) << c.line << " " << c.index;
  }
}

TEST(Typesetter, TabsGoOnToTheNextFortyPointStop) {
  // "a\tb\tc": a [0, 10), tab [10, 40), b [40, 50), tab [50, 80), c [80, 90).
  Text t = set("a\tb\tc", 1000);
  auto ls = t.lines();
  ASSERT_EQ(ls.size(), 1u);
  EXPECT_EQ(t.layout_frame().width, 90);
  const double xs[] = {0, 10, 40, 50, 80, 90};
  for (std::int64_t i = 0; i <= 5; ++i) EXPECT_EQ(ls[0].point(i).x, xs[i]) << i;
  using L = std::pair<std::int64_t, double>;
  EXPECT_EQ(ls[0].location({25, 0}), (L{1, 0.5}));  // halfway through the tab
  EXPECT_EQ(ls[0].location({45, 0}), (L{2, 0.5}));
  EXPECT_EQ(ls[0].location({95, 0}), (L{4, 1.0}));
  // A tab that starts on a stop goes on to the next one.
  EXPECT_EQ(set("abcd\tx", 1000).lines()[0].point(5).x, 80);
  // Stops count from each line's start, and a tab counts in the width that wrapping checks:
  // "ab\tcd" is 60 wide and fits; " ef" does not.
  auto wrapped = set("ab\tcd ef\tg", 60).lines();
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[0].layout_frame().width, 60);
  EXPECT_EQ(wrapped[1].character_range(), (std::pair<std::int64_t, std::int64_t>{6, 10}));
  EXPECT_EQ(wrapped[1].point(9).x, 40);  // "g" after "ef" and a tab from 20 to the stop at 40
}

TEST(Typesetter, LocationsNeverInsideACharacter) {
  Text t = set("a \xC3\xA9 b", 30);
  auto ls = t.lines();
  using L = std::pair<std::int64_t, double>;
  EXPECT_EQ(ls[0].location({-1, 0}), (L{0, 0.0}));
  EXPECT_EQ(ls[0].location({0, 100}), (L{0, 0.0}));
  EXPECT_EQ(ls[0].location({2.5, 0}), (L{0, 0.25}));
  EXPECT_EQ(ls[0].location({25, 0}), (L{2, 0.5}));  // é starts at byte 2, spans 2..3
  EXPECT_EQ(ls[0].location({39, 0}), (L{4, 0.9}));
  EXPECT_EQ(ls[0].location({40, 0}), (L{4, 1.0}));
  EXPECT_EQ(ls[0].location({500, 0}), (L{4, 1.0}));
  EXPECT_EQ(ls[1].location({-3, 0}), (L{5, 0.0}));
  EXPECT_EQ(ls[1].location({7, 0}), (L{5, 0.7}));
  EXPECT_EQ(ls[1].location({10, 0}), (L{5, 1.0}));
  // Every location of every x lands on a code point start.
  for (double x = -5; x < 60; x += 0.5) {
    auto [i, f] = ls[0].location({x, 0});
    EXPECT_TRUE(i == 0 || i == 1 || i == 2 || i == 4) << x;
    EXPECT_GE(f, 0.0);
    EXPECT_LE(f, 1.0);
  }
}

// Right-to-left and mixed lines, exactly (the rules in headless.h). Hebrew letters are two
// bytes each.
TEST(Typesetter, RightToLeftAndMixedLinesAreShownInBidirectionalOrder) {
  using L = std::pair<std::int64_t, double>;
  struct Span_case {
    std::int64_t start, end;
    std::vector<os::Span> spans;
  };
  struct Case {
    const char *name;
    std::string text;
    double width;
    std::size_t line;
    Rect frame;
    std::vector<std::pair<std::int64_t, double>> points;
    std::vector<Span_case> spans;
    std::vector<std::pair<double, L>> locations;
  };
  const Case cases[] = {
      // Shown right to left, aligned right in 100: ד 50..60, ג 60..70, space 70..80, ב, א 90..100.
      {"Hebrew",
       "\u05D0\u05D1 \u05D2\u05D3",
       100,
       0,
       {50, 0, 50, 18},
       {{0, 100}, {2, 90}, {4, 80}, {5, 70}, {9, 50}, {3, 90} /* inside ב */},
       {{0, 9, {{50, 50}}}, {2, 7, {{60, 30}}}, {4, 4, {}}},
       {{95, {0, 0.5}}, {99, {0, 0.1}}, {52, {7, 0.8}}, {10, {7, 1.0}}, {200, {0, 0.0}}}},
      // a b space [ב א] space c d: the Hebrew pair shown reversed at 30..50.
      {"Hebrew in a left-to-right line",
       "ab \u05D0\u05D1 cd",
       1000,
       0,
       {0, 0, 80, 18},
       {{3, 30} /* after the space */, {5, 40} /* between the letters */, {7, 50} /* before the space */, {10, 80}},
       {{1, 5, {{10, 20}, {40, 10}}}, {3, 7, {{30, 20}}}},
       {{45, {3, 0.5}}, {33, {5, 0.7}}, {65, {8, 0.5}}}},
      // Shown: ד ג space c d space ב א, from 20 (80 wide in 100); the Latin pair runs left to right.
      {"Latin in a right-to-left line",
       "\u05D0\u05D1 cd \u05D2\u05D3",
       100,
       0,
       {20, 0, 80, 18},
       {{0, 100}, {5, 70} /* after the space, before c */, {7, 50} /* after d */, {12, 20}},
       {{4, 8, {{40, 40}}}, {5, 7, {{50, 20}}}, {0, 6, {{50, 10}, {70, 30}}}},
       {{52, {5, 0.2}}, {95, {0, 0.5}}}},
      // Wrapped: "אב " is 20 wide, aligned right in 30 from 10, its hanging space shown left of it.
      {"a wrapped right-to-left line",
       "\u05D0\u05D1 \u05D2\u05D3",
       30,
       0,
       {10, 0, 20, 18},
       {{0, 30}, {4, 10}, {5, 0}},
       {{4, 5, {{0, 10}}}, {0, 5, {{0, 30}}}},
       {{5, {4, 0.5}}, {29, {0, 0.1}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Text t = set(c.text, c.width);
    const os::Line l = t.lines()[c.line];
    EXPECT_EQ(l.layout_frame(), c.frame);
    for (const auto &[i, x] : c.points) EXPECT_EQ(l.point(i).x, x) << "index " << i;
    for (const Span_case &s : c.spans) EXPECT_EQ(l.spans(s.start, s.end), s.spans) << s.start << ".." << s.end;
    for (const auto &[x, expected] : c.locations) EXPECT_EQ(l.location({x, 0}), expected) << "x " << x;
  }
  // The paragraph's frame holds its lines.
  EXPECT_EQ(set("\u05D0\u05D1 \u05D2\u05D3", 30).layout_frame(), (Rect{10, 0, 20, 41}));
  // Without a width, aligned in the widest line: at 0.
  EXPECT_EQ(set("\u05D0\u05D1", inf).layout_frame(), (Rect{0, 0, 20, 18}));
}

// A cluster of several code points is located as one: its first byte and the fraction of the
// whole cluster; a point inside it is at its start.
TEST(Typesetter, ClustersOfSeveralCodePointsAreLocatedAsOne) {
  // a, then e + combining acute (bytes 1..3, 10..30), then b.
  Text t = set("ae\u0301b", 1000);
  const os::Line l = t.lines()[0];
  using L = std::pair<std::int64_t, double>;
  EXPECT_EQ(l.location({14, 0}), (L{1, 0.2}));
  EXPECT_EQ(l.location({26, 0}), (L{1, 0.8}));
  EXPECT_EQ(l.point(2).x, 10);
  EXPECT_EQ(l.point(4).x, 30);
  EXPECT_EQ(l.spans(1, 4), (std::vector<os::Span>{{10, 20}}));
}

TEST(Typesetter, LinesOutliveTheirText) {
  std::vector<os::Line> lines;
  {
    Text t = set("hello world", 50);
    lines = t.lines();
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].character_range(), (std::pair<std::int64_t, std::int64_t>{6, 11}));
}

TEST(Typesetter, DrawTextRecordsOriginStringAndFrame) {
  headless::Recorder r;
  Text t = set("hello world", 50);
  os::Draw_context d(r.context());
  d.rect({1, 2}, {3, 4}, Color{1, 0, 0, 1});
  d.text({30, 40}, t, Color{0.25, 0.5, 0.75, 1});
  d.rect_outline({5, 6}, {7, 8}, Color{0, 0, 1, 0.5}, 2);
  ASSERT_EQ(r.ops().size(), 3u);
  EXPECT_EQ(r.ops()[0], headless::Draw_op(headless::Rect_op{{1, 2}, {3, 4}, {1, 0, 0, 1}}));
  EXPECT_EQ(r.ops()[1],
            headless::Draw_op(headless::Text_op{{30, 40}, "hello world", {0, 0, 50, 41}, {0.25, 0.5, 0.75, 1}}));
  EXPECT_EQ(r.ops()[2], headless::Draw_op(headless::Outline_op{{5, 6}, {7, 8}, {0, 0, 1, 0.5}, 2}));
  EXPECT_EQ(headless::to_sexp(r.ops()[1]).to_string(),
            "(text (origin ((x 30) (y 40))) (text \"hello world\") (frame ((x 0) (y 0) (width 50) (height 41)))"
            " (color ((red 0.25) (green 0.5) (blue 0.75) (alpha 1))))");
}

}  // namespace
}  // namespace penlark
