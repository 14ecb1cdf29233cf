// Replacing a stack's children, with the parent map and the selections following.
#include <gtest/gtest.h>

#include "tests/ui/tree_util.h"

namespace penlark::ui {
namespace {

using namespace testing;

// Each paragraph takes its bytes plus one for the break, so "ab" covers [0, 3) and "c" starts at
// 3. The carets thus stand before, at and after the insertion point, and "xyz" moves the last two
// by 4.
TEST(Stack, ReplaceInsertsWithFreshIdentifiers) {
  Root r = For_tree::create_root(editor_template({"ab", "c"}, {caret(1), caret(3), caret(4)}));
  const Id stack_id = id(scroll_of_root(r).child);
  const Id before_max = id(paragraph(r, 1));
  const std::size_t entries = r.ctx.parent_map.size();
  r = apply_root(
      [&](Visited_view v) {
        return value_exn(update_descendant(v, stack_id, [](Visited_view s) {
          // The child range is half-open: [1, 1) removes nothing and inserts before child 1.
          return Stack::replace(s, 1, 1, {{Text::create("xyz"), Stack_override::default_()}});
        }));
      },
      r);
  ASSERT_EQ(stack_of(r).children.size(), 3u);
  EXPECT_EQ(text_val_exn(paragraph(r, 1)).text, "xyz");
  const Id fresh = id(paragraph(r, 1));
  EXPECT_GT(fresh, before_max);
  EXPECT_EQ(r.ctx.parent_map.parent(fresh), stack_id);
  // A text child adds a single entry; the existing children keep theirs.
  EXPECT_EQ(r.ctx.parent_map.size(), entries + 1);
  auto s = selections_of(r);
  EXPECT_EQ(s[0].extent.index, 1);
  EXPECT_EQ(s[1].extent.index, 3 + 4);  // at the insertion point: after the new paragraph
  EXPECT_EQ(s[2].extent.index, 4 + 4);
}

// Two children take the place of one, so the removed identifier must leave the parent map while
// the carets move by the difference in positions.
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
  // The caret at the end of "de" loses the 2 positions of "c" and gains the 5 of "q" and "rs": 7
  // becomes 10.
  EXPECT_EQ(s[1].extent.index, 7 - 2 + 5);
  // The stack now has four children, so a range ending at 5 is refused with an error. The result
  // is not assigned to r; only the message is looked at.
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

}  // namespace
}  // namespace penlark::ui
