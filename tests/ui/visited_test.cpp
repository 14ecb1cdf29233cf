// The position queries: points to positions, insets, visual lines and what of the selections a
// paragraph shows.
#include <gtest/gtest.h>

#include "tests/ui/tree_util.h"
#include "ui/view_for_layout.h"

namespace penlark::ui {
namespace {

using namespace testing;

// Fifty-nine bytes: six nine-letter words and five spaces. At ten a glyph, five words and the
// spaces between them fill 490 and the next space hangs, so index 50 is both the end of the first
// line and the start of the second; the affinity tells the two apart.
const std::string six_words = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";

// "hello world" at (30, 30) 110 x 18, "" at (30, 60), the wrapped paragraph at (30, 90): lines
// (0, 50) at y 90 and (50, 59) at y 113. Positions: 0..11, 12, 13..72.
class Positions : public ::testing::Test {
 protected:
  Root r = laid_out(editor_template({"hello world", "", six_words}), {600, 400});
  Visited_view field() const { return Visited::of_root(r); }
};

struct Point_case {
  const char *name;
  Point point;
  Position expected;
};

// Glyphs are 10 wide, so x 72 lies in the left half of the glyph at 70..80 and gives 4, while 75
// and 77 give 5. The first paragraph ends at y 48 and the empty one starts at 60: 52 is nearer the
// first, 54 is the tie, and 58 goes to the second.
TEST_F(Positions, PointToPosition) {
  const Point_case cases[] = {
      {"above the first paragraph", {100, 10}, {0, Affinity::Upstream}},
      {"below the last paragraph", {100, 300}, {72, Affinity::Downstream}},
      {"left part of a glyph", {30 + 42, 35}, {4, Affinity::Downstream}},
      {"right part of a glyph", {30 + 47, 35}, {5, Affinity::Downstream}},
      {"half way goes right", {30 + 45, 35}, {5, Affinity::Downstream}},
      {"past the line end", {30 + 200, 35}, {11, Affinity::Upstream}},
      {"left of the paragraph", {5, 35}, {0, Affinity::Downstream}},
      {"gap, nearer the first", {31, 52}, {0, Affinity::Downstream}},
      {"gap tie goes to the first", {30 + 200, 54}, {11, Affinity::Upstream}},
      {"above a later (empty) paragraph", {100, 58}, {12, Affinity::Upstream}},
      // The point is first clamped into the paragraph (490 wide), the line's right edge: after
      // the hanging space, at the end of the first line.
      {"past the end of a wrapped line", {30 + 530, 95}, {13 + 50, Affinity::Upstream}},
      {"start of the next line", {30 + 2, 118}, {13 + 50, Affinity::Downstream}},
      {"between the lines, nearer the second", {30 + 32, 112}, {13 + 53, Affinity::Downstream}},
  };
  for (const Point_case &c : cases) EXPECT_EQ(Visited::position(field(), c.point), c.expected) << c.name;
}

// An empty view or a childless stack gives no position, an overlay raises an error, and a button
// passes the query on to its child.
TEST(Position, OtherKindsBelowTheField) {
  Root empty = laid_out(Text_field::create({}, nullptr, make_view(Default::empty())), {600, 400});
  EXPECT_EQ(Visited::position(Visited::of_root(empty), {1, 1}), std::nullopt);
  Root no_children = laid_out(Text_field::create({}, nullptr, Stack::create({})), {600, 400});
  EXPECT_EQ(Visited::position(Visited::of_root(no_children), {1, 1}), std::nullopt);
  Root overlay = laid_out(Text_field::create({}, nullptr, make_view(Default::overlay())), {600, 400});
  EXPECT_EQ(error_of([&] { Visited::position(Visited::of_root(overlay), {1, 1}); }), "\"TODO: unimplemented\"");

  // A horizontal stack picks the child nearest along x: "ab" spans 0..20, "cd" 30..50.
  Stack::Create_args args;
  args.orientation = Orientation::Horizontal;
  args.spacing = Stack_length::dp(10);
  View row = Stack::create(
      {{Text::create("ab"), Stack_override::default_()}, {Text::create("cd"), Stack_override::default_()}}, args);
  With::Button_args button;
  button.child = row;
  Root h = laid_out(Text_field::create({}, nullptr, make_view(With::button(Default::button(), std::move(button)))),
                    {600, 400});
  // The gap runs from 20 to 30. At x 27 "cd" is 3 away and "ab" 7, so the answer is the start of
  // "cd", index 3; at 24 "ab" is the nearer and its end, 2, comes back.
  EXPECT_EQ(Visited::position(Visited::of_root(h), {27, 5}), (Position{3, Affinity::Downstream}));
  EXPECT_EQ(Visited::position(Visited::of_root(h), {24, 5}), (Position{2, Affinity::Upstream}));
}

// Index 63 upstream is 500 into its line, past the hanging space, although a point there is
// clamped to 490; downstream it is at the left edge of the next line. Index 68 is five glyphs into
// that second line.
TEST_F(Positions, InsetIsTheCaretDistanceFromTheFieldsLeftEdge) {
  const std::pair<Position, double> cases[] = {
      {{5, Affinity::Downstream}, 30 + 50},       {{13 + 50, Affinity::Upstream}, 30 + 500},
      {{13 + 50, Affinity::Downstream}, 30},      {{12, Affinity::Upstream}, 30},
      {{13 + 55, Affinity::Downstream}, 30 + 50},
  };
  for (const auto &[p, x] : cases) EXPECT_EQ(Visited::inset(field(), p), (Inset{inset::From_left{x}})) << p.index;
}

TEST_F(Positions, TextLineIndex) {
  // The positions passed in are the field's; the paragraph's first one, 13, is taken off before
  // its lines are searched.
  const Visited_view p = visited_paragraph(r, 2);
  EXPECT_EQ(Visited::text_line_index(p, {13, Affinity::Upstream}), 0);
  EXPECT_EQ(Visited::text_line_index(p, {13 + 50, Affinity::Upstream}), 0);
  EXPECT_EQ(Visited::text_line_index(p, {13 + 50, Affinity::Downstream}), 1);
  EXPECT_EQ(Visited::text_line_index(p, {13 + 59, Affinity::Downstream}), 1);
  // Field index 74 is 61 into a paragraph of 59 bytes, and the message reports the index within
  // the paragraph.
  EXPECT_EQ(error_of([&] {
              Visited::text_line_index(p, {13 + 61, Affinity::Downstream});
            }),
            "(\"get_line_index called with invalid position\" (index 61) (affinity Downstream) (lines (_ _)))");
}

// The literal is split before the b because a hexadecimal escape takes in every hex digit that
// follows it, and b is one.
TEST(Position, NeverInsideAUtf8Character) {
  // "a\u00e9b": a at byte 0, the two-byte e-acute at 1..2, b at 3; the paragraph sits at (30, 30).
  Root r = laid_out(editor_template({"a\xc3\xa9"
                                     "b"}),
                    {600, 400});
  const Visited_view f = Visited::of_root(r);
  // Both bytes share one glyph, 10 to 20 from the paragraph's left: its right half gives 3, past
  // both bytes, and its left half 1.
  EXPECT_EQ(Visited::position(f, {30 + 17, 35}), (Position{3, Affinity::Downstream}));
  EXPECT_EQ(Visited::position(f, {30 + 12, 35}), (Position{1, Affinity::Downstream}));
  // The inset follows glyphs, not bytes: two glyphs stand before index 3, hence 20.
  EXPECT_EQ(Visited::inset(f, {3, Affinity::Downstream}), (Inset{inset::From_left{30 + 20}}));
}

TEST_F(Positions, MissingLayoutDataIsTheMissingOptionError) {
  // This root is created but not laid out, so the queries find no layout to read.
  Root unlaid = For_tree::create_root(editor_template({"ab", "c"}));
  EXPECT_EQ(error_of([&] {
              Visited::text_line_index(visited_paragraph(unlaid, 0), {0, Affinity::Upstream});
            }),
            "\"Option.value_exn None\"");
  EXPECT_EQ(error_of([&] { Visited::position(Visited::of_root(unlaid), {40, 35}); }), "\"Option.value_exn None\"");
}

TEST_F(Positions, SelectionIntersectionsPutTheDraggedSelectionFirst) {
  // The second selection runs backwards, from 15 in the third paragraph to 2 in the first, so it
  // touches all three paragraphs.
  Root with = laid_out(editor_template({"hello world", "", six_words}, {range(1, 5), range(15, 2)}), {600, 400});
  const Id field_id = id(with.view);
  // Gives the root as it is during a drag in the given field whose caret is at 16, byte 3 of the
  // third paragraph.
  auto dragging = [&](Id field) {
    return For_tree::update_root_context(with, [&](Root_context c) {
      c.mouse_action = mouse_action::Text_selection{field, caret(13 + 3)};
      return c;
    });
  };
  using O = Intersection::Orientation;
  // Bounds are counted from the start of their paragraph, and nullopt stands for a selection that
  // runs on past that side.
  const Position d3{3, Affinity::Downstream};
  const Position d2{2, Affinity::Downstream};
  const Position d1{1, Affinity::Downstream};
  const Position d5{5, Affinity::Downstream};

  EXPECT_EQ(Visited::selection_intersections(visited_paragraph(with, 0)),
            (std::vector<Intersection>{{d1, d5, O::Anchor_first}, {d2, std::nullopt, O::Extent_first}}));
  EXPECT_EQ(Visited::selection_intersections(visited_paragraph(with, 1)),
            (std::vector<Intersection>{{std::nullopt, std::nullopt, O::Extent_first}}));
  EXPECT_EQ(Visited::selection_intersections(visited_paragraph(dragging(field_id), 2)),
            (std::vector<Intersection>{{d3, d3, O::Extent_first}, {std::nullopt, d2, O::Extent_first}}));
  // A drag in another text field is not shown here.
  EXPECT_EQ(Visited::selection_intersections(visited_paragraph(dragging(Id{field_id.value + 1000}), 2)),
            (std::vector<Intersection>{{std::nullopt, d2, O::Extent_first}}));
}

// A field of many selections (past the number from which each paragraph finds its own through an
// index of them) gives every paragraph what trying each selection in id order gives: carets,
// both directions, spans over several paragraphs, one over all, selections that coincide.
TEST_F(Positions, ManySelectionsGiveEachParagraphTheSameIntersectionsAsTryingEach) {
  const std::vector<std::string> paragraphs = {"hello world", "", "abc", six_words, "x", "", "tail end"};
  Index positions = 0;
  for (const auto &p : paragraphs) positions += index::of_paragraph(p);
  // Works out the expected list directly, cutting every selection in the map to the paragraph's
  // range and keeping what is left, then compares it with the query's answer.
  auto check = [&](const std::vector<Selection> &selections) {
    const Root laid = laid_out(editor_template(paragraphs, selections), {600, 400});
    const Selection_map &map = field_of(laid).selections;
    Index start = 0;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      const Index length = index::of_paragraph(paragraphs[i]);
      std::vector<Intersection> expected;
      for (const auto &[sid, s] : map)
        if (auto cut = Intersection::slice(to_intersection(s), start, length)) expected.push_back(*cut);
      EXPECT_EQ(Visited::selection_intersections(visited_paragraph(laid, i)), expected) << "paragraph " << i;
      start += length;
    }
  };
  std::vector<Selection> many;
  // The strides scatter the ends over the 89 positions and k % 3 picks the kind: k = 0 is a caret
  // at 0, k = 1 gives range(37, 16) and k = 2 gives range(27, 74).
  for (Index k = 0; k < 100; ++k) {
    const Index a = (k * 37) % positions;
    const Index b = (k * 11 + 5) % positions;
    many.push_back(k % 3 == 0 ? caret(a) : k % 3 == 1 ? range(a, b) : range(b, a));
  }
  many.push_back(range(0, positions - 1));
  many.push_back(many[7]);
  check(many);
  // Another set of selections right after: nothing of the first set's index is reused.
  for (Selection &s : many) s = caret((s.anchor.index + 3) % positions);
  check(many);
}

TEST_F(Positions, UpdateInsetIfNeeded) {
  Root with = laid_out(
      editor_template({"hello world", "", six_words}, {caret(5), caret(13 + 50, Affinity::Upstream), caret(13 + 50)}),
      {600, 400});
  Visited_view v = Visited::of_root(with);
  // Flag clear: the very same field back.
  EXPECT_EQ(For_layout::update_inset_if_needed(v).view, v.view);

  // The flag is the one argument set here; the insets expected below come from the layout the
  // field already has.
  With::Text_field_args args;
  args.needs_inset_update = true;
  v.view = make_view(With::text_field(text_field_val_exn(v.view), std::move(args)));
  const Visited_view updated = For_layout::update_inset_if_needed(v);
  const Text_field_record &out = text_field_val_exn(updated.view);
  EXPECT_FALSE(out.needs_inset_update);
  std::vector<Inset> insets;
  for (const auto &[sid, s] : out.selections) insets.push_back(s.inset);
  EXPECT_EQ(insets, (std::vector<Inset>{inset::From_left{80}, inset::From_left{530}, inset::From_left{30}}));
  // Renewing the inset must not move the caret.
  EXPECT_EQ(out.selections.begin()->second.extent, (Position{5, Affinity::Downstream}));
}

}  // namespace
}  // namespace penlark::ui
