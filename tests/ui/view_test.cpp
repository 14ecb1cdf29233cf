// The view tree walk: instantiation, contexts handed to children, rebuilding along paths,
// searching, and the layout and root-tree interfaces.
#include "ui/view.h"

#include <gtest/gtest.h>

#include "std/error.h"
#include "ui/view_for_layout.h"
#include "ui/view_for_tree.h"

namespace penlark::ui {
namespace {

// ---- Template builders ---------------------------------------------------------------------

Common placed(Point origin, Size size) {
  // Only origin and size differ from the default, so the identifier is still the unmounted one and
  // the result can go into a template.
  Common c = Common::default_();
  c.origin = origin;
  c.size = size;
  return c;
}

// Without c, the common part stays as the default record has it. With::text overlays only the
// arguments that are set on the record it is given, which later tests use to change a text while
// keeping the view's identifier.
View paragraph(std::string text, std::optional<Common> c = std::nullopt) {
  With::Text_args a;
  a.text = std::move(text);
  a.common = c;
  return make_view(With::text(Default::text(), std::move(a)));
}

// Each child gets the default override. Tests that need another override fill in Stack_args by
// hand instead of calling this.
View stack_of(std::vector<View> views, std::optional<Common> c = std::nullopt) {
  std::vector<Stack_child> children;
  for (View &v : views) children.push_back({std::move(v), Stack_override::default_()});
  With::Stack_args a;
  a.children = std::move(children);
  a.common = c;
  return make_view(With::stack(Default::stack(), std::move(a)));
}

// The offset is not a parameter here, so it stays at the default scroll's value.
View scroll_of(View child, std::optional<Common> c = std::nullopt) {
  With::Scroll_args a;
  a.child = std::move(child);
  a.common = c;
  return make_view(With::scroll(Default::scroll(), std::move(a)));
}

// Selections belong to the field, not to the paragraphs, so they enter the tree here and nowhere
// else among these builders.
View field_of(View child, Selection_map selections = {}, std::optional<Common> c = std::nullopt) {
  With::Text_field_args a;
  a.child = std::move(child);
  a.selections = std::move(selections);
  a.common = c;
  return make_view(With::text_field(Default::text_field(), std::move(a)));
}

// The overlay keeps the default's callback and common part. A test that needs a placed overlay or
// a callback of its own has to set them through Overlay_args.
View overlay_of(View main, View observer) {
  With::Overlay_args a;
  a.main = std::move(main);
  a.observer = std::move(observer);
  return make_view(With::overlay(Default::overlay(), std::move(a)));
}

// Anchor and extent are the same position, so the selection is empty. Tests compare whole
// Selection values, so expected carets must come from this builder too, to agree in affinity and
// inset.
Selection caret(Index i) { return Selection{{i, Affinity::Upstream}, {i, Affinity::Upstream}, inset::From_left{0.0}}; }

// Returns view and context as they came, for calls that need a visitor but whose result should not
// depend on one.
const Visit_fn identity = [](Visited_view v) { return v; };

// Ids of a live tree, in `children` order, depth first.
std::vector<Id> ids_of(const View &v) {
  // The node goes in before its children, so a parent always stands earlier in the list than its
  // descendants. The identifier checks below depend on that order.
  std::vector<Id> out{id(v)};
  for (const View &c : children(v)) {
    auto sub = ids_of(c);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  // For a field with two paragraphs the result is field, scroll, stack, first paragraph, second
  // paragraph.
  return out;
}

// A live document: text field -> scroll -> stack of paragraphs.
struct Document {
  Root root;
  // These identifiers are read back from the instantiated tree. In the template every node has the
  // same unmounted identifier, so none could be told apart there.
  Id field, scroll, stack;
  std::vector<Id> paragraphs;

  explicit Document(const std::vector<std::string> &texts, Selection_map selections = {}) {
    std::vector<View> ps;
    for (const auto &t : texts) ps.push_back(paragraph(t));
    // create_root instantiates the template, so the identifiers can be read only after this line.
    root = For_tree::create_root(field_of(scroll_of(stack_of(std::move(ps))), std::move(selections)));
    field = id(root.view);
    scroll = id(text_field_val_exn(root.view).child);
    stack = id(scroll_val_exn(text_field_val_exn(root.view).child).child);
    for (const Stack_child &c : stack_val_exn(scroll_val_exn(text_field_val_exn(root.view).child).child).children)
      paragraphs.push_back(id(c.view));
  }
  // Each call makes a fresh Visited_view, so a test may alter its context, the parent map
  // included, without touching root.
  Visited_view visited() const { return Visited::of_root(root); }
};

// The whole message must match, not a part of it. An exception that is not an Error is not caught
// here and leaves the helper.
void expect_error(const std::function<void()> &f, const std::string &what) {
  try {
    f();
    ADD_FAILURE() << "expected " << what;
  } catch (const Error &e) {
    EXPECT_EQ(std::string(e.what()), what);
  }
}

// ---- Creation ------------------------------------------------------------------------------

TEST(Instantiate, FreshIncreasingIdsParentsFirst) {
  // Only the second child gets an override, so one that was dropped or given to the wrong child
  // would show up.
  Stack_override wide;
  wide.size = fit::Fit_main{Stack_length::dp(4)};
  std::vector<Stack_child> kids{{paragraph("a"), Stack_override::default_()}, {paragraph("b"), wide}};
  With::Stack_args sa;
  sa.children = kids;
  const View t =
      field_of(scroll_of(make_view(With::stack(Default::stack(), sa))), {}, placed(Point{1, 2}, Size{30, 40}));
  // Every node of the template carries the unmounted identifier.
  for (Id i : ids_of(t)) EXPECT_EQ(i, Common::unmounted_id());

  // With no parent given, the new root gets no entry: five nodes leave four entries in the map.
  auto [v, m] = instantiate_template(Parent_map::empty(), std::nullopt, t);
  const std::vector<Id> ids = ids_of(v);  // field, scroll, stack, a, b
  ASSERT_EQ(ids.size(), 5u);
  // Consecutive values in depth-first order mean that a node takes its identifier before its
  // children do, and siblings take theirs from left to right.
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i].value, ids[i - 1].value + 1);
  // Each entry is a child followed by its parent. Both paragraphs point at ids[2], the stack.
  EXPECT_EQ(m.entries(),
            (std::vector<std::pair<Id, Id>>{{ids[1], ids[0]}, {ids[2], ids[1]}, {ids[3], ids[2]}, {ids[4], ids[2]}}));
  // Everything but the identifier is kept, overrides included.
  EXPECT_EQ(common(v).origin, (Point{1, 2}));
  EXPECT_EQ(common(v).size, (Size{30, 40}));
  const Stack_record &st = stack_val_exn(scroll_val_exn(text_field_val_exn(v).child).child);
  EXPECT_EQ(st.children[1].stack_override, wide);
  EXPECT_EQ(text_val_exn(st.children[1].view).text, "b");
  // A paragraph counts its bytes plus one, so "a" and "b" give 2 + 2 = 4.
  EXPECT_EQ(st.metrics, (Metrics{4, 0}));

