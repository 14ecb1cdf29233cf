// Paragraph edits, splices, stack replacement, text field lookups and the position queries.
#include <gtest/gtest.h>

#include <algorithm>

#include "std/error.h"
#include "tests/ui/tree_util.h"
#include "ui/view_for_layout.h"

namespace penlark::ui {
namespace {

using namespace testing;

// Exercises editing and querying of text in a tree of views: a field holding a stack of
// paragraphs, built from editor_template and usually typeset by laid_out. Edits run inside
// apply_root on a Visited_view, whose context carries the selections and in-flight splices; the
// tests then read text, selections and ids back from the resulting Root. Queries work on a typeset
// root and translate between points, positions, insets and lines. A paragraph takes one position
// more than its bytes, so positions in later paragraphs are written as the paragraph's start plus
// an offset. The string below has 59 bytes, hence 60 positions, and wraps after byte 50 at the 600
// wide layout.
const std::string six_words = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";

// Runs f on paragraph i of a live editor tree under apply_root.
Root on_paragraph(const Root &r, std::size_t i, const Visit_fn &f) {
  // The id is read from r before the operation starts, because inside apply_root the paragraph is
  // found again by id rather than by its place in the stack.
  const Id target = id(paragraph(r, i));
  return apply_root([&](Visited_view v) { return value_exn(update_descendant(v, target, f)); }, r);
}

// Copies the selections out in map order, which is id order. Since ids follow the order of the
// list a field is created with, element i is the i-th caret a test passed in.
std::vector<Selection> selections_of(const Root &r) {
  std::vector<Selection> out;
  for (const auto &[sid, s] : field_of(r).selections) out.push_back(s);
  return out;
}

// Turns a thrown Error into its text so that tests can compare messages. When nothing is thrown
// the result is "(no error)", which fails the exact comparisons as well as the substring searches.
// Exceptions of other types pass through to the test framework.
std::string error_of(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &e) {
    return e.what();
  }
  return "(no error)";
}

// ---- Paragraphs --------------------------------------------------------------------------------

TEST(Text, CreateDefaultsToNominalSize12) {
  // Three bytes give 4 text positions, since the place after the last byte counts too.
  const View text = Text::create("abc");
  const Text_record &t = text_val_exn(text);
  EXPECT_EQ(t.nominal_size, 12);
  EXPECT_EQ(t.metrics, (Metrics{4, 0}));
  EXPECT_EQ(text_val_exn(Text::create("", 7)).nominal_size, 7);
}

// The span [1, 3) "el" gives way to two new bytes, so a caret behind it moves by 2 - 2 and stays
// at 4. The edit also raises needs_inset_update, because the stored insets may no longer match the
// text.
TEST(Text, ReplaceMovesTheSelections) {
  Root r = For_tree::create_root(editor_template({"hello"}, {caret(4)}));
  r = on_paragraph(r, 0, [](Visited_view p) {
    EXPECT_EQ(Text::prefix(p), Metrics::zero());
    return Text::replace(p, 1, 3, "EY");
  });
  EXPECT_EQ(text_val_exn(paragraph(r, 0)).text, "hEYlo");
  EXPECT_EQ(selections_of(r)[0].extent.index, 4);
  EXPECT_TRUE(field_of(r).needs_inset_update);
}

TEST(Text, ReplaceInALaterParagraphCountsItsPrefix) {
  // "ab" holds 0..2, "hello" 3..8; carets at 3 + 2 (inside the span) and 3 + 4.
  Root r = laid_out(editor_template({"ab", "hello"}, {caret(5), caret(7), caret(1)}), {600, 400});
  // Taken before the edit so that the last check can show the edit left the same layout data in
  // place.
  const auto layout_before = text_val_exn(paragraph(r, 1)).layout_data;
  r = on_paragraph(r, 1, [](Visited_view p) {
    // The prefix is what precedes this paragraph in the field: "ab" takes 3 positions. Selections
    // are kept in field positions while replace takes offsets within the paragraph, so this prefix
    // links the two.
    EXPECT_EQ(Text::prefix(p).text_positions, 3);
    return Text::replace(p, 1, 3, "EYE");
  });
  EXPECT_EQ(text_val_exn(paragraph(r, 1)).text, "hEYElo");
  auto s = selections_of(r);
  EXPECT_EQ(s[0].extent.index, 3 + 1 + 3);  // after the new text
  // A caret behind the span shifts by inserted minus removed: 7 + 3 - 2 = 8. The caret at 1 lies
  // in the earlier paragraph and does not move.
  EXPECT_EQ(s[1].extent.index, 8);
  EXPECT_EQ(s[2].extent.index, 1);
  // The typeset paragraph stays until the next layout.
  EXPECT_EQ(text_val_exn(paragraph(r, 1)).layout_data, layout_before);
}

// Edits of a typeset paragraph record what its text still shares at its ends with the text
// it was typeset from, each step narrowing what the earlier ones left; the next layout keeps
// the typeset paragraph when they show the texts equal, else typesets it and forgets them. A
// paragraph never typeset, or a text set another way, has none.
TEST(Text, ReplaceRecordsWhatTheTextSharesWithTheTypesetOne) {
  // Each row edits the result of the row before it. The prefix becomes the smaller of its old
  // value and start, the suffix the smaller of its old value and the bytes after stop. Row two
  // gives 5 and 13 - 7 = 6, which together cover all 11 bytes of "hello world" and so prove
  // equality. Row three drops the prefix to 0 and keeps the suffix at 6; row four leaves no bytes
  // after stop, so the suffix falls to 0.
  struct Step {
    Index start, stop;
    const char *inserted, *text;
    std::size_t prefix, suffix;
  } steps[] = {
      {5, 5, "XY", "helloXY world", 5, 6},  // an insertion
      {5, 7, "", "hello world", 5, 6},      // taken back: equal again, and known to be
      {0, 1, "J", "Jello world", 0, 6},     // at the start
      {10, 11, "", "Jello worl", 0, 0},     // at the end
  };
  Root r = laid_out(editor_template({"hello world"}, {caret(0)}), {600, 400});
  for (const Step &step : steps) {
    r = on_paragraph(r, 0, [&](Visited_view p) { return Text::replace(p, step.start, step.stop, step.inserted); });
    const Text_record &t = text_val_exn(paragraph(r, 0));
    ASSERT_EQ(t.text, step.text);
    // The record is read against both strings it relates, the typeset source and the current text.
    // It comes back null when it does not belong to them.
    const Edits_since_typeset *e = edits_between(t.edits, t.layout_source->text, t.text);
    ASSERT_NE(e, nullptr) << step.text;
    EXPECT_EQ(e->prefix, step.prefix) << step.text;
    EXPECT_EQ(e->suffix, step.suffix) << step.text;
    With::Text_args other;
    other.text = std::string(step.text);  // equal bytes, but not these
    EXPECT_EQ(edits_between(With::text(t, other).edits, t.layout_source->text, step.text), nullptr);
    // The layout runs on a temporary result and r itself stays as edited. Assigning it to r would
    // reset the record, and the next row could not narrow what this one left.
    const bool kept = text_val_exn(paragraph(Layout::apply_root(r), 0)).layout_data == t.layout_data;
    EXPECT_EQ(kept, std::string(step.text) == "hello world") << step.text;
  }
  // The text is now "Jello worl", which differs from the typeset one, so this layout typesets the
  // paragraph anew and clears the record.
  r = Layout::apply_root(r);
  EXPECT_EQ(text_val_exn(paragraph(r, 0)).edits, nullptr);

  // Without a layout there is no source text to compare with, so an edit starts no record.
  Root never = For_tree::create_root(editor_template({"hello"}, {caret(0)}));
  never = on_paragraph(never, 0, [](Visited_view p) { return Text::replace(p, 0, 0, "x"); });
  EXPECT_EQ(text_val_exn(paragraph(never, 0)).edits, nullptr);
}

// The range 4 to 9 starts inside the five bytes but ends beyond them, and it is rejected rather
// than cut to fit. The whole message is compared, so its wording and the order of its fields are
// part of what is checked.
TEST(Text, ReplaceOutsideTheParagraphRaises) {
  Root r = For_tree::create_root(editor_template({"hello"}));
  EXPECT_EQ(error_of([&] { on_paragraph(r, 0, [](Visited_view p) { return Text::replace(p, 4, 9, "x"); }); }),
            "(\"Text.replace: range outside the paragraph\" (start 4) (stop 9) (length 5))");
}

TEST(Text, SpliceOutThenIn) {
  // A caret inside the moved span travels with it.
  Root r = For_tree::create_root(editor_template({"abcdef", "xy"}, {caret(3)}));
  const Id first = id(paragraph(r, 0));
  const Id second = id(paragraph(r, 1));
  // Set inside the operation and kept beyond it, both for the checks on its contents and for the
  // second attempt to insert it.
  std::optional<Text_splice> taken;
  r = apply_root(
      [&](Visited_view v) {
        // The result must be assigned back to v: its context holds the id of the in-flight splice,
        // and splice_in on the second paragraph looks for that id. Both halves share one
        // apply_root because a root operation may not end with a splice still in flight.
        v = value_exn(update_descendant(v, first, [&](Visited_view p) {
          auto [out, splice] = Text::splice_out(p, 2, 4, true);
          EXPECT_EQ(out.ctx.inflight_splices, Id_set{splice.id});
          taken = splice;
          return out;
        }));
        return value_exn(update_descendant(v, second, [&](Visited_view p) {
          // Inserting at offset 1 lands between x and y and takes the id out of the in-flight set.
          // The carried caret was one position into "cd", so it ends at offset 1 + 1 = 2 of
          // "xcdy".
          Visited_view out = Text::splice_in(p, *taken, 1);
          EXPECT_TRUE(out.ctx.inflight_splices.empty());
          return out;
        }));
      },
      r);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->text, "cd");
  EXPECT_EQ(taken->from_view, first);
  EXPECT_EQ(taken->splice.length, 2);
  EXPECT_EQ(taken->splice.contained.size(), 1u);
  EXPECT_EQ(text_val_exn(paragraph(r, 0)).text, "abef");
  EXPECT_EQ(text_val_exn(paragraph(r, 1)).text, "xcdy");
  // "abef" holds 0..4; the caret was between c and d, now in "xcdy" after "xc".
  EXPECT_EQ(selections_of(r)[0].extent.index, 5 + 2);

