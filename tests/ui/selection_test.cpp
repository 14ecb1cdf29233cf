#include "ui/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "os/text.h"
#include "std/error.h"

namespace penlark::ui {
namespace {

// Taken before any test runs, so that it is the first id of the process.
const std::int64_t first_selection_id = Selection::Id::create().value;

constexpr Affinity Up = Affinity::Upstream;
constexpr Affinity Down = Affinity::Downstream;

Selection sel(Index anchor, Index extent, Affinity a = Up) {
  return Selection{{anchor, a}, {extent, a}, inset::From_left{0.0}};
}

TEST(Selection_id, StartsAtOneAndCountsUp) {
  EXPECT_EQ(first_selection_id, 1);
  const auto a = Selection::Id::create();
  const auto b = Selection::Id::create();
  EXPECT_EQ(b.value, a.value + 1);
  EXPECT_LT(a, b);
}

TEST(Position, OrderIsIndexThenUpstreamFirst) {
  const Position a{5, Up}, b{5, Down}, c{6, Up};
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(a, c);
  EXPECT_GT(c, b);
  EXPECT_EQ(min(b, a), a);
  EXPECT_EQ(max(b, c), c);
  EXPECT_NE(a, b);
}

TEST(Index, OfParagraphCountsBytesPlusBreak) {
  EXPECT_EQ(index::of_paragraph(""), 1);
  EXPECT_EQ(index::of_paragraph("abc"), 4);
  EXPECT_EQ(index::of_paragraph("\xC3\xA9"), 3);  // é is two bytes
}

TEST(Selection, ToIntersection) {
  Selection caret{{3, Up}, {3, Up}, inset::From_left{0.0}};
  EXPECT_EQ(to_intersection(caret),
            (Intersection{Position{3, Up}, Position{3, Up}, Intersection::Orientation::Extent_first}));
  EXPECT_EQ(to_intersection(sel(7, 2)),
            (Intersection{Position{2, Up}, Position{7, Up}, Intersection::Orientation::Extent_first}));
  EXPECT_EQ(to_intersection(sel(2, 7)),
            (Intersection{Position{2, Up}, Position{7, Up}, Intersection::Orientation::Anchor_first}));
  // Same index, the anchor Upstream: the anchor is strictly lower.
  Selection split{{4, Up}, {4, Down}, inset::From_left{0.0}};
  EXPECT_EQ(to_intersection(split).orientation, Intersection::Orientation::Anchor_first);
}

TEST(Selection, Ranges) {
  Selection s{{9, Down}, {4, Up}, inset::From_left{0.0}};
  EXPECT_EQ(to_range(s), (std::pair<Index, Index>{4, 9}));
  EXPECT_EQ(to_position_range(s), (std::pair<Position, Position>{Position{4, Up}, Position{9, Down}}));
  Selection t{{4, Down}, {4, Up}, inset::From_right{3.0}};
  EXPECT_EQ(to_position_range(t), (std::pair<Position, Position>{Position{4, Up}, Position{4, Down}}));
  Selection mapped = map_indices(t, [](Index i) { return i * 2; });
  EXPECT_EQ(mapped, (Selection{{8, Down}, {8, Up}, inset::From_right{3.0}}));
}

TEST(Intersection, Slice) {
  const Intersection r{Position{3, Up}, Position{12, Down}, Intersection::Orientation::Extent_first};
  // The piece lies wholly inside the selection.
  EXPECT_EQ(Intersection::slice(r, 5, 4),
            (Intersection{std::nullopt, std::nullopt, Intersection::Orientation::Extent_first}));
  // The piece starts after the selection.
  EXPECT_EQ(Intersection::slice(r, 13, 4), std::nullopt);
  // The piece starts where the selection stops.
  EXPECT_EQ(Intersection::slice(r, 12, 4),
            (Intersection{std::nullopt, Position{0, Down}, Intersection::Orientation::Extent_first}));
  // The selection starts inside the piece and runs beyond it.
  EXPECT_EQ(Intersection::slice(r, 0, 5),
            (Intersection{Position{3, Up}, std::nullopt, Intersection::Orientation::Extent_first}));
  // The piece ends just before the selection starts.
  EXPECT_EQ(Intersection::slice(r, 0, 3), std::nullopt);
  // Wholly inside the piece.
  EXPECT_EQ(Intersection::slice(r, 1, 20),
            (Intersection{Position{2, Up}, Position{11, Down}, Intersection::Orientation::Extent_first}));
}

TEST(Selection, MapIndicesForReplace) {
  // Replacing [1, 2) by one character turns anchor 1 / extent 2 into a caret at 2.
  EXPECT_EQ(map_indices_for_replace(sel(1, 2), 1, 2, 1), sel(2, 2));
  struct Case {
    Selection before;
    Index a, b, c;
    Selection after;
  };
  const Case cases[] = {
      {sel(0, 0), 3, 3, 2, sel(0, 0)},   // before the span
      {sel(3, 3), 3, 3, 2, sel(5, 5)},   // caret at the insertion point goes after the new text
      {sel(3, 5), 3, 3, 2, sel(5, 7)},   // selection starting at the insertion point
      {sel(1, 3), 3, 3, 2, sel(1, 3)},   // selection ending at the insertion point stays before it
      {sel(8, 9), 3, 6, 1, sel(6, 7)},   // after the span
      {sel(6, 6), 3, 6, 1, sel(4, 4)},   // at the span's end
      {sel(3, 6), 3, 6, 1, sel(4, 4)},   // exactly the span: a caret after the new text
      {sel(4, 5), 3, 6, 2, sel(5, 3)},   // strictly inside: covers exactly the new text
      {sel(5, 4), 3, 6, 2, sel(3, 5)},   // the same, reversed
      {sel(1, 8), 3, 6, 1, sel(1, 6)},   // enclosing: shrinks by 2
      {sel(8, 1), 3, 6, 5, sel(10, 1)},  // enclosing: grows by 2
  };
  for (const Case &k : cases) {
    EXPECT_EQ(map_indices_for_replace(k.before, k.a, k.b, k.c), k.after)
        << to_sexp(k.before).to_string() << " a=" << k.a << " b=" << k.b << " c=" << k.c;
  }
  // Affinities and inset are kept.
  Selection s{{1, Down}, {2, Up}, inset::From_right{7.5}};
  EXPECT_EQ(map_indices_for_replace(s, 1, 2, 1), (Selection{{2, Down}, {2, Up}, inset::From_right{7.5}}));
}

TEST(Selection, ReplaceMapsEverySelectionAndFlagsInsets) {
  Text_selections t;
  t.selections[{1}] = sel(0, 1);
  t.selections[{2}] = sel(4, 4);
  t.selections[{3}] = sel(2, 2);
  const Text_selections r = replace(1, 3, 3, t);
  EXPECT_TRUE(r.needs_inset_update);
  EXPECT_EQ(r.selections.at({1}), sel(0, 1));
  EXPECT_EQ(r.selections.at({2}), sel(5, 5));
  EXPECT_EQ(r.selections.at({3}), sel(4, 4));
}

// What a selection shows of a text: the bytes it covers, or "x|y" around a caret.
std::string describe(const std::string &text, const Selection &s) {
  auto [lo, hi] = to_range(s);
  if (lo == hi) return text.substr(lo - 1, 1) + "|" + text.substr(lo, 1);
  return text.substr(lo, hi - lo);
}

TEST(Selection, MoveTable) {
  // "ABC" is taken out at [5, 8) and put back at 2.
  const std::string before = "0><12ABC3456";
  const std::string after = "0>ABC<123456";
  struct Row {
    Index anchor, extent;
    const char *covers_before;
    const char *untracked;
    const char *tracked;
  };
  const Row rows[] = {
      {0, 1, "0", "0", "0"},
      {1, 2, ">", ">", ">"},
      {2, 3, "<", "<", "<"},
      {1, 3, "><", ">ABC<", ">ABC<"},
      {2, 2, ">|<", "C|<", "C|<"},
      {3, 3, "<|1", "<|1", "<|1"},
      {1, 6, "><12A", ">ABC<12", ">A"},
      {4, 6, "2A", "2", "2"},
      {7, 9, "C3", "3", "C<123"},
      {6, 7, "B", "B", "B"},
      {10, 10, "4|5", "4|5", "4|5"},
  };
  for (bool track : {false, true}) {
    Text_selections t;
    std::int64_t id = 1;
    for (const Row &r : rows) t.selections[{id++}] = sel(r.anchor, r.extent);
    auto [remaining, splice] = splice_out(5, 8, track, t);
    EXPECT_TRUE(remaining.needs_inset_update);
    EXPECT_EQ(splice.length, 3);
    if (!track) {
      EXPECT_TRUE(splice.overlaps.empty());
    }
    const Text_selections moved = splice_in(splice, 2, remaining);
    ASSERT_EQ(moved.selections.size(), std::size(rows));
    id = 1;
    for (const Row &r : rows) {
      const Selection &s = moved.selections.at({id++});
      EXPECT_EQ(describe(before, sel(r.anchor, r.extent)), r.covers_before);
      EXPECT_EQ(describe(after, s), track ? r.tracked : r.untracked)
          << "(" << r.anchor << ", " << r.extent << ") track_overlaps " << track << " -> " << to_sexp(s).to_string();
    }
  }
}

TEST(Selection, SpliceOutRecordsContainedAndOverlaps) {
  Text_selections t;
  t.selections[{1}] = sel(6, 7);  // inside
  t.selections[{2}] = sel(8, 5);  // exactly the span, reversed: inside
  t.selections[{3}] = sel(1, 6);  // ends inside
  t.selections[{4}] = sel(9, 7);  // starts inside
  auto [remaining, sp] = splice_out(5, 8, true, t);
  EXPECT_EQ(sp.contained.size(), 2u);
  EXPECT_EQ(sp.contained.at({1}), sel(1, 2));
  EXPECT_EQ(sp.contained.at({2}), sel(3, 0));
  EXPECT_EQ(sp.overlaps.at({3}), (std::pair<Index, Splice::End>{1, Splice::End::Start}));
  EXPECT_EQ(sp.overlaps.at({4}), (std::pair<Index, Splice::End>{2, Splice::End::Stop}));
  EXPECT_EQ(remaining.selections.size(), 2u);
  EXPECT_EQ(remaining.selections.at({3}), sel(1, 5));
  EXPECT_EQ(remaining.selections.at({4}), sel(6, 5));
}

TEST(Selection, SplicingTextBackWhereItWasRestoresEverySelection) {
  // Every pair of ends around the span [5, 8), both directions: taking the text out and putting
  // it back at the same place is no change at all.
  for (std::int64_t a = 3; a <= 10; ++a) {
    for (std::int64_t e = 3; e <= 10; ++e) {
      Text_selections t;
      t.selections[{1}] = sel(a, e);
      auto [remaining, sp] = splice_out(5, 8, true, t);
      const Text_selections back = splice_in(sp, 5, remaining);
      EXPECT_EQ(back.selections.at({1}), sel(a, e)) << "(" << a << ", " << e << ")";
    }
  }
}

TEST(Selection, ZeroLengthMove) {
  Text_selections t;
  t.selections[{1}] = sel(5, 6);
  auto [remaining, sp] = splice_out(6, 6, true, t);
  const Text_selections moved = splice_in(sp, 5, remaining);
  EXPECT_EQ(moved.selections.at({1}), sel(5, 5));
}

TEST(Selection, SpliceInKeepsTheFlagAndRejectsDuplicateIds) {
  Text_selections t;
  t.selections[{1}] = sel(0, 0);
  t.needs_inset_update = false;
  Splice sp;
  sp.length = 2;
  sp.contained[{2}] = sel(0, 1);
  const Text_selections r = splice_in(sp, 3, t);
  EXPECT_FALSE(r.needs_inset_update);
  EXPECT_EQ(r.selections.at({2}), sel(3, 4));

  sp.contained[{1}] = sel(0, 0);
  try {
    splice_in(sp, 3, t);
    FAIL() << "expected an error";
  } catch (const Error &e) {
    EXPECT_STREQ(e.what(), "(\"duplicate selection id\" (key 1))");
  }
}

TEST(Shared_selection_map, ACopyChangedLeavesTheOthersAsTheyWere) {
  Shared_selection_map a{{Selection::Id{1}, sel(0, 1)}, {Selection::Id{2}, sel(3, 3)}};
  Shared_selection_map b = a;
  Shared_selection_map c = b;
  b[Selection::Id{1}] = sel(5, 5);
  c.at(Selection::Id{2}) = sel(4, 4);
  EXPECT_EQ(a.get(), (Selection_map{{Selection::Id{1}, sel(0, 1)}, {Selection::Id{2}, sel(3, 3)}}));
  EXPECT_EQ(b.get(), (Selection_map{{Selection::Id{1}, sel(5, 5)}, {Selection::Id{2}, sel(3, 3)}}));
  EXPECT_EQ(c.get(), (Selection_map{{Selection::Id{1}, sel(0, 1)}, {Selection::Id{2}, sel(4, 4)}}));
  // Equal by contents, whether shared or not; an empty one equals an emptied one.
  EXPECT_EQ(a, Shared_selection_map(a.get()));
  EXPECT_FALSE(a == b);
  Shared_selection_map d = a;
  d.edit().clear();
  EXPECT_EQ(d, Shared_selection_map{});
  EXPECT_EQ(a.size(), 2u);

  // Assigned over, moved from and the last holder: each keeps what it should.
  Shared_selection_map e = c;
  e = a;
  EXPECT_EQ(e, a);
  EXPECT_EQ(c.get(), (Selection_map{{Selection::Id{1}, sel(0, 1)}, {Selection::Id{2}, sel(4, 4)}}));
  Shared_selection_map f = std::move(e);
  EXPECT_EQ(f, a);
  EXPECT_TRUE(e.empty());  // NOLINT(bugprone-use-after-move): moved from is empty
  e = f;
  f = Shared_selection_map{};
  e[Selection::Id{3}] = sel(7, 7);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(e.size(), 3u);
  const Selection_map *held = &c.get();
  c[Selection::Id{1}] = sel(6, 6);  // c alone holds its map: changed in place
  EXPECT_EQ(&c.get(), held);
}

TEST(Selection, TextualForms) {
  Selection s{{2, Up}, {5, Down}, inset::From_left{1.5}};
  EXPECT_EQ(
      to_sexp(s).to_string(),
      "((anchor ((index 2) (affinity Upstream))) (extent ((index 5) (affinity Downstream))) (inset (From_left 1.5)))");
  Text_selections t;
  t.selections[{3}] = Selection{{0, Up}, {0, Up}, inset::From_right{0.0}};
  EXPECT_EQ(to_sexp(t).to_string(),
            "((selections ((3 ((anchor ((index 0) (affinity Upstream))) (extent ((index 0) (affinity Upstream))) "
            "(inset (From_right 0)))))) (needs_inset_update false))");
  Intersection i{std::nullopt, Position{4, Up}, Intersection::Orientation::Anchor_first};
  EXPECT_EQ(to_sexp(i).to_string(), "((start ()) (stop (((index 4) (affinity Upstream)))) (orientation Anchor_first))");
}

// ---- Point to position, on the fixed-metric typesetter (10 points per code point) ----------

std::vector<os::Line> typeset(const std::string &text, double width) {
  return os::Text::create(Text_style::default_(), Size{width, 1000}, 0, text).lines();
}

TEST(Of_line_point, NearerSideOfTheGlyph) {
  const std::string text = "abc";
  auto lines = typeset(text, 1000);
  ASSERT_EQ(lines.size(), 1u);
  struct Case {
    double x;
    Position expected;
  };
  const Case cases[] = {
      {-5, {100, Down}},                    // before the line
      {4.9, {100, Down}},                   // left half of a
      {5, {101, Down}},                     // exactly half goes right
      {14, {101, Down}},  {25, {103, Up}},  // right half of the last glyph: the line's end
      {500, {103, Up}},                     // beyond the line
  };
  for (const Case &c : cases) EXPECT_EQ(of_line_point(lines[0], Point{c.x, 5}, 100, text), c.expected) << "x=" << c.x;
}

TEST(Of_line_point, MultiByteCharacterStepsOverTheWholeCharacter) {
  const std::string text = "h\xC3\xA9llo";  // é occupies bytes 1 and 2
  auto lines = typeset(text, 1000);
  EXPECT_EQ(of_line_point(lines[0], Point{14, 0}, 0, text), (Position{1, Down}));
  // Right half of é: after the whole character (byte 3), never inside it.
  EXPECT_EQ(of_line_point(lines[0], Point{16, 0}, 0, text), (Position{3, Down}));
  EXPECT_EQ(of_line_point(lines[0], Point{26, 0}, 0, text), (Position{4, Down}));
  EXPECT_EQ(of_line_point(lines[0], Point{49, 0}, 0, text), (Position{6, Up}));
}

TEST(Of_line_point, WrappedLinesAndEmptyParagraph) {
  const std::string text = "ab cd";
  auto lines = typeset(text, 30);  // "ab " and "cd"
  ASSERT_EQ(lines.size(), 2u);
  // On the hanging space at the end of the first line: the end of that line, Upstream.
  EXPECT_EQ(of_line_point(lines[0], Point{25, 0}, 10, text), (Position{13, Up}));
  // The line's frame ends before the space: its right edge, where a point past the line is
  // clamped to, and anything right of it is after the space too.
  ASSERT_DOUBLE_EQ(lines[0].layout_frame().width, 20);
  EXPECT_EQ(of_line_point(lines[0], Point{20, 0}, 10, text), (Position{13, Up}));
  EXPECT_EQ(of_line_point(lines[0], Point{24, 0}, 10, text), (Position{13, Up}));
  EXPECT_EQ(of_line_point(lines[0], Point{19, 0}, 10, text), (Position{12, Down}));
  // The start of the second line is the same index, Downstream.
  EXPECT_EQ(of_line_point(lines[1], Point{0, 0}, 10, text), (Position{13, Down}));
  EXPECT_EQ(of_line_point(lines[1], Point{19, 0}, 10, text), (Position{15, Up}));

  auto empty = typeset("", 100);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(of_line_point(empty[0], Point{40, 0}, 7, ""), (Position{7, Up}));
}

TEST(Of_line_point, ARightToLeftLineEndsAtItsLeftEdge) {
  // "אב גד" in 30: "אב " (bytes 0..5) aligned right at 10..30, its hanging space shown at 0..10;
  // "גד" at 10..30.
  const std::string text = "\u05D0\u05D1 \u05D2\u05D3";
  auto lines = typeset(text, 30);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].layout_frame(), (Rect{10, 0, 20, 18}));
  struct Case {
    int line;
    double x;
    Position expected;
  };
  const Case cases[] = {
      {0, 29, {0, Down}},  {0, 24, {2, Down}},  // the right and left part of א
      {0, 10, {5, Up}},    {0, 4, {5, Up}},     // at the frame's left edge and on the hanging space
      {0, 11, {4, Down}},                       // the left part of ב: before the space
      {1, 10, {9, Up}},    {1, 29, {5, Down}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(of_line_point(lines[static_cast<std::size_t>(c.line)], Point{c.x, 0}, 0, text), c.expected)
        << "line " << c.line << " x " << c.x;
}

}  // namespace
}  // namespace penlark::ui