  // Under a parent: the new root gets an entry too.
  auto [w, m2] = instantiate_template(m, ids[2], paragraph("c"));
  EXPECT_EQ(m2.parent(id(w)), ids[2]);
  // The four entries from before and one for the new paragraph. The map m passed in is extended,
  // not replaced.
  EXPECT_EQ(m2.size(), 5u);
  // Identifiers keep growing from one instantiation to the next, so a view added later cannot
  // collide with one already in the tree.
  EXPECT_GT(id(w), ids[4]);
}

// An instance shares its template's texts (their very bytes, copying none) and changes nothing
// the caller holds: a template kept, or one paragraph of it kept aside, is left as it was.
TEST(Instantiate, AnInstanceSharesItsTemplatesTextsAndChangesNothingHeld) {
  auto paragraphs_of = [](const View &v) {
    std::vector<View> out;
    for (const Stack_child &c : stack_val_exn(scroll_val_exn(text_field_val_exn(v).child).child).children)
      out.push_back(c.view);
    return out;
  };
  // The flags say which handles the test still holds during the instantiation: the whole template,
  // the one paragraph "b", or neither.
  struct Case {
    bool keep_template, keep_b;
  };
  for (const Case &c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    View b = paragraph("b");
    // The handle has to be taken before b is moved into the tree below. It shares the node with
    // the template instead of copying it.
    const View aside = c.keep_b ? b : nullptr;
    View t = field_of(scroll_of(stack_of({paragraph("a"), std::move(b), paragraph("c")})));
    const View kept = c.keep_template ? t : nullptr;
    // Only the texts are remembered, not the paragraph views. A list of views living on would be
    // one more holder of the nodes and would blur the difference between the cases.
    std::vector<Shared_text> texts_before;
    for (const View &p : paragraphs_of(t)) texts_before.push_back(text_val_exn(p).text);

    // Moving t gives up the test's own handle, so in the first case nobody else holds the template
    // when it is instantiated.
    auto [v, m] = instantiate_template(Parent_map::empty(), std::nullopt, std::move(t));
    const std::vector<Id> ids = ids_of(v);  // field, scroll, stack, a, b, c
    ASSERT_EQ(ids.size(), 6u);
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i].value, ids[i - 1].value + 1);
    const std::vector<View> after = paragraphs_of(v);
    for (std::size_t i = 0; i < 3; ++i) {
      // Expected texts are built from the index: i = 1 gives 'a' + 1, which is "b".
      EXPECT_EQ(text_val_exn(after[i]).text, std::string(1, static_cast<char>('a' + i)));
      EXPECT_EQ(id(after[i]), ids[3 + i]);
      EXPECT_EQ(m.parent(ids[3 + i]), ids[2]);
      // Equal contents were checked above. This asks for more: the instance must use the same
      // storage as the template, not an equal copy.
      EXPECT_TRUE(text_val_exn(after[i]).text.same_bytes(texts_before[i])) << c.keep_template << c.keep_b << i;
    }
    // The stack's summaries know the new identifiers.
    EXPECT_EQ(stack_val_exn(scroll_val_exn(text_field_val_exn(v).child).child).children.index_of_id(ids[5].value), 2u);
    // Nothing the caller holds changed.
    if (kept) {
      // If instantiation wrote new identifiers into nodes the caller still holds, this loop would
      // find them.
      for (Id i : ids_of(kept)) EXPECT_EQ(i, Common::unmounted_id());
    }
    if (aside) {
      EXPECT_EQ(id(aside), Common::unmounted_id());
    }
  }
}

// A document's template (paragraphs over several levels of the children's tree) handed over
// whole: the instance keeps the template's tree and nodes, and every summary in it is made again
// for the new identifiers.
TEST(Instantiate, AChildrenTreeIsInstantiatedWithItsSummariesMadeAgain) {
  std::vector<View> paragraphs;
  // Lengths run from 0 to 6 and repeat, so empty paragraphs are among the thousand.
  for (int i = 0; i < 1000; ++i) paragraphs.push_back(paragraph(std::string(static_cast<std::size_t>(i % 7), 'x')));
  // The vector is copied into the builder, because the test still reads the texts from its own
  // copy.
  View t = field_of(scroll_of(stack_of(paragraphs)));
  std::vector<Shared_text> texts;
  for (const View &p : paragraphs) texts.push_back(text_val_exn(p).text);
  // Drops the test's handles on the paragraphs, so that the template moved below is their only
  // holder.
  paragraphs.clear();
  // Copied out now because t is moved from in the next step and cannot be read afterwards.
  const Metrics metrics_before = stack_val_exn(scroll_val_exn(text_field_val_exn(t).child).child).metrics;

  auto [v, m] = instantiate_template(Parent_map::empty(), std::nullopt, std::move(t));
  const Stack_record &stack = stack_val_exn(scroll_val_exn(text_field_val_exn(v).child).child);
  EXPECT_EQ(stack.children.check(), "");
  // New identifiers must not alter the text measures, so the stack's total is the same before and
  // after.
  EXPECT_EQ(stack.metrics, metrics_before);
  ASSERT_EQ(stack.children.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const View &p = stack.children[i].view;
    EXPECT_TRUE(text_val_exn(p).text.same_bytes(texts[i])) << i;
    // The lookup by identifier has to agree with the position for every child, which exercises the
    // remade summaries at all levels of the children's tree.
    EXPECT_EQ(stack.children.index_of_id(id(p).value), i);
    EXPECT_EQ(m.parent(id(p)), stack.common.id);
  }
}

