// The document as a tree of paragraphs: the edits the text field hands to the application (an
// edit of many ranges at once against the same ranges one after another among them), and the
// conversions between the tree and the stored document.
#include "bin/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "std/error.h"
#include "tests/support/editor_fixture.h"
#include "ui/layout.h"
#include "ui/text_field_handler.h"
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


// An edit of many ranges at once (a keystroke with several carets) against the same ranges
// applied one after another by the tree's own operations, each moving every selection: the
// text, the paragraphs and every selection (ends, affinities, insets) must come out the same.

// Everything the two ways of editing must agree on.
void expect_same(const Root &fast, const Root &plain) {
  EXPECT_EQ(paragraphs_of(fast), paragraphs_of(plain));
  const auto &f = text_field_val_exn(fast.view);
  const auto &p = text_field_val_exn(plain.view);
  // In id order; the ids themselves may differ between two trees made from one template.
  auto listed = [](const Selection_map &m) {
    std::string out;
    for (const auto &[sid, s] : m) out += to_sexp(s).to_string() + "\n";
    return out;
  };
  EXPECT_EQ(listed(f.selections), listed(p.selections));
  EXPECT_EQ(f.needs_inset_update, p.needs_inset_update);
  EXPECT_EQ(fast.ctx.parent_map.size(), plain.ctx.parent_map.size());
}

struct Random {
  std::mt19937 rng;
  explicit Random(unsigned seed) : rng(seed) {}
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  Index between(Index lo, Index hi) { return std::uniform_int_distribution<Index>(lo, hi)(rng); }

  // A few short paragraphs, empty ones included, so that ends meet often.
  std::vector<std::string> paragraphs() {
    std::vector<std::string> out(static_cast<std::size_t>(1 + below(4)));
    for (auto &p : out) p = std::string("abcdef").substr(0, static_cast<std::size_t>(below(6)));
    return out;
  }
  // Carets and selections of either direction anywhere in `positions` indices, so that they
  // overlap, touch and coincide.
  std::vector<Selection> selections(Index positions) {
    std::vector<Selection> out(static_cast<std::size_t>(below(7)));
    for (auto &s : out) {
      s.anchor = {between(0, positions - 1), below(2) ? Affinity::Upstream : Affinity::Downstream};
      s.extent = below(3) == 0 ? Position{s.anchor.index, Affinity::Downstream}
                               : Position{between(0, positions - 1), Affinity::Upstream};
      s.inset = below(2) ? Inset{inset::From_left{static_cast<double>(below(50))}}
                         : Inset{inset::From_right{static_cast<double>(below(50))}};
    }
    return out;
  }
  Edit::Content content() {
    switch (below(9)) {
      case 8: {
        // A paste of many lines, short and empty ones, some runs ending in a break: the
        // paragraphs after the first are made into runs of paragraphs not made into nodes.
        std::string many;
        for (int line = 0, lines = 63 + below(40); line < lines; ++line)
          many += std::string("ab").substr(0, static_cast<std::size_t>(below(3))) + "\n";
        if (below(2)) many += "c";
        return many;
      }
      case 0:
        return std::string();
      case 1:
        return std::string("x");
      case 2:
        return std::string("yz");
      case 3:
        return std::string("\n");
      case 4:
        return Edit::Newline{};
      case 5:
        return std::string("p\nq");
      case 6:
        return std::string("\n\n");
      default:
        return std::string("r\n");
    }
  }
};

Index positions_of(const std::vector<std::string> &paragraphs) {
  Index n = 0;
  for (const auto &p : paragraphs) n += index::of_paragraph(p);
  return n;
}

Index added_by(const Edit::Content &c) {
  if (const auto *s = std::get_if<std::string>(&c)) return static_cast<Index>(s->size());
  return 1;
}