  // The same splice cannot go in twice (even though the caret it carries is back in the field).
  const std::string err =
      error_of([&] { on_paragraph(r, 1, [&](Visited_view p) { return Text::splice_in(p, *taken, 0); }); });
  // The first insertion used up the id, so a later operation that presents the same splice finds
  // nothing in flight under it.
  EXPECT_EQ(err, "(\"Splice not in flight\" (source.id " + std::to_string(taken->id.value) + "))");
}

// The callback returns just the view and drops the splice, so its id is still in the context when
// the root operation finishes, and apply_root raises.
TEST(Text, SpliceNeverPutBackFailsTheRootOperation) {
  Root r = For_tree::create_root(editor_template({"abcdef"}));
  EXPECT_NE(error_of([&] {
              on_paragraph(r, 0, [](Visited_view p) { return Text::splice_out(p, 0, 1, true).first; });
            }).find("splices were not empty"),
            std::string::npos);
}

// With no enclosing text field the context has no selections to carry, so the selection part of
// the splice is empty. The bytes still travel: "ab" leaves "c" and goes back in after it, giving
// "cab".
TEST(Text, SpliceOutsideATextFieldHasAnEmptySplice) {
  Root r = For_tree::create_root(Stack::create({{Text::create("abc"), Stack_override::default_()}}));
  const Id p = id(stack_val_exn(r.view).children[0].view);
  r = apply_root(
      [&](Visited_view v) {
        return value_exn(update_descendant(v, p, [](Visited_view t) {
          auto [out, splice] = Text::splice_out(t, 0, 2, true);
          EXPECT_EQ(splice.splice, Splice::empty());
          EXPECT_FALSE(out.ctx.text_selections.has_value());
          return Text::splice_in(out, splice, 1);
        }));
      },
      r);
  EXPECT_EQ(text_val_exn(stack_val_exn(r.view).children[0].view).text, "cab");
}