TEST(Instantiate, CreateRootAndRootContext) {
  Document d({"ab", "c"});
  const Root_context &rc = For_tree::get_root_context(d.root);
  EXPECT_EQ(rc.size, Size::zero());
  EXPECT_EQ(rc.focus, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(rc.mouse_action));
  // Field, scroll, stack and two paragraphs are five nodes, and the root has no entry, so four
  // remain.
  EXPECT_EQ(rc.parent_map.size(), 4u);
  EXPECT_EQ(rc.parent_map.parent(d.paragraphs[1]), d.stack);
  EXPECT_EQ(rc.parent_map.parent(d.field), std::nullopt);

  // Gives back a new Root. The checks below need both: r2 has the new size, while d.root still
  // reports zero.
  const Root r2 = For_tree::update_root_context(d.root, [](Root_context c) {
    c.size = Size{600, 400};
    return c;
  });
  EXPECT_EQ(For_layout::root_size(r2), (Size{600, 400}));
  // Compares handles: a change of context alone leaves the view tree shared between the two roots.
  EXPECT_EQ(r2.view, d.root.view);
  EXPECT_EQ(For_layout::root_size(d.root), Size::zero());
}

TEST(Instantiate, RemoveSubtreeAndReplace) {
  Document d({"ab", "c", "def"});
  // Takes out the stack and its three paragraphs, four of the five entries. Only the scroll's
  // entry is left. The map is returned as a new value, so the document can still be used below.
  const Parent_map m =
      remove_subtree(d.root.ctx.parent_map, scroll_val_exn(text_field_val_exn(d.root.view).child).child);
  EXPECT_EQ(m.entries(), (std::vector<std::pair<Id, Id>>{{d.scroll, d.field}}));

  // Replace the second paragraph by a two-paragraph stack.
  const auto replaced = update_descendant(d.visited(), d.paragraphs[1], [](Visited_view v) {
    return replace(v, stack_of({paragraph("x"), paragraph("yz")}));
  });
  ASSERT_TRUE(replaced);
  const Parent_map &pm = replaced->ctx.root.parent_map;
  // The replaced paragraph's identifier must leave the map, or later searches would be led to a
  // node that is no longer in the tree.
  EXPECT_EQ(pm.parent(d.paragraphs[1]), std::nullopt);
  const View new_stack = stack_val_exn(scroll_val_exn(text_field_val_exn(replaced->view).child).child).children[1].view;
  EXPECT_STREQ(kind_string(new_stack), "Stack");
  // The replacement is a template and gets fresh identifiers when put in. It does not inherit the
  // one it replaces.
  EXPECT_GT(id(new_stack), d.paragraphs[2]);
  EXPECT_EQ(pm.parent(id(new_stack)), d.stack);
  for (const View &c : children(new_stack)) EXPECT_EQ(pm.parent(id(c)), id(new_stack));
  // Five entries before, less the replaced paragraph, plus the new stack and its two paragraphs.
  EXPECT_EQ(pm.size(), 5u - 1u + 3u);
  // The field's child now holds 3 + 2 + 3 + 4 positions.
  EXPECT_EQ(metrics(text_field_val_exn(replaced->view).child).text_positions, 12);

  // Replacing the root: no parent entry for the new view.
  const Visited_view new_root = replace(d.visited(), paragraph("solo"));
  EXPECT_EQ(new_root.ctx.root.parent_map.size(), 0u);
  EXPECT_NE(id(new_root.view), d.field);
}

// ---- Contexts handed to children ------------------------------------------------------------

TEST(Walk, PrefixesAndSuffixesInsideATextField) {
  Document d({"ab", "c", "def"});
  struct Expect {
    Metrics prefix, suffix;
  };
  // The paragraphs hold 3, 2 and 4 positions. For "c" that means 3 before it and 4 after it, and
  // prefix, own length and suffix add up to 9 in each row.
  const Expect expected[] = {{{0, 0}, {6, 0}}, {{3, 0}, {4, 0}}, {{5, 0}, {0, 0}}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto v = Visited::descendant(d.visited(), d.paragraphs[i]);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->ctx.env.prefix, expected[i].prefix) << i;
    EXPECT_EQ(v->ctx.env.suffix, expected[i].suffix) << i;
    EXPECT_EQ(Visited::prefix(*v), expected[i].prefix);
    // The path runs from the nearest ancestor up to the root and leaves out the visited view
    // itself.
    EXPECT_EQ(v->ctx.env.reverse_path, (std::vector<Id>{d.stack, d.scroll, d.field}));
    EXPECT_EQ(v->ctx.nearest_text_field, d.field);
    // The same contexts reach a callback through update_descendant.
    Env seen;
    update_descendant(d.visited(), d.paragraphs[i], [&](Visited_view w) {
      seen = w.ctx.env;
      return w;
    });
    EXPECT_EQ(seen, v->ctx.env);
  }
  // The field's own child restarts at zero; the field itself is at the root.
  EXPECT_EQ(Visited::text_field_child(d.visited()).ctx.env.prefix, Metrics::zero());
  EXPECT_EQ(Visited::text_field_child(d.visited()).ctx.env.suffix, Metrics::zero());
}

