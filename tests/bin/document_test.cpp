// The document as a tree of paragraphs: the edits the text field hands to the application, and
// the conversions between the tree and the stored document.
#include "bin/document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "std/error.h"
#include "tests/support/editor_fixture.h"
#include "ui/view_for_tree.h"

namespace penlark::editor::testing {
namespace {

using namespace ui;

// A live tree of the stored document, as a window instantiates it (no edit handler needed).
Root live(const Persist::Document &d) { return For_tree::create_root(template_of_document(d, nullptr)); }

Position at(Index i) { return {i, Affinity::Upstream}; }

Edit edit(std::vector<Pair> ranges, Edit::Content content) {
  Edit e;
  for (auto [a, b] : ranges) e.ranges.push_back({at(a), at(b)});
  e.content = std::move(content);
  return e;
}

std::vector<std::string> paragraphs_of(const Root &r) {
  std::vector<std::string> out;
  const View scroll = children(r.view).at(0);
  for (const auto &c : stack_val_exn(children(scroll).at(0)).children) out.push_back(text_val_exn(c.view).text.str());
  return out;
}

TEST(Document_template, HasTheEditorsShapeAndSpacing) {
  const View t = template_of_document(doc("ab\ncd", {{1, 1}}), nullptr);
  const auto &field = text_field_val_exn(t);
  ASSERT_EQ(field.selections.size(), 1u);
  EXPECT_EQ(field.selections.begin()->second,
            (Selection{{1, Affinity::Upstream}, {1, Affinity::Upstream}, inset::From_left{0}}));
  const auto &scroll = scroll_val_exn(field.child);
  const auto &stack = stack_val_exn(scroll.child);
  EXPECT_EQ(stack.orientation, Orientation::Vertical);
  EXPECT_EQ(stack.leading_space(), Stack_length::dp(30));
  EXPECT_EQ(stack.trailing_space(), Stack_length::dp(30));
  EXPECT_EQ(stack.spacing(), Stack_length::dp(12));
  EXPECT_EQ(stack.cross_space_before(), Stack_length::dp(30));
  EXPECT_EQ(stack.cross_space_after(), Stack_length::dp(30));
  ASSERT_EQ(stack.children.size(), 2u);
  for (const auto &c : stack.children) EXPECT_EQ(c.stack_override, Stack_override::default_());
}

TEST(Document_template, StoredContentsBecomeParagraphsAndComeBackUnchanged) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {""}}, {"a\n\nb", {"a", "", "b"}}, {"a\n", {"a", ""}}, {"\n\n", {"", "", ""}}, {"x", {"x"}},
  };
  for (const auto &[contents, paragraphs] : cases) {
    const auto d = doc(contents, {{5, 2}, {0, 0}});
    EXPECT_EQ(paragraphs_of(live(d)), paragraphs) << contents;
    // Selections keep their order and direction; out-of-text ends were moved into the text.
    Persist::Document expected = d;
    expected.selections[0] = {std::min<std::int64_t>(5, contents.size()), std::min<std::int64_t>(2, contents.size())};
    EXPECT_EQ(root_to_document(live(d)), expected) << contents;
  }
}

TEST(Document_edits, ADeletionAcrossParagraphsLeavesOneParagraph) {
  const Root r = apply_edit(edit({{1, 9}}, std::string()), live(doc("abc\ndef\nghi", {{9, 9}})));
  EXPECT_EQ(root_to_document(r), doc("ahi", {{1, 1}}));
  EXPECT_EQ(r.ctx.parent_map.size(), 3u);  // field, scroll, stack: the removed paragraphs are gone
}

TEST(Document_edits, AnEmptyDeletionChangesNothing) {
  const auto d = doc("abc\ndef", {{2, 5}});
  EXPECT_EQ(root_to_document(apply_edit(edit({{4, 4}}, std::string()), live(d))), d);
}