// ---- Stacks ------------------------------------------------------------------------------------

TEST(Stack, ReplaceInsertsWithFreshIdentifiers) {
  Root r = For_tree::create_root(editor_template({"ab", "c"}, {caret(1), caret(3), caret(4)}));
  // In this template the field's child is a scroll view and the paragraphs' stack sits below that,
  // so the stack's id is reached through the scroll.
  const Id stack_id = id(scroll_of_root(r).child);
  const Id before_max = id(paragraph(r, 1));
  const std::size_t entries = r.ctx.parent_map.size();
  r = apply_root(
      [&](Visited_view v) {
        return value_exn(update_descendant(v, stack_id, [](Visited_view s) {
          // An empty child range, 1 to 1, inserts before child 1 and removes nothing.
          return Stack::replace(s, 1, 1, {{Text::create("xyz"), Stack_override::default_()}});
        }));
      },
      r);
  ASSERT_EQ(stack_of(r).children.size(), 3u);
  EXPECT_EQ(text_val_exn(paragraph(r, 1)).text, "xyz");
  const Id fresh = id(paragraph(r, 1));
  // The new paragraph was created without a place in the tree, and gets an id above that of the
  // former last paragraph when it is inserted. The parent map must gain exactly this one entry.
  EXPECT_GT(fresh, before_max);
  EXPECT_EQ(r.ctx.parent_map.parent(fresh), stack_id);
  EXPECT_EQ(r.ctx.parent_map.size(), entries + 1);
  auto s = selections_of(r);
  EXPECT_EQ(s[0].extent.index, 1);
  EXPECT_EQ(s[1].extent.index, 3 + 4);  // at the insertion point: after the new paragraph
  // "xyz" adds 3 + 1 positions ahead of "c", so the caret moves from 4 to 8.
  EXPECT_EQ(s[2].extent.index, 4 + 4);
}