TEST(Walk, OriginsAccumulateFromTheRoot) {
  // Every level has a different origin, so leaving one out, or adding one twice, would change the
  // sums below.
  const View t = field_of(scroll_of(stack_of({paragraph("a", placed({3, 4}, {10, 10}))}, placed({20, 30}, {50, 50})),
                                    placed({100, 200}, {80, 80})),
                          {}, placed({1, 2}, {500, 500}));
  const Root root = For_tree::create_root(t);
  const Visited_view top = Visited::of_root(root);
  EXPECT_EQ(Visited::origin_from_root(top), (Point{1, 2}));
  const Visited_view scroll = Visited::text_field_child(top);
  EXPECT_EQ(scroll.ctx.env.parent_origin_from_root, (Point{1, 2}));
  // The scroll's own origin is added to its parent's: 1 + 100 and 2 + 200.
  EXPECT_EQ(Visited::origin_from_root(scroll), (Point{101, 202}));
  const Visited_view stack = Visited::scroll_child(scroll);
  const Visited_view para = Visited::stack_children(stack)[0];
  // The parent's origin stops short of the paragraph's own: 1 + 100 + 20 = 121 and 2 + 200 + 30 =
  // 232. Adding (3, 4) gives (124, 236).
  EXPECT_EQ(para.ctx.env.parent_origin_from_root, (Point{121, 232}));
  EXPECT_EQ(Visited::origin_from_root(para), (Point{124, 236}));
  EXPECT_EQ(Visited::origin(para), (Point{3, 4}));
  EXPECT_EQ(Visited::size(para), (Size{10, 10}));
}

TEST(Walk, TextFieldExchangesSelections) {
  Selection_map sel{{Selection::Id{1}, caret(2)}};
  Document d({"ab", "c"}, sel);
  Visited_view top = d.visited();
  // An arbitrary identifier that differs from the field's, so the test can see that visiting the
  // field overwrites it.
  top.ctx.nearest_text_field = Id{999};
  // The outer value that must come back after the field's visit.
  const Text_selections outer{{{Selection::Id{7}, caret(0)}}, false};
  top.ctx.text_selections = outer;

  // Going in, the field puts its own selections into the context. Coming out, it stores what the
  // child left there and puts the outer value back.
  const Visited_view out = Text_field::update_child(top, [&](Visited_view child) {
    EXPECT_EQ(child.ctx.text_selections, (Text_selections{sel, false}));
    EXPECT_EQ(child.ctx.nearest_text_field, d.field);
    EXPECT_EQ(child.ctx.env.reverse_path, (std::vector<Id>{d.field}));
    // Three positions are inserted at 0, so the caret at 2 moves to 5. The edit also sets the flag
    // that the field shows afterwards as needs_inset_update.
    child.ctx.text_selections = replace(0, 0, 3, *child.ctx.text_selections);
    child.ctx.inflight_splices.insert(Id{55});
    return child;
  });
  const Text_field_record &f = text_field_val_exn(out.view);
  EXPECT_EQ(f.selections.at(Selection::Id{1}), caret(5));
  EXPECT_TRUE(f.needs_inset_update);
  EXPECT_EQ(out.ctx.text_selections, outer);
  // What the child's visit left: the field, not the value from before.
  EXPECT_EQ(out.ctx.nearest_text_field, d.field);
  EXPECT_EQ(out.ctx.inflight_splices, Id_set{Id{55}});
  // Unlike the rest of the context, env describes the place in the tree, so it must be the
  // parent's again after the visit.
  EXPECT_EQ(out.ctx.env, top.ctx.env);

  expect_error(
      [&] {
        Text_field::update_child(top, [](Visited_view child) {
          // The field needs the selections back to store them, so a child's visit that leaves none
          // is an error and not an empty set.
          child.ctx.text_selections.reset();
          return child;
        });
      },
      "\"Option.value_exn None\"");
}

TEST(Walk, NestedTextFieldsRestoreTheOuterSelections) {
  Selection_map outer_sel{{Selection::Id{1}, caret(1)}};
  Selection_map inner_sel{{Selection::Id{2}, caret(0)}};
  // The outer field holds a stack of one paragraph and an inner field, and the two have different
  // selections so that a mix-up shows.
  const Root root =
      For_tree::create_root(field_of(stack_of({paragraph("ab"), field_of(paragraph("x"), inner_sel)}), outer_sel));
  std::optional<Text_selections> seen_after_inner;
  const Id outer_id = id(root.view);
  const Root out = apply_root(
      [&](Visited_view top) {
        return Text_field::update_child(top, [&](Visited_view stack) {
          // Stack::mapi asks for one visitor per child. The paragraph gets one that does nothing,
          // and the inner field gets the one under test.
          return Stack::mapi(stack, [&](std::size_t i, const Stack_override &) -> Visit_fn {
            if (i == 0) return identity;
            return [&](Visited_view inner) {
              Visited_view r = Text_field::update_child(inner, [](Visited_view p) {
                Text_selections moved = value_exn(p.ctx.text_selections);
                moved.selections.at(Selection::Id{2}) = caret(1);
                p.ctx.text_selections = std::move(moved);
                return p;
              });
              // Taken after the inner field has been left but before the outer one stores its
              // result, the only moment at which the restored value can be seen.
              seen_after_inner = r.ctx.text_selections;
              return r;
            };
          });
        });
      },
      root);
  ASSERT_TRUE(seen_after_inner);
  EXPECT_EQ(seen_after_inner->selections, outer_sel);
  // The outer field stores back what the context holds at the end. Were the inner value still
  // there, it would overwrite the outer selections.
  EXPECT_EQ(text_field_val_exn(out.view).selections, outer_sel);
  const View inner = stack_val_exn(text_field_val_exn(out.view).child).children[1].view;
  EXPECT_EQ(text_field_val_exn(inner).selections.at(Selection::Id{2}), caret(1));
  EXPECT_NE(id(inner), outer_id);
}

