/*
 * Checks the records behind the view kinds: how their metrics are derived, what their defaults
 * hold, and how children and typed records are read back out of a view. The With functions take a
 * base record and an argument struct whose unset fields keep the base's values, so the tests chain
 * calls and look at what changed and what stayed. make_view wraps a record as a view, and the
 * accessors lead back to the record. Metrics are written as a pair: text positions, then visual
 * lines, which stay at zero while a text has no layout data.
 */
#include "ui/view_kinds.h"

#include <gtest/gtest.h>

#include "std/error.h"
#include "ui/view_for_layout.h"

namespace penlark::ui {
namespace {

// Sets just the text on the default record, so the result has no layout data and its line count is
// zero.
View paragraph(std::string text) {
  With::Text_args a;
  a.text = std::move(text);
  return make_view(With::text(Default::text(), std::move(a)));
}

View stack_of(std::vector<View> views) {
  std::vector<Stack_child> children;
  // The vector is taken by value, so its views can be moved out; each child gets the default
  // override.
  for (View &v : views) children.push_back({std::move(v), Stack_override::default_()});
  With::Stack_args a;
  a.children = std::move(children);
  return make_view(With::stack(Default::stack(), std::move(a)));
}

TEST(View_kinds, TextMetrics) {
  // A paragraph counts its length plus one position: "abc" gives 3 + 1 = 4, and an empty one still
  // gives 1.
  EXPECT_EQ(metrics(paragraph("abc")), (Metrics{4, 0}));
  EXPECT_EQ(metrics(paragraph("")), (Metrics{1, 0}));
  EXPECT_EQ(Default::text().metrics, (Metrics{1, 0}));
  EXPECT_EQ(Default::text().nominal_size, 10);
}

TEST(View_kinds, TextLineCountFollowsLayoutData) {
  const Text_record r = text_val_exn(paragraph("ab cd"));
  // Two visual lines at 30 points on the fixed-metric typesetter: "ab " and "cd".
  const Text_record laid =
      For_layout::set_layout_data(r, os::Text::create(Text_style::default_(), {30, 1000}, 0, "ab cd"));
  // The text gives 5 + 1 = 6 positions; the 2 is the line count of the layout data.
  EXPECT_EQ(laid.metrics, (Metrics{6, 2}));
  ASSERT_TRUE(For_layout::layout_data(laid).has_value());
  // Changing the text keeps the layout data until the next layout.
  With::Text_args a;
  a.text = "x";
  // The new text gives 1 + 1 = 2 positions, while the 2 lines still come from the old layout.
  EXPECT_EQ(With::text(laid, std::move(a)).metrics, (Metrics{2, 2}));
  With::Text_args clear;
  // The outer optional says that the field is given, the inner one that its new value is none.
  // Leaving the field unset would keep the layout, as in the case above.
  clear.layout_data = std::optional<os::Text>();
  EXPECT_EQ(With::text(laid, std::move(clear)).metrics, (Metrics{6, 0}));
}

TEST(View_kinds, ContainerMetrics) {
  const View content = stack_of({paragraph("ab"), paragraph("c")});
  // A stack adds up its children: 3 for "ab" and 2 for "c".
  EXPECT_EQ(metrics(content), (Metrics{5, 0}));
  With::Text_field_args f;
  f.child = content;
  const View field = make_view(With::text_field(Default::text_field(), std::move(f)));
  // A field reports zero to its holder although its child has 5 positions, so text inside a field
  // does not shift positions outside it.
  EXPECT_EQ(metrics(field), Metrics::zero());

  With::Overlay_args o;
  o.main = paragraph("abcdef");
  o.observer = paragraph("xy");
  // Just the main child counts: 6 + 1 = 7. The observer's 3 positions are left out.
  EXPECT_EQ(With::overlay(Default::overlay(), std::move(o)).metrics, (Metrics{7, 0}));

  With::Scroll_args s;
  s.child = content;
  EXPECT_EQ(With::scroll(Default::scroll(), std::move(s)).metrics, (Metrics{5, 0}));
  With::Button_args b;
  b.child = content;
  EXPECT_EQ(With::button(Default::button(), std::move(b)).metrics, (Metrics{5, 0}));
  With::Responsive_args r;
  r.child = content;
  EXPECT_EQ(With::responsive(Default::responsive(), std::move(r)).metrics, (Metrics{5, 0}));

  // New children recompute a stack's metrics; no children is zero.
  Stack_record st = stack_val_exn(content);
  With::Stack_args more;
  more.children = std::vector<Stack_child>{{paragraph("defg"), {}}};
  EXPECT_EQ(With::stack(st, std::move(more)).metrics, (Metrics{5, 0}));
  EXPECT_EQ(Default::stack().metrics, Metrics::zero());
  With::Stack_args none;
  // A list that is given but empty removes the children; an unset one would keep them.
  none.children = std::vector<Stack_child>{};
  EXPECT_EQ(With::stack(st, std::move(none)).metrics, Metrics::zero());
}

TEST(View_kinds, DefaultsAndKindStrings) {
  EXPECT_STREQ(kind_string(make_view(Default::text())), "Text");
  EXPECT_STREQ(kind_string(make_view(Default::text_field())), "Text_field");
  EXPECT_STREQ(kind_string(make_view(Default::stack())), "Stack");
  EXPECT_STREQ(kind_string(make_view(Default::responsive())), "Responsive");
  EXPECT_STREQ(kind_string(make_view(Default::overlay())), "Overlay");
  EXPECT_STREQ(kind_string(make_view(Default::button())), "Button");
  EXPECT_STREQ(kind_string(make_view(Default::scroll())), "Scroll");
  EXPECT_STREQ(kind_string(make_view(Default::empty())), "Empty");

  const Text_field_record f = Default::text_field();
  EXPECT_STREQ(kind_string(f.child), "Empty");
  EXPECT_TRUE(f.selections.empty());
  EXPECT_FALSE(f.needs_inset_update);
  EXPECT_EQ(f.edit_handler, nullptr);
  EXPECT_EQ(f.common, Common::default_());
  EXPECT_EQ(Default::button().callback, nullptr);
  EXPECT_EQ(Default::scroll().offset, 0.0);
  EXPECT_EQ(Default::stack().orientation, Orientation::Vertical);
  EXPECT_EQ(Default::stack().spacing(), Stack_length::zero());

  // The default callbacks return the child, respectively the observer, unchanged.
  const View a = paragraph("a");
  const View b = paragraph("b");
  const Visited_view va{a, Context{}};
  const Visited_view vb{b, Context{}};
  ASSERT_NE(Default::responsive().callback, nullptr);
  EXPECT_EQ((*Default::responsive().callback)(va, Size_constraint{}).view, a);
  ASSERT_NE(Default::overlay().callback, nullptr);
  // The overlay callback takes the observer first and the main child second, so getting a back
  // means the observer was returned.
  EXPECT_EQ((*Default::overlay().callback)(va, vb).view, a);
}

TEST(View_kinds, StackSpacesTakeEachGivenSpaceAndKeepTheRest) {
  With::Stack_args first;
  first.leading_space = Stack_length::dp(5);
  first.spacing = Stack_length::percent(10);
  const Stack_record a = With::stack(Default::stack(), std::move(first));
  With::Stack_args second;
  second.cross_space_after = Stack_length::stretch(2);
  // Leading space is given again and replaces the 5, while spacing is not mentioned and must carry
  // over from the first call.
  second.leading_space = Stack_length::dp(7);
  const Stack_record b = With::stack(a, std::move(second));
  EXPECT_EQ(b.leading_space(), Stack_length::dp(7));
  EXPECT_EQ(b.trailing_space(), Stack_length::zero());
  EXPECT_EQ(b.spacing(), Stack_length::percent(10));
  EXPECT_EQ(b.cross_space_before(), Stack_length::zero());
  EXPECT_EQ(b.cross_space_after(), Stack_length::stretch(2));
  // The base keeps its own.
  EXPECT_EQ(a.leading_space(), Stack_length::dp(5));
  EXPECT_EQ(a.cross_space_after(), Stack_length::zero());

  // Other fields, or the spaces it has, leave them shared.
  With::Stack_args children;
  children.children = std::vector<Stack_child>{{paragraph("x"), {}}};
  children.spacing = Stack_length::percent(10);
  EXPECT_EQ(With::stack(b, std::move(children)).spaces, b.spaces);

  // Back to zero is the default's.
  With::Stack_args zero;
  // These are the three spaces that b has set, so clearing them leaves all the spaces at zero.
  zero.leading_space = zero.spacing = zero.cross_space_after = Stack_length::zero();
  const Stack_record z = With::stack(b, std::move(zero));
  EXPECT_EQ(z.spaces_or_zero(), Stack_spaces{});
  EXPECT_EQ(z.spaces, Default::stack().spaces);
}

TEST(View_kinds, ChildrenAndAccessors) {
  With::Overlay_args o;
  o.main = paragraph("m");
  o.observer = paragraph("o");
  // Here o is copied rather than moved, because the next check still reads its two views.
  const View overlay = make_view(With::overlay(Default::overlay(), o));
  EXPECT_EQ(children(overlay), (std::vector<View>{*o.main, *o.observer}));
  const View p = paragraph("x");
  const View q = paragraph("y");
  EXPECT_EQ(children(stack_of({p, q})), (std::vector<View>{p, q}));
  EXPECT_TRUE(children(p).empty());

  EXPECT_NE(text_val(p), nullptr);
  // On the wrong kind the plain accessors return null, while the _exn ones throw Error.
  EXPECT_EQ(stack_val(p), nullptr);
  EXPECT_NE(overlay_val(overlay), nullptr);
  try {
    stack_val_exn(p);
    FAIL() << "expected an error";
  } catch (const Error &e) {
    // The quotes are part of the message, so the expected text has to include them.
    EXPECT_STREQ(e.what(), "\"view did not match expected type\"");
  }
  EXPECT_THROW(text_val_exn(overlay), Error);
  EXPECT_THROW(scroll_val_exn(overlay), Error);
  EXPECT_THROW(empty_val_exn(p), Error);
}

}  // namespace
}  // namespace penlark::ui