// Replacing a child must also drop its id from the parent map, or lookups by id would lead to a
// view no longer in the tree.
TEST(Stack, ReplaceRemovesFromTheParentMap) {
  Root r = For_tree::create_root(editor_template({"ab", "c", "de"}, {caret(4), caret(7)}));
  const Id stack_id = id(scroll_of_root(r).child);
  const Id removed = id(paragraph(r, 1));
  r = apply_root(
      [&](Visited_view v) {
        return value_exn(update_descendant(v, stack_id, [](Visited_view s) {
          return Stack::replace(
              s, 1, 2,
              {{Text::create("q"), Stack_override::default_()}, {Text::create("rs"), Stack_override::default_()}});
        }));
      },
      r);
  EXPECT_EQ(r.ctx.parent_map.parent(removed), std::nullopt);
  ASSERT_EQ(stack_of(r).children.size(), 4u);
  // [3, 5) (the paragraph "c") became 2 + 3 positions.
  auto s = selections_of(r);
  EXPECT_EQ(s[0].extent.index, 3 + 5);  // a caret inside the replaced span goes after it
  // The caret at 7 is behind the replaced paragraph: it loses the 2 positions of "c" and gains the
  // 5 of "q" and "rs", ending at 10.
  EXPECT_EQ(s[1].extent.index, 7 - 2 + 5);
  // The stack now has four children, so a range ending at 5 is outside it and raises.
  EXPECT_NE(error_of([&] {
              apply_root(
                  [&](Visited_view v) {
                    return value_exn(
                        update_descendant(v, stack_id, [](Visited_view st) { return Stack::replace(st, 3, 5, {}); }));
                  },
                  r);
            }).find("Stack.replace: range outside the children"),
            std::string::npos);
}

// ---- Text fields -------------------------------------------------------------------------------

TEST(Text_field, CreateNumbersSelectionsInListOrder) {
  // The carets are given in descending position on purpose: ids follow the list, not the text.
  // Consecutive ids are compared with each other, so the test does not depend on where numbering
  // starts.
  View f = Text_field::create({caret(2), caret(1)}, nullptr, Text::create("abc"));
  const Selection_map &m = Text_field::selections(text_field_val_exn(f));
  ASSERT_EQ(m.size(), 2u);
  auto it = m.begin();
  EXPECT_EQ(it->second.extent.index, 2);
  EXPECT_EQ(std::next(it)->first.value, it->first.value + 1);
  EXPECT_TRUE(Text_field::selections(text_field_val_exn(Text_field::create({}, nullptr, Text::create("")))).empty());
}