TEST(Walk, ApplyMergesTheChildsChangesAndKeepsTheParentsEnv) {
  Context parent = Context::of_root(Root_context{});
  parent.env.reverse_path = {Id{8}};
  Env child_env;
  // The child's path has its direct parent, 9, in front of the older 8. It differs from the
  // parent's, so the check on env below can tell which one came back.
  child_env.reverse_path = {Id{9}, Id{8}};
  const View p = paragraph("x");
  // apply runs the visitor under child_env and returns the new view and the merged context: env
  // from the parent, all else from the child.
  auto [v, ctx] = apply(
      parent, child_env,
      [&](Visited_view c) {
        EXPECT_EQ(c.ctx.env, child_env);
        // The visitor changes every part of the context that should survive the merge, so one that
        // failed to come back would be noticed.
        c.ctx.inflight_splices.insert(Id{3});
        c.ctx.root.focus = Id{4};
        c.ctx.nearest_text_field = Id{5};
        c.ctx.text_selections = Text_selections{};
        c.view = paragraph("y");
        return c;
      },
      p);
  EXPECT_EQ(text_val_exn(v).text, "y");
  EXPECT_EQ(ctx.env, parent.env);
  EXPECT_EQ(ctx.inflight_splices, Id_set{Id{3}});
  EXPECT_EQ(ctx.root.focus, Id{4});
  EXPECT_EQ(ctx.nearest_text_field, Id{5});
  EXPECT_EQ(ctx.text_selections, Text_selections{});
}

TEST(Walk, ApplyRootStoresTheRootContextAndChecksSplices) {
  Document d({"ab"});
  // The root part of the context that the walk ends with becomes the context of the new Root. The
  // old Root stays as it was.
  const Root focused = apply_root(
      [](Visited_view v) {
        v.ctx.root.focus = id(v.view);
        return v;
      },
      d.root);
  EXPECT_EQ(focused.ctx.focus, d.field);
  EXPECT_EQ(d.root.ctx.focus, std::nullopt);

  // A splice taken out (its id put in flight) and never put back.
  expect_error(
      [&] {
        // The identifier travels from the paragraph up to the root with the context, and
        // apply_root raises the error because the set is not empty when the walk ends.
        apply_root(
            [&](Visited_view top) {
              return *update_descendant(top, d.paragraphs[0], [](Visited_view p) {
                p.ctx.inflight_splices.insert(Id{4242});
                return p;
              });
            },
            d.root);
      },
      "(\"splices were not empty\" (inflight_splices (4242)))");
}

// ---- Per-kind child visitors ---------------------------------------------------------------