TEST(Document_edits, AParagraphBreakSplitsAndTheCaretStartsTheNewParagraph) {
  const std::vector<std::pair<Index, std::pair<std::vector<std::string>, Index>>> cases = {
      {1, {{"a", "bc"}, 2}},
      {3, {{"abc", ""}, 4}},
      {0, {{"", "abc"}, 1}},
  };
  for (const auto &[i, expected] : cases) {
    const Root r = apply_edit(edit({{i, i}}, Edit::Newline{}), live(doc("abc", {{i, i}})));
    EXPECT_EQ(paragraphs_of(r), expected.first) << i;
    EXPECT_EQ(root_to_document(r).selections,
              (std::vector<Persist::Stored_selection>{{expected.second, expected.second}}))
        << i;
  }
}

TEST(Document_edits, TypingOverTwoParagraphsJoinsThemThenInserts) {
  const Root r = apply_edit(edit({{2, 6}}, std::string("x")), live(doc("abc\ndef", {{2, 6}})));
  EXPECT_EQ(root_to_document(r), doc("abxf", {{3, 3}}));
}

TEST(Document_edits, TheLastRangeIsAppliedFirst) {
  EXPECT_EQ(root_to_document(apply_edit(edit({{0, 1}, {2, 3}}, std::string("X")), live(doc("abcd", {})))).contents,
            "XbXd");
  EXPECT_EQ(root_to_document(apply_edit(edit({{0, 1}, {2, 3}}, std::string()), live(doc("abcd", {})))).contents, "bd");
}

TEST(Document_edits, SelectionsAtTheJoinStayThere) {
  // "ab" / "cd": carets at the end of the first paragraph and at the start of the second, a
  // selection of the first paragraph and one of the second; the break between goes.
  const Root r =
      apply_edit(edit({{2, 3}}, std::string()), live(doc("ab\ncd", {{2, 2}, {3, 3}, {0, 2}, {3, 5}, {1, 4}})));
  EXPECT_EQ(root_to_document(r), doc("abcd", {{2, 2}, {2, 2}, {0, 2}, {2, 4}, {1, 3}}));
}

TEST(Document_edits, TextWithBreaksBecomesParagraphsAndSelectionsFollow) {
  // A caret at the insertion point and a selection of "c" after it.
  const Root r = apply_edit(edit({{1, 1}}, std::string("x\ny")), live(doc("abc", {{1, 1}, {2, 3}})));
  EXPECT_EQ(paragraphs_of(r), (std::vector<std::string>{"ax", "ybc"}));
  EXPECT_EQ(root_to_document(r), doc("ax\nybc", {{4, 4}, {5, 6}}));
  for (const auto &p : paragraphs_of(r)) EXPECT_EQ(p.find('\n'), std::string::npos);
}

TEST(Document_edits, EditsOutsideTheTextRaiseTheLookupError) {
  try {
    apply_edit(edit({{1, 9}}, std::string()), live(doc("abc", {})));
    FAIL() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), "attempted lookup but failed to find target");
  }
}

TEST(Document_edits, IndexInParentFindsTheChildByIdentifier) {
  const Root r = live(doc("a\nb\nc", {}));
  const View scroll = children(r.view).at(0);
  const View stack = children(scroll).at(0);
  const auto kids = children(stack);
  for (std::size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(index_in_parent(stack, ui::id(kids[i])), i);
  EXPECT_EQ(index_in_parent(stack, ui::id(r.view)), std::nullopt);
}

TEST(Document_edits, EveryEditMarksTheDocumentChangedEvenOneThatChangesNothing) {
  auto editing = std::make_shared<Editing>();
  const auto handler = on_document_edit(editing);
  const Root r = For_tree::create_root(template_of_document(doc("ab", {{2, 2}}), handler));
  ASSERT_FALSE(editing->changed);

  const Root same = (*handler)(edit({{2, 2}}, std::string()), r);
  EXPECT_TRUE(editing->changed);
  editing->changed = false;
  const Root next = (*handler)(edit({{2, 2}}, Edit::Newline{}), same);
  EXPECT_TRUE(editing->changed);
  EXPECT_EQ(root_to_document(next), doc("ab\n", {{3, 3}}));
}

}  // namespace
}  // namespace penlark::editor::testing
