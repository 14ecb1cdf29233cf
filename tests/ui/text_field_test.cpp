// Text fields: creation, focus, counts and the lookups of a paragraph by position or line.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ui/tree_util.h"

namespace penlark::ui {
namespace {

using namespace testing;

// These are 59 characters: six words of nine and five spaces. At 10 a character, starting 30 from
// the left, they would reach 620, so in a field 600 wide they wrap into two lines.
const std::string six_words = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";

// The later caret comes first in the list and must get the lower id, which shows that ids follow
// the list and not the text.
TEST(Text_field, CreateNumbersSelectionsInListOrder) {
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
  // A paragraph of n characters has n + 1 positions: 2 + 1 for "ab" and 59 + 1 for the words.
  EXPECT_EQ(Text_field::text_positions(field_of(r)), 3 + 60);
  // One line for "ab" and two for the wrapped paragraph; this count needs the layout done above.
  EXPECT_EQ(Text_field::softwrap_lines(field_of(r)), 3);
  const Id field_id = id(r.view);
  int visited = 0;
  // The function is run on the field's direct child and not on the views below it, hence the
  // single visit expected.
  Visit_fn f = [&](Visited_view child) {
    ++visited;
    return child;
  };
  // The map given replaces the old one whole, ids included, so the caret made with the field is
  // gone afterwards.
  Selection_map replacement{{Selection::Id{999}, caret(2)}};
  r = apply_root(
      [&](Visited_view v) { return Text_field::focus(Text_field::update(v, replacement, std::nullopt, &f)); }, r);
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(field_of(r).selections, replacement);
  EXPECT_EQ(r.ctx.focus, field_id);
}

TEST(Text_field, LookupByTextPosition) {
  // No layout is done here: positions come from the text alone, unlike the lookup by line.
  Root r = For_tree::create_root(editor_template({"ab", "c"}));
  const Text_field_record &f = field_of(r);
  const Id first = id(paragraph(r, 0));
  const Id second = id(paragraph(r, 1));
  // Position 2 is the end of "ab" and still belongs to it; the second paragraph begins at 3.
  for (auto [index, expected] : {std::pair<Index, Id>{0, first}, {2, first}, {3, second}, {4, second}})
    EXPECT_EQ(Text_field::lookup_by_text_position(f, index), expected) << index;
  // The text ends at 4, so no paragraph in the stack holds 5 and the search fails before it
  // reaches one.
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
    std::vector<Id> expected;
    std::vector<Index> sorted = positions;
    // Sorting puts positions of the same paragraph side by side, so comparing with the last id is
    // enough to drop repeats. For 7, 4, 3, 3, 9, 8, 2 that leaves the first four paragraphs.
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

}  // namespace
}  // namespace penlark::ui