TEST(Walk, StackMapiThreadsTheContextInOrder) {
  // Only the middle child has its own override, so the checks by index would catch a shift by one.
  Stack_override o1;
  o1.main_space_before = Stack_length::dp(3);
  // The list is copied into the arguments and kept, to compare the overrides during the walk and
  // after it.
  std::vector<Stack_child> kids{
      {paragraph("ab"), Stack_override::default_()}, {paragraph("c"), o1}, {paragraph("def"), {}}};
  With::Stack_args sa;
  sa.children = kids;
  const Root root = For_tree::create_root(make_view(With::stack(Default::stack(), sa)));
  std::vector<std::size_t> order;
  std::vector<Metrics> prefixes, suffixes;
  // The function runs with index and override and hands back a visitor, which is then run on the
  // child itself.
  const Visited_view out = Stack::mapi(Visited::of_root(root), [&](std::size_t i, const Stack_override &o) -> Visit_fn {
    EXPECT_EQ(o, kids[i].stack_override);
    // The index is captured by value: it is a parameter of the outer call, which has returned by
    // the time this visitor runs.
    return [&, i](Visited_view c) {
      order.push_back(i);
      prefixes.push_back(c.ctx.env.prefix);
      suffixes.push_back(c.ctx.env.suffix);
      // Each child sees what the previous one left.
      EXPECT_EQ(c.ctx.inflight_splices.size(), i);
      c.ctx.inflight_splices.insert(Id{100 + static_cast<std::int64_t>(i)});
      if (i == 0) {
        // The first paragraph grows by three bytes; the next prefix counts the grown text.
        With::Text_args a;
        a.text = "abxyz";
        // Starts from the child's own record, so its identifier and common part stay and only the
        // text changes.
        c.view = make_view(With::text(text_val_exn(c.view), std::move(a)));
      }
      return c;
    };
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
  // "abxyz" counts 6 positions, so the second child starts at 6 and the third at 6 + 2 = 8. With
  // the old text they would be at 3 and 5.
  EXPECT_EQ(prefixes, (std::vector<Metrics>{{0, 0}, {6, 0}, {8, 0}}));
  // Suffixes cover the children not yet visited: 2 + 4, then 4, then none.
  EXPECT_EQ(suffixes, (std::vector<Metrics>{{6, 0}, {4, 0}, {0, 0}}));
  EXPECT_EQ(out.ctx.inflight_splices.size(), 3u);
  const Stack_record &st = stack_val_exn(out.view);
  // The stack's total is made again from the new children: 6 + 2 + 4 = 12.
  EXPECT_EQ(st.metrics, (Metrics{12, 0}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(st.children[i].stack_override, kids[i].stack_override);
  EXPECT_EQ(id(out.view), id(root.view));
}

TEST(Walk, StackUpdateNth) {
  Document d({"ab", "c", "def"});
  const Visited_view stack = *Visited::descendant(d.visited(), d.stack);
  int visits = 0;
  // The child gets the same prefix and suffix as in a full walk, 3 and 4, although its siblings
  // are not visited.
  const Visited_view out = Stack::update_nth(stack, 1, [&](Visited_view c) {
    ++visits;
    EXPECT_EQ(id(c.view), d.paragraphs[1]);
    EXPECT_EQ(c.ctx.env.prefix, (Metrics{3, 0}));
    EXPECT_EQ(c.ctx.env.suffix, (Metrics{4, 0}));
    return c;
  });
  EXPECT_EQ(visits, 1);
  const auto &before = stack_val_exn(stack.view).children;
  const auto &after = stack_val_exn(out.view).children;
  // Handles are compared. The visited child is included, since its visitor returned the view it
  // was given.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i].view, before[i].view);

  expect_error([&] { Stack::update_nth(stack, 3, identity); }, "(\"View.Update.stack: index out of bounds\" (idx 3))");
}

TEST(Walk, OverlayVisitsMainThenObserver) {
  const Root root = For_tree::create_root(overlay_of(paragraph("main"), paragraph("obs")));
  const Visited_view top = Visited::of_root(root);
  std::vector<std::string> order;
  const Visited_view out = map_children(top, [&](Visited_view c) {
    order.push_back(text_val_exn(c.view).text.str());
    With::Text_args a;
    a.text = text_val_exn(c.view).text.str() + "!";
    c.view = make_view(With::text(text_val_exn(c.view), std::move(a)));
    return c;
  });
  EXPECT_EQ(order, (std::vector<std::string>{"main", "obs"}));
  EXPECT_EQ(text_val_exn(overlay_val_exn(out.view).main).text, "main!");
  EXPECT_EQ(text_val_exn(overlay_val_exn(out.view).observer).text, "obs!");
  // "main!" is five bytes plus one. The observer's text does not count towards the overlay's
  // metrics.
  EXPECT_EQ(metrics(out.view), (Metrics{6, 0}));

  // Visiting the observer leaves the main child as it was.
  const Visited_view obs_only = Overlay::update_observer(top, identity);
  EXPECT_EQ(overlay_val_exn(obs_only.view).main, overlay_val_exn(top.view).main);
  EXPECT_EQ(Visited::overlay_main(top).view, overlay_val_exn(top.view).main);
  EXPECT_EQ(Visited::overlay_observer(top).view, overlay_val_exn(top.view).observer);

  expect_error([&] { Overlay::set_callback(top, Default::overlay().callback); }, "unimplemented");
}

TEST(Walk, ButtonAndScrollVisitTheChildOnlyWhenAsked) {
  With::Button_args ba;
  ba.child = paragraph("b");
  const Root root = For_tree::create_root(scroll_of(make_view(With::button(Default::button(), ba))));
  const Visited_view scroll = Visited::of_root(root);
  int visits = 0;
  // Counts visits over the whole test, so each check below gives the running total.
  const Visit_fn count = [&](Visited_view c) {
    ++visits;
    return c;
  };
  // A null visitor means that the child is not visited, and a missing offset, as in the second
  // call, means that the old one is kept.
  const Visited_view moved = Scroll::update(12.5, nullptr, scroll);
  EXPECT_EQ(visits, 0);
  EXPECT_EQ(scroll_val_exn(moved.view).offset, 12.5);
  EXPECT_EQ(scroll_val_exn(moved.view).child, scroll_val_exn(scroll.view).child);
  const Visited_view visited = Scroll::update(std::nullopt, &count, moved);
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(scroll_val_exn(visited.view).offset, 12.5);

  const Visited_view button = Visited::scroll_child(scroll);
  auto cb = std::make_shared<const Button_callback>([](Button_event, const Root &r) { return r; });
  const Visited_view pressed = Button::update(cb, nullptr, button);
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(button_val_exn(pressed.view).callback, cb);
  // With no callback given, the one set just before is kept while the child is visited, which
  // brings the count to 2.
  const Visited_view both = Button::update(std::nullopt, &count, pressed);
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(button_val_exn(both.view).callback, cb);
}

TEST(Walk, ResponsiveAndLayoutCallbacks) {
  std::optional<Size_constraint> seen;
  auto cb = std::make_shared<const Responsive_callback>([&](const Visited_view &child, const Size_constraint &c) {
    seen = c;
    Visited_view out = child;
    // Only the size is given, so the child's identifier and the rest of its layout stay. The check
    // on the identifier below relies on that.
    out.view = For_layout::update_layout(Size{7, 7}, std::nullopt, std::nullopt, child.view);
    return out;
  });
  With::Responsive_args ra;
  ra.child = paragraph("r");
  ra.callback = cb;
  const Size_constraint constraint{{1, 2}, {30, 40}};
  // The optional has to hold a value before its constraint can be set in the next step.
  ra.common = Common::default_();
  ra.common->size_constraint = constraint;
  const Root root = For_tree::create_root(make_view(With::responsive(Default::responsive(), ra)));
  const Visited_view top = Visited::of_root(root);
  // The callback gets the responsive view's own constraint along with the child, and the view it
  // returns takes the child's place.
  const Visited_view out = For_layout::responsive_apply_callback(top);
  EXPECT_EQ(seen, constraint);
  const View child = responsive_val_exn(out.view).child;
  EXPECT_EQ(common(child).size, (Size{7, 7}));
  EXPECT_EQ(id(child), id(responsive_val_exn(top.view).child));
  EXPECT_EQ(Visited::responsive_child(top).view, responsive_val_exn(top.view).child);
  expect_error([&] { Responsive::set_callback(top, cb); }, "unimplemented");

  // The overlay callback sees the observer and the main child, each with its context.
  std::optional<std::string> seen_main;
  auto ocb = std::make_shared<const Overlay_callback>([&](const Visited_view &obs, const Visited_view &main) {
    seen_main = text_val_exn(main.view).text;
    // The overlay is the root here, so a child's path holds a single identifier.
    EXPECT_EQ(main.ctx.env.reverse_path.size(), 1u);
    Visited_view rebuilt = obs;
    // Passing on the observer's common part keeps its identifier. A paragraph built without it
    // would carry the unmounted one.
    rebuilt.view = paragraph("rebuilt", common(obs.view));
    return rebuilt;
  });
  With::Overlay_args oa;
  oa.main = paragraph("under");
  oa.observer = paragraph("over");
  oa.callback = ocb;
  const Root oroot = For_tree::create_root(make_view(With::overlay(Default::overlay(), oa)));
  const Visited_view ov = For_layout::overlay_apply_callback(Visited::of_root(oroot));
  EXPECT_EQ(seen_main, "under");
  EXPECT_EQ(text_val_exn(overlay_val_exn(ov.view).observer).text, "rebuilt");
  EXPECT_EQ(overlay_val_exn(ov.view).main, overlay_val_exn(oroot.view).main);
}

TEST(For_layout, UpdateLayoutKeepsIdentityAndOtherFields) {
  Document d({"ab"});
  const View v = d.root.view;
  // A missing argument leaves its field as it is. The size is missing here, so the size check
  // below compares with the view before the change.
  const View moved = For_layout::update_layout(std::nullopt, Size_constraint{{1, 1}, {9, 9}}, Point{4, 5}, v);
  EXPECT_EQ(id(moved), id(v));
  EXPECT_EQ(For_layout::origin(moved), (Point{4, 5}));
  EXPECT_EQ(For_layout::size_constraint(moved), (Size_constraint{{1, 1}, {9, 9}}));
  EXPECT_EQ(For_layout::size(moved), For_layout::size(v));
  EXPECT_EQ(text_field_val_exn(moved).child, text_field_val_exn(v).child);
  // Starts from the moved view, so the origin set in the first step must still be there after the
  // second.
  const View sized = For_layout::update_layout(Size{3, 4}, std::nullopt, std::nullopt, moved);
  EXPECT_EQ(For_layout::size(sized), (Size{3, 4}));
  EXPECT_EQ(For_layout::origin(sized), (Point{4, 5}));
}

// ---- Paths and searches ----------------------------------------------------------------------

TEST(Search, UpdateDescendant) {
  Document d({"ab", "c"});
  // Not below: none, and f never runs.
  bool ran = false;
  // The search starts at a leaf and looks for its sibling, which is in the tree but not below the
  // starting view.
  const Visited_view para = *Visited::descendant(d.visited(), d.paragraphs[0]);
  EXPECT_FALSE(update_descendant(para, d.paragraphs[1], [&](Visited_view v) {
    ran = true;
    return v;
  }));
  EXPECT_FALSE(ran);
  // The view's own id: f applies to the view itself.
  const auto self = update_descendant(d.visited(), d.field, [&](Visited_view v) {
    EXPECT_EQ(id(v.view), d.field);
    v.ctx.root.focus = d.field;
    return v;
  });
  ASSERT_TRUE(self);
  EXPECT_EQ(self->ctx.root.focus, d.field);
}

TEST(Search, UpdateDescendantRebuildsOnlyThePath) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back("paragraph " + std::to_string(i));
  Document d(texts);
  Index expected_prefix = 0;
  // Adds up the positions of the 500 paragraphs before the target, independently of the tree's own
  // summaries.
  for (int i = 0; i < 500; ++i) expected_prefix += index::of_paragraph(texts[i]);
  const auto &before = stack_val_exn(scroll_val_exn(text_field_val_exn(d.root.view).child).child).children;
  int visits = 0;
  const Root out = apply_root(
      [&](Visited_view top) {
        return *update_descendant(top, d.paragraphs[500], [&](Visited_view p) {
          // One visit in all: the prefix has to come without running the visitor on the 500
          // paragraphs before it.
          ++visits;
          EXPECT_EQ(p.ctx.env.prefix.text_positions, expected_prefix);
          With::Text_args a;
          a.text = "edited";
          p.view = make_view(With::text(text_val_exn(p.view), std::move(a)));
          return p;
        });
      },
      d.root);
  EXPECT_EQ(visits, 1);
  const auto &after = stack_val_exn(scroll_val_exn(text_field_val_exn(out.view).child).child).children;
  ASSERT_EQ(after.size(), 1000u);
  for (std::size_t i = 0; i < 1000; ++i) {
    if (i == 500) {
      EXPECT_EQ(text_val_exn(after[i].view).text, "edited");
      EXPECT_EQ(id(after[i].view), d.paragraphs[500]);
    } else {
      // Compares node addresses: the other 999 paragraphs must be shared between the old and the
      // new tree, not rebuilt as equal copies.
      EXPECT_EQ(after[i].view.get(), before[i].view.get()) << i;
    }
  }
  // The old tree is untouched.
  EXPECT_EQ(text_val_exn(before[500].view).text, "paragraph 500");
}

TEST(Search, DescendantsPathsAndParents) {
  Document d({"ab", "c", "def"});
  const Visited_view top = d.visited();
  EXPECT_EQ(descendant(top, d.paragraphs[2]), stack_val_exn(*descendant(top, d.stack)).children[2].view);
  EXPECT_EQ(descendant(top, d.field), top.view);
  const Visited_view para = *Visited::descendant(top, d.paragraphs[0]);
  EXPECT_EQ(descendant(para, d.paragraphs[1]), std::nullopt);
  EXPECT_EQ(Visited::descendant(para, d.stack), std::nullopt);

  // The path includes both ends, the starting view first and the target last.
  const auto path = Visited::path_views(top, d.paragraphs[1]);
  ASSERT_TRUE(path);
  std::vector<Id> ids;
  for (const auto &v : *path) ids.push_back(id(v.view));
  EXPECT_EQ(ids, (std::vector<Id>{d.field, d.scroll, d.stack, d.paragraphs[1]}));

  EXPECT_EQ(parent(top, d.paragraphs[1]), d.stack);
  EXPECT_EQ(parent(top, d.scroll), d.field);
  // The scroll lies above the paragraph. Where descendant answers with nothing, parent raises an
  // error, so callers have to know that the child is below.
  expect_error([&] { parent(para, d.scroll); }, "\"parent called but child was not a descendant of parent\"");
}

TEST(Search, CaptureAndBubble) {
  Document d({"ab", "c"});
  const Visited_view top = d.visited();
  // Every node answers with its kind: capture takes the topmost, bubble the deepest.
  auto kind = [](const Visited_view &v) { return std::optional<std::string>(kind_string(v.view)); };
  // The path to the second paragraph is field, scroll, stack, text. Both searches stop at the
  // first answer: capture starts at the field, bubble at the text.
  EXPECT_EQ(Visited::capture(top, d.paragraphs[1], kind), "Text_field");
  EXPECT_EQ(Visited::bubble(top, d.paragraphs[1], kind), "Text");
  // Only some nodes answer.
  auto only_scroll_or_stack = [](const Visited_view &v) -> std::optional<std::string> {
    if (scroll_val(v.view) || stack_val(v.view)) return kind_string(v.view);
    return std::nullopt;
  };
  // The field and the text give no answer here, so capture goes on to the scroll and bubble to the
  // stack.
  EXPECT_EQ(Visited::capture(top, d.paragraphs[1], only_scroll_or_stack), "Scroll");
  EXPECT_EQ(Visited::bubble(top, d.paragraphs[1], only_scroll_or_stack), "Stack");
  // Nothing answers, or the target is not below.
  auto never = [](const Visited_view &) -> std::optional<int> { return std::nullopt; };
  EXPECT_EQ(Visited::capture(top, d.paragraphs[0], never), std::nullopt);
  const Visited_view para = *Visited::descendant(top, d.paragraphs[0]);
  EXPECT_EQ(Visited::bubble(para, d.field, kind), std::nullopt);
}

TEST(Search, ParentMapOutOfStepWithTheTree) {
  Document d({"ab"});
  Visited_view top = d.visited();
  // The map claims a child of the stack that the stack does not hold.
  const Id ghost = Id::make();
  // The stack is the parent and ghost the child. Only this copy of the context changes, so the map
  // disagrees with the tree while the document stays sound.
  top.ctx.root.parent_map = top.ctx.root.parent_map.set_parent(d.stack, ghost);
  const std::string bug = "\"expected child but couldn't find it this is a bug\"";
  // The map leads the search down to the stack, which then has no such child. That is reported as
  // an error, unlike a target the map does not place below the view, which gives an empty result.
  expect_error([&] { Visited::descendant(top, ghost); }, bug);
  expect_error([&] { Visited::path_views(top, ghost); }, bug);
  expect_error([&] { Visited::capture(top, ghost, [](const Visited_view &) { return std::optional<int>(); }); }, bug);
  expect_error([&] { Visited::bubble(top, ghost, [](const Visited_view &) { return std::optional<int>(); }); }, bug);
  expect_error([&] { descendant(top, ghost); }, bug);
  // An update towards it would otherwise be silently dropped.
  expect_error([&] { update_descendant(top, ghost, identity); }, bug);
}

TEST(Search, ChildrenInMapChildrenOrder) {
  Document d({"ab", "c", "def"});
  const Visited_view stack = *Visited::descendant(d.visited(), d.stack);
  const auto kids = Visited::children(stack);
  ASSERT_EQ(kids.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto direct = Visited::descendant(d.visited(), d.paragraphs[i]);
    EXPECT_EQ(kids[i].view, direct->view);
    // Listing the children must hand out the same contexts as walking down from the root, or code
    // that uses one route would see other prefixes than code that uses the other.
    EXPECT_EQ(kids[i].ctx.env, direct->ctx.env);
    EXPECT_EQ(kids[i].ctx.text_selections, direct->ctx.text_selections);
  }
  EXPECT_EQ(Visited::children(d.visited()).size(), 1u);
  EXPECT_TRUE(Visited::children(kids[0]).empty());
}

// ---- Hit testing ---------------------------------------------------------------------------

TEST(Hit_test, OutsideInsideAndNested) {
  // root (0,0,100,100) > stack at (10,10) 50x50 > [a at (5,5) 20x20, b at (5,30) 20x10]
  // In root coordinates: a is (15,15)-(35,35), b is (15,40)-(35,50).
  const View t =
      stack_of({stack_of({paragraph("a", placed({5, 5}, {20, 20})), paragraph("b", placed({5, 30}, {20, 10}))},
                         placed({10, 10}, {50, 50}))},
               placed({0, 0}, {100, 100}));
  const Root root = For_tree::create_root(t);
  const Visited_view top = Visited::of_root(root);
  const View inner = stack_val_exn(root.view).children[0].view;
  const auto &leaves = stack_val_exn(inner).children;
  // An empty expected value means that nothing is hit. Otherwise the deepest view containing the
  // point is expected.
  struct Case {
    Point p;
    std::optional<View> expected;
  };
  // Each step down subtracts the child's origin. For (34, 45) the inner stack sees (24, 35) and b
  // sees (19, 5), inside its 20 by 10. For (35, 35) a sees (20, 20), which is already outside its
  // 20 by 20, so the inner stack is the answer.
  const Case cases[] = {
      {{150, 50}, std::nullopt},                        // outside the root
      {{-1, 0}, std::nullopt},    {{5, 5}, root.view},  // inside the root only
      {{12, 12}, inner},                                // inside the inner stack, outside its children
      {{20, 20}, leaves[0].view},                       // a
      {{34, 45}, leaves[1].view},                       // b
      {{40, 45}, inner},                                // b's rectangle relative to its parent would contain this
      {{35, 35}, inner},                                // right and bottom edges are outside
  };
  for (const Case &c : cases) {
    const auto hit = Visited::hit_test(top, c.p);
    if (!c.expected) {
      EXPECT_FALSE(hit) << c.p.x << "," << c.p.y;
    } else {
      ASSERT_TRUE(hit) << c.p.x << "," << c.p.y;
      // Compares handles, so an equal view elsewhere in the tree would not do.
      EXPECT_EQ(hit->view, *c.expected) << c.p.x << "," << c.p.y;
    }
  }
  // The hit view carries its visiting context.
  const auto a = Visited::hit_test(top, {20, 20});
  EXPECT_EQ(a->ctx.env.reverse_path, (std::vector<Id>{id(inner), id(root.view)}));
  EXPECT_EQ(Visited::origin_from_root(*a), (Point{15, 15}));
  const auto b = Visited::hit_test(top, {20, 45});
  // This point lies in b. Before it comes only "a", with one byte plus one, hence 2.
  EXPECT_EQ(b->ctx.env.prefix, (Metrics{2, 0}));
}

TEST(Hit_test, FirstListedChildWinsOverlaps) {
  const View t = overlay_of(paragraph("main", placed({0, 0}, {50, 50})), paragraph("obs", placed({0, 0}, {50, 50})));
  With::Overlay_args a;
  // overlay_of takes no common part, so the overlay is made again from its record with a size. A
  // point outside the root's own rectangle would hit nothing, whatever its children cover.
  a.common = placed({0, 0}, {50, 50});
  const View sized = make_view(With::overlay(overlay_val_exn(t), a));
  const Root root = For_tree::create_root(sized);
  // Both children cover the point completely, so only their order decides, and the overlay lists
  // main before the observer.
  const auto hit = Visited::hit_test(Visited::of_root(root), {10, 10});
  ASSERT_TRUE(hit);
  EXPECT_EQ(text_val_exn(hit->view).text, "main");
}

}  // namespace
}  // namespace penlark::ui