TEST(Text_field, UpdateFocusAndCounts) {
  Root r = laid_out(editor_template({"ab", six_words}, {caret(1)}), {600, 400});
  // "ab" takes 3 positions and one line, the long paragraph 60 positions and two lines; the field
  // reports the sums.
  EXPECT_EQ(Text_field::text_positions(field_of(r)), 3 + 60);
  EXPECT_EQ(Text_field::softwrap_lines(field_of(r)), 3);
  const Id field_id = id(r.view);
  int visited = 0;
  Visit_fn f = [&](Visited_view child) {
    ++visited;
    return child;
  };
  // An id chosen by the caller is kept as it is, so the map can be compared whole afterwards.
  Selection_map replacement{{Selection::Id{999}, caret(2)}};
  r = apply_root(
      [&](Visited_view v) { return Text_field::focus(Text_field::update(v, replacement, std::nullopt, &f)); }, r);
  // The callback is run on the field's direct child alone, not on the paragraphs below it.
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(field_of(r).selections, replacement);
  EXPECT_EQ(r.ctx.focus, field_id);
}

TEST(Text_field, LookupByTextPosition) {
  Root r = For_tree::create_root(editor_template({"ab", "c"}));
  const Text_field_record &f = field_of(r);
  const Id first = id(paragraph(r, 0));
  const Id second = id(paragraph(r, 1));
  for (auto [index, expected] : {std::pair<Index, Id>{0, first}, {2, first}, {3, second}, {4, second}})
    EXPECT_EQ(Text_field::lookup_by_text_position(f, index), expected) << index;
  // The two paragraphs hold 3 + 2 positions, 0 to 4, so 5 is the first index beyond the field.
  EXPECT_EQ(error_of([&] { Text_field::lookup_by_text_position(f, 5); }),
            "\"attempted lookup but failed to find target\"");
  // A field whose child is the paragraph itself reaches it with the target out of bounds.
  View lone = Text_field::create({}, nullptr, Text::create("ab"));
  EXPECT_EQ(error_of([&] { Text_field::lookup_by_text_position(text_field_val_exn(lone), 5); }),
            "\"got to text but metric was outside the bounds of the text\"");
}

// Many positions at once, in any order and repeated: each paragraph that holds one, once, in
// text order, as the one-at-a-time lookup finds them.
TEST(Text_field, LookupAllByTextPositionFindsEachParagraphOnceInOrder) {
  Root r = For_tree::create_root(editor_template({"ab", "", "cde", "f", ""}));
  const Text_field_record &f = field_of(r);
  // Text positions: "ab" 0..2, "" 3, "cde" 4..7, "f" 8..9, "" 10.
  const std::vector<std::vector<Index>> cases = {
      {}, {0}, {2, 0, 1}, {10, 0}, {7, 4, 3, 3, 9, 8, 2}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
  };
  for (const auto &positions : cases) {
    // Builds the expected list from single lookups. Sorting first puts positions of one paragraph
    // next to each other, so comparing with the last id is enough to remove repeats: {7, 4, 3, 3,
    // 9, 8, 2} yields "ab", the first empty paragraph, "cde" and "f".
    std::vector<Id> expected;
    std::vector<Index> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    for (const Index p : sorted) {
      const Id id = Text_field::lookup_by_text_position(f, p);
      if (expected.empty() || expected.back() != id) expected.push_back(id);
    }
    EXPECT_EQ(Text_field::lookup_all_by_text_position(f, positions), expected) << ::testing::PrintToString(positions);
  }
}

TEST(Text_field, LookupBySoftwrapLine) {
  Root r = laid_out(editor_template({"ab", six_words, "c"}), {600, 400});
  const Text_field_record &f = field_of(r);
  const Id expected[] = {id(paragraph(r, 0)), id(paragraph(r, 1)), id(paragraph(r, 1)), id(paragraph(r, 2))};
  for (std::int64_t line = 0; line < 4; ++line)
    EXPECT_EQ(Text_field::lookup_by_softwrap_line(f, line), expected[line]) << line;
  EXPECT_EQ(error_of([&] { Text_field::lookup_by_softwrap_line(f, 4); }),
            "\"attempted lookup but failed to find target\"");
}

// ---- Points, positions, insets and lines -------------------------------------------------------

// "hello world" at (30, 30) 110 x 18, "" at (30, 60), the wrapped paragraph at (30, 90): lines
// (0, 50) at y 90 and (50, 59) at y 113. Positions: 0..11, 12, 13..72.
class Positions : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so a test may replace its root without
  // affecting the others.
  Root r = laid_out(editor_template({"hello world", "", six_words}), {600, 400});
  // The root view is the text field itself, so visiting the root gives the view the position
  // queries start from.
  Visited_view field() const { return Visited::of_root(r); }
};

