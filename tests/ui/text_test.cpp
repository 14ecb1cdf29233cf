// Paragraph edits and splices, with the selections following.
#include <gtest/gtest.h>

#include "tests/ui/tree_util.h"

namespace penlark::ui {
namespace {

using namespace testing;

TEST(Text, CreateDefaultsToNominalSize12) {
  const View text = Text::create("abc");
  const Text_record &t = text_val_exn(text);
  EXPECT_EQ(t.nominal_size, 12);
  EXPECT_EQ(t.metrics, (Metrics{4, 0}));
  EXPECT_EQ(text_val_exn(Text::create("", 7)).nominal_size, 7);
}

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
  const auto layout_before = text_val_exn(paragraph(r, 1)).layout_data;
  r = on_paragraph(r, 1, [](Visited_view p) {
    EXPECT_EQ(Text::prefix(p).text_positions, 3);
    return Text::replace(p, 1, 3, "EYE");
  });
  EXPECT_EQ(text_val_exn(paragraph(r, 1)).text, "hEYElo");
  auto s = selections_of(r);
  EXPECT_EQ(s[0].extent.index, 3 + 1 + 3);  // after the new text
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
    const Edits_since_typeset *e = edits_between(t.edits, t.layout_source->text, t.text);
    ASSERT_NE(e, nullptr) << step.text;
    EXPECT_EQ(e->prefix, step.prefix) << step.text;
    EXPECT_EQ(e->suffix, step.suffix) << step.text;
    With::Text_args other;
    other.text = std::string(step.text);  // equal bytes, but not these
    EXPECT_EQ(edits_between(With::text(t, other).edits, t.layout_source->text, step.text), nullptr);
    const bool kept = text_val_exn(paragraph(Layout::apply_root(r), 0)).layout_data == t.layout_data;
    EXPECT_EQ(kept, std::string(step.text) == "hello world") << step.text;
  }
  r = Layout::apply_root(r);
  EXPECT_EQ(text_val_exn(paragraph(r, 0)).edits, nullptr);

  Root never = For_tree::create_root(editor_template({"hello"}, {caret(0)}));
  never = on_paragraph(never, 0, [](Visited_view p) { return Text::replace(p, 0, 0, "x"); });
  EXPECT_EQ(text_val_exn(paragraph(never, 0)).edits, nullptr);
}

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
  std::optional<Text_splice> taken;
  r = apply_root(
      [&](Visited_view v) {
        v = value_exn(update_descendant(v, first, [&](Visited_view p) {
          auto [out, splice] = Text::splice_out(p, 2, 4, true);
          EXPECT_EQ(out.ctx.inflight_splices, Id_set{splice.id});
          taken = splice;
          return out;
        }));
        return value_exn(update_descendant(v, second, [&](Visited_view p) {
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
  EXPECT_EQ(err, "(\"Splice not in flight\" (source.id " + std::to_string(taken->id.value) + "))");
}

TEST(Text, SpliceNeverPutBackFailsTheRootOperation) {
  Root r = For_tree::create_root(editor_template({"abcdef"}));
  EXPECT_NE(error_of([&] {
              on_paragraph(r, 0, [](Visited_view p) { return Text::splice_out(p, 0, 1, true).first; });
            }).find("splices were not empty"),
            std::string::npos);
}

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

}  // namespace
}  // namespace penlark::ui