TEST(Multi_range_edit, AllRangesAtOnceMatchOneRangeAfterAnother) {
  Random r(20261215);
  for (int trial = 0; trial < 3000; ++trial) {
    const auto paragraphs = r.paragraphs();
    Index positions = positions_of(paragraphs);
    const Root before = For_tree::create_root(make_template(paragraphs, r.selections(positions), nullptr));
    // Ranges in the order they are applied, each in the text the ones before it left:
    // overlapping, touching and covering the text already inserted.
    Edit edit;
    edit.content = r.content();
    // Now and then every range has a text of its own (as a replacement of every match does).
    const bool own = r.below(3) == 0;
    const int n = 1 + r.below(5);
    for (int k = 0; k < n; ++k) {
      const Index a = r.between(0, positions - 1);
      const Index b = r.below(3) == 0 ? a : r.between(a, positions - 1);
      edit.ranges.insert(edit.ranges.begin(), {{a, Affinity::Upstream}, {b, Affinity::Downstream}});
      Edit::Content content = edit.content;
      if (own) {
        content = r.content();
        const auto *text = std::get_if<std::string>(&content);
        edit.contents.insert(edit.contents.begin(), text ? *text : std::string("\n"));
        content = edit.contents.front();
      }
      positions += added_by(content) - (b - a);
    }
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << to_sexp(root_to_document(before)).to_string());
    expect_same(apply_edit(edit, before), apply_edit_per_range(edit, before));
    if (::testing::Test::HasFailure()) break;
  }
}

// Ranges in document order, each within one paragraph, with texts holding no break (every
// match of a search replaced): the pass that rewrites each paragraph once for all its ranges
// gives what one range after another gives.
TEST(Multi_range_edit, RangesWithinParagraphsInDocumentOrderMatchOneRangeAfterAnother) {
  Random r(31);
  for (int trial = 0; trial < 2000; ++trial) {
    const auto paragraphs = r.paragraphs();
    const Root before =
        For_tree::create_root(make_template(paragraphs, r.selections(positions_of(paragraphs)), nullptr));
    Edit edit;
    const bool own = r.below(2) == 0;
    edit.content = std::string(own ? "" : "xy").substr(0, static_cast<std::size_t>(r.below(3)));
    Index p = 0;
    for (const std::string &para : paragraphs) {
      Index at = p;
      const Index end = p + static_cast<Index>(para.size());
      while (at <= end && r.below(3) != 0) {
        const Index a = r.between(at, end);
        const Index b = r.between(a, end);
        edit.ranges.push_back({{a, Affinity::Upstream}, {b, Affinity::Downstream}});
        if (own) edit.contents.push_back(std::string("pqr").substr(0, static_cast<std::size_t>(r.below(4))));
        at = b;
      }
      p = end + 1;
    }
    if (edit.ranges.empty()) continue;
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << to_sexp(root_to_document(before)).to_string());
    expect_same(apply_edit(edit, before), apply_edit_per_range(edit, before));
    if (::testing::Test::HasFailure()) break;
  }
}

// The text field handler turns a keystroke into one edit whose ranges are the selections'
// spans, overlapping ones merged or carried over each other; applied at once or range by
// range, it gives the same document.
TEST(Multi_range_edit, KeystrokesWithManySelectionsMatchOneRangeAfterAnother) {
  namespace H = Text_field_handler;
  Random r(7);
  const std::vector<std::function<void(const H::State &)>> keys = {
      [](const H::State &s) { H::replace(s, "x", std::nullopt); },
      [](const H::State &s) { H::replace(s, "a\nb", std::nullopt); },
      [](const H::State &s) {
        H::action(s, command::Insert_new_line{true, '\n'});
      },
      [](const H::State &s) { H::action(s, command::Insert_tab{}); },
      [](const H::State &s) { H::action(s, command::Delete{Movement{movement::Grapheme{Direction::Upstream}}}); },
      [](const H::State &s) { H::action(s, command::Delete{Movement{movement::Grapheme{Direction::Downstream}}}); },
      [](const H::State &s) { H::action(s, command::Delete{Movement{movement::Word{Direction::Upstream}}}); },
  };
  for (int trial = 0; trial < 300; ++trial) {
    const auto paragraphs = r.paragraphs();
    const auto selections = r.selections(positions_of(paragraphs));
    const auto &key = keys[static_cast<std::size_t>(r.below(static_cast<int>(keys.size())))];
    auto run = [&](Root (*apply)(const Edit &, const Root &)) {
      Root root = For_tree::update_root_context(
          For_tree::create_root(make_template(paragraphs, selections, std::make_shared<const Edit_handler>(apply))),
          [](Root_context c) {
            c.size = {600, 400};
            return c;
          });
      root = Layout::apply_root(root);
      const H::State state =
          H::create([&](const std::function<Root(Root)> &f) { root = Layout::apply_root(f(root)); }, id(root.view));
      key(state);
      return root;
    };
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    expect_same(run(&apply_edit), run(&apply_edit_per_range));
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace penlark::editor::testing