struct Point_case {
  const char *name;
  Point point;
  Position expected;
};

// Glyphs are 10 wide and x counts from the paragraph's left edge at 30: 42 falls in the left half
// of glyph 4 and gives 4, while 45 and 47 give 5. Vertically the nearest paragraph wins. The first
// ends at y 48 and the next begins at 60, so 54 is equally far from both and goes to the first.
// Affinity tells the end of one line from the start of the next when both have the same index.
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

TEST(Position, OtherKindsBelowTheField) {
  // Neither an empty view nor a stack without children contains text, so there is no position to
  // report, and that is a plain empty result rather than an error.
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
  // The row is put inside a button so that the query also has to pass through a view of that kind
  // on its way to the text.
  With::Button_args button;
  button.child = row;
  Root h = laid_out(Text_field::create({}, nullptr, make_view(With::button(Default::button(), std::move(button)))),
                    {600, 400});
  // At x 27 "cd" is 3 away and "ab" 7, so the point goes to the start of "cd", position 3. At 24
  // "ab" is nearer, 4 against 6, and its end is position 2.
  EXPECT_EQ(Visited::position(Visited::of_root(h), {27, 5}), (Position{3, Affinity::Downstream}));
  EXPECT_EQ(Visited::position(Visited::of_root(h), {24, 5}), (Position{2, Affinity::Upstream}));
}

// Index 13 + 50 has two places: Upstream is the end of the first line, 50 glyphs of 10 from the
// left edge, and Downstream is the start of the second. The first counts the hanging space, so 530
// lies beyond the paragraph's right edge at 520.
TEST_F(Positions, InsetIsTheCaretDistanceFromTheFieldsLeftEdge) {
  const std::pair<Position, double> cases[] = {
      {{5, Affinity::Downstream}, 30 + 50},       {{13 + 50, Affinity::Upstream}, 30 + 500},
      {{13 + 50, Affinity::Downstream}, 30},      {{12, Affinity::Upstream}, 30},
      {{13 + 55, Affinity::Downstream}, 30 + 50},
  };
  for (const auto &[p, x] : cases) EXPECT_EQ(Visited::inset(field(), p), (Inset{inset::From_left{x}})) << p.index;
}

// Positions are given in field terms and the paragraph's prefix of 13 is subtracted, which is why
// the error speaks of index 61 for 13 + 61. At the wrap, offset 50, affinity alone decides the
// line.
TEST_F(Positions, TextLineIndex) {
  const Visited_view p = visited_paragraph(r, 2);
  EXPECT_EQ(Visited::text_line_index(p, {13, Affinity::Upstream}), 0);
  EXPECT_EQ(Visited::text_line_index(p, {13 + 50, Affinity::Upstream}), 0);
  EXPECT_EQ(Visited::text_line_index(p, {13 + 50, Affinity::Downstream}), 1);
  EXPECT_EQ(Visited::text_line_index(p, {13 + 59, Affinity::Downstream}), 1);
  EXPECT_EQ(error_of([&] {
              Visited::text_line_index(p, {13 + 61, Affinity::Downstream});
            }),
            "(\"get_line_index called with invalid position\" (index 61) (affinity Downstream) (lines (_ _)))");
}

// Indices count bytes while hits go by glyph. The right half of the second glyph, x 10 to 20,
// therefore gives byte 3 and the left half byte 1, with 2 skipped. The literal is split because a
// hex escape takes in all hex digits that follow, and b is one.
TEST(Position, NeverInsideAUtf8Character) {
  // "a\u00e9b": a at byte 0, the two-byte e-acute at 1..2, b at 3; the paragraph sits at (30, 30).
  Root r = laid_out(editor_template({"a\xc3\xa9"
                                     "b"}),
                    {600, 400});
  const Visited_view f = Visited::of_root(r);
  EXPECT_EQ(Visited::position(f, {30 + 17, 35}), (Position{3, Affinity::Downstream}));
  EXPECT_EQ(Visited::position(f, {30 + 12, 35}), (Position{1, Affinity::Downstream}));
  EXPECT_EQ(Visited::inset(f, {3, Affinity::Downstream}), (Inset{inset::From_left{30 + 20}}));
}

// Both queries read the typeset paragraph, so a root has to be laid out before they are called;
// otherwise the missing layout data raises.
TEST_F(Positions, MissingLayoutDataIsTheMissingOptionError) {
  Root unlaid = For_tree::create_root(editor_template({"ab", "c"}));
  EXPECT_EQ(error_of([&] {
              Visited::text_line_index(visited_paragraph(unlaid, 0), {0, Affinity::Upstream});
            }),
            "\"Option.value_exn None\"");
  EXPECT_EQ(error_of([&] { Visited::position(Visited::of_root(unlaid), {40, 35}); }), "\"Option.value_exn None\"");
}

TEST_F(Positions, SelectionIntersectionsPutTheDraggedSelectionFirst) {
  Root with = laid_out(editor_template({"hello world", "", six_words}, {range(1, 5), range(15, 2)}), {600, 400});
  const Id field_id = id(with.view);
  // Returns a changed copy of the root whose mouse action is a selection drag in the given field.
  // The drag's caret sits 3 into the last paragraph and is not among the field's stored
  // selections.
  auto dragging = [&](Id field) {
    return For_tree::update_root_context(with, [&](Root_context c) {
      c.mouse_action = mouse_action::Text_selection{field, caret(13 + 3)};
      return c;
    });
  };
  using O = Intersection::Orientation;
  const Position d3{3, Affinity::Downstream};
  const Position d2{2, Affinity::Downstream};
  const Position d1{1, Affinity::Downstream};
  const Position d5{5, Affinity::Downstream};

  // Each selection is cut to the paragraph and expressed in its own offsets; an empty end means
  // the selection runs on past that side. The range from 15 back to 2 thus starts at 2 here with
  // no end, covers the empty paragraph with both ends open, and ends at 15 - 13 = 2 in the last.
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
  // Adds up to 89 for these seven paragraphs, so valid positions are 0 to 88; the modulo below
  // keeps the generated ends within that range.
  Index positions = 0;
  for (const auto &p : paragraphs) positions += index::of_paragraph(p);
  auto check = [&](const std::vector<Selection> &selections) {
    const Root laid = laid_out(editor_template(paragraphs, selections), {600, 400});
    const Selection_map &map = field_of(laid).selections;
    Index start = 0;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      const Index length = index::of_paragraph(paragraphs[i]);
      // The reference result: each selection is sliced against the paragraph's start and length,
      // in id order, and those that miss it are left out.
      std::vector<Intersection> expected;
      for (const auto &[sid, s] : map)
        if (auto cut = Intersection::slice(to_intersection(s), start, length)) expected.push_back(*cut);
      EXPECT_EQ(Visited::selection_intersections(visited_paragraph(laid, i)), expected) << "paragraph " << i;
      start += length;
    }
  };
  std::vector<Selection> many;
  for (Index k = 0; k < 100; ++k) {
    // The multipliers scatter the ends over the text in a repeatable way. For k = 1 they give 37
    // and 16, a range running backward; for k = 2 they give 74 and 27, swapped into a forward one.
    const Index a = (k * 37) % positions;
    const Index b = (k * 11 + 5) % positions;
    many.push_back(k % 3 == 0 ? caret(a) : k % 3 == 1 ? range(a, b) : range(b, a));
  }
  many.push_back(range(0, positions - 1));
  // An exact duplicate under another id must be reported as an intersection of its own, not merged
  // with the first.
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

  // The flag is set by hand here, as an edit would set it, without changing the text or its
  // layout.
  With::Text_field_args args;
  args.needs_inset_update = true;
  v.view = make_view(With::text_field(text_field_val_exn(v.view), std::move(args)));
  const Visited_view updated = For_layout::update_inset_if_needed(v);
  const Text_field_record &out = text_field_val_exn(updated.view);
  EXPECT_FALSE(out.needs_inset_update);
  std::vector<Inset> insets;
  for (const auto &[sid, s] : out.selections) insets.push_back(s.inset);
  // Offset 5 is 30 + 50. The two carets at 13 + 50 differ in affinity alone and get the end of the
  // first line and the start of the second.
  EXPECT_EQ(insets, (std::vector<Inset>{inset::From_left{80}, inset::From_left{530}, inset::From_left{30}}));
  // The update rewrites the insets and leaves the selection ends as they were.
  EXPECT_EQ(out.selections.begin()->second.extent, (Position{5, Affinity::Downstream}));
}

}  // namespace
}  // namespace penlark::ui
