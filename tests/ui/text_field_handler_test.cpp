// The text field handler on a laid-out editor tree: which spans it hands to the edit handler,
// how it moves selections, and where a character step lands in text that is not ASCII.
#include "ui/text_field_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "std/diag.h"
#include "std/error.h"
#include "tests/ui/tree_util.h"
#include "ui/layout.h"
#include "ui/movement.h"
#include "ui/view_for_tree.h"

namespace penlark::ui {
namespace {

namespace H = Text_field_handler;
using Pair = std::pair<Index, Index>;

// Both ends get the Upstream affinity, so comparing a result with `sel(...)` checks the affinities
// as well as the indexes. The anchor may lie after the extent: sel(7, 2) is a selection made
// backwards.
Selection sel(Index anchor, Index extent, Inset inset = inset::From_left{0}) {
  return {{anchor, Affinity::Upstream}, {extent, Affinity::Upstream}, inset};
}

// The editor's tree with a handler state whose update applies to `root` as the root tree
// does. The edit handler records every edit and leaves the tree as it was.
struct Harness {
  Root root;
  std::vector<Edit> edits;
  H::State state;

  // With `with_handler` false the handler stays a null pointer and the field is built without one.
  Harness(const std::vector<std::string> &paragraphs, const std::vector<Selection> &selections,
          bool with_handler = true) {
    std::shared_ptr<const Edit_handler> handler;
    if (with_handler) {
      // Returning `r` as it came means a second request in the same test still starts from the
      // first text and selections.
      handler = std::make_shared<const Edit_handler>([this](const Edit &e, const Root &r) {
        edits.push_back(e);
        return r;
      });
    }
    // Layout has to come before any command, because vertical moves and insets are worked out from
    // the typeset lines.
    root = testing::laid_out(testing::editor_template(paragraphs, selections, 0, handler), {600, 400});
    // Every update lays the tree out again after `f`, so the next command measures the tree that
    // the last one left. The field is the root view itself, and its id is taken once, here;
    // updates must keep it for the state to go on finding the field.
    state =
        H::create([this](const std::function<Root(Root)> &f) { root = Layout::apply_root(f(root)); }, id(root.view));
  }
  // Both closures hold `this`, so a copy's state would still write to the first object. Deleting
  // the copy constructor also leaves no implicit move, which keeps each harness where it was
  // built.
  Harness(const Harness &) = delete;

  Visited_view field() const { return Visited::of_root(root); }
  std::vector<Selection> selections() const {
    std::vector<Selection> out;
    // The map is walked in id order, and ids are given in list order at creation, so entry i is
    // the i-th selection passed to the constructor, wherever it lies in the text.
    for (const auto &[i, s] : text_field_val_exn(root.view).selections) out.push_back(s);
    return out;
  }
  // The spans of every edit in the order they are applied: an edit's last range first.
  std::vector<Pair> spans() const {
    std::vector<Pair> out;
    for (const auto &e : edits)
      for (auto it = e.ranges.rbegin(); it != e.ranges.rend(); ++it) out.push_back({it->first.index, it->second.index});
    return out;
  }
};

Command del(Movement m) { return command::Delete{m}; }
// Upstream lowers the index and Downstream raises it. The moves further down also use Left and
// Right.
const Movement back = movement::Grapheme{Direction::Upstream};
const Movement forward = movement::Grapheme{Direction::Downstream};

// ---- Deletions: the span handed over ---------------------------------------------------------------

TEST(Text_field_handler, DeleteSendsTheSpanToRemove) {
  struct Case {
    std::vector<std::string> paragraphs;
    Selection selection;
    Command command;
    Pair span;
  };
  // A caret is widened by the movement and the span is what it crossed; a selection that is not
  // empty is removed as it stands, whatever the movement. So sel(7, 2) gives 2 to 7 for a
  // character back and for a word forward alike, with the lower index first. Indexes count bytes,
  // plus one for each paragraph break: "hello" holds 0 to 5 and "world" 6 to 11, and stepping back
  // over the two-byte é goes from 3 to 1.
  const std::vector<Case> cases = {
      {{"hello"}, sel(0, 0), del(back), {0, 0}},  // at the start: an empty span, still sent
      {{"hello"}, sel(4, 4), del(back), {3, 4}},
      {{"hello"}, sel(4, 4), del(forward), {4, 5}},
      {{"hello"}, sel(5, 5), del(forward), {5, 5}},
      {{"hello", "world"}, sel(7, 2), del(back), {2, 7}},
      {{"hello", "world"}, sel(7, 2), del(movement::Word{Direction::Downstream}), {2, 7}},
      {{"hello"}, sel(4, 4), del(movement::Word{Direction::Upstream}), {0, 4}},
      {{"hello"}, sel(4, 4), del(movement::Paragraph_end{}), {4, 5}},
      {{"ab", "c"}, sel(3, 3), del(back), {2, 3}},  // over the break
      {{"a\xC3\xA9"}, sel(3, 3), del(back), {1, 3}},
      {{"hello", "world"}, sel(8, 8), del(movement::Vertical{Vertical_direction::Document_start}), {0, 8}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(penlark::to_sexp(c.command).to_string() + " from " + to_sexp(c.selection).to_string());
    Harness h(c.paragraphs, {c.selection});
    H::action(h.state, c.command);
    // A fatal check, since the next lines index the first edit.
    ASSERT_EQ(h.edits.size(), 1u);
    EXPECT_EQ(h.edits[0].ranges, (std::vector<std::pair<Position, Position>>{
                                     {{c.span.first, Affinity::Upstream}, {c.span.second, Affinity::Upstream}}}));
    // A deletion is a replacement by the empty string; there is no separate kind of edit for it.
    EXPECT_EQ(h.edits[0].content, Edit::Content(std::string()));
  }
}

TEST(Text_field_handler, TextAndBreaksReplaceEverySelection) {
  // The second selection runs backwards, so both a caret and a reversed range go into one request.
  Harness h({"abcdef"}, {sel(1, 1), sel(4, 2)});
  // One edit for the whole request, one range per selection.
  H::action(h.state, command::Insert_new_line{true, '\n'});
  ASSERT_EQ(h.edits.size(), 1u);
  EXPECT_EQ(h.edits[0].ranges.size(), 2u);
  // A break arrives as its own content type and not as the string "\n", so an edit handler has to
  // deal with both alternatives.
  EXPECT_EQ(h.edits[0].content, Edit::Content(Edit::Newline{}));
  // The list gathers edits across requests; without clearing it the size check below would count
  // the earlier one too.
  h.edits.clear();
  H::replace(h.state, "xy", std::nullopt);
  ASSERT_EQ(h.edits.size(), 1u);
  EXPECT_EQ(h.edits[0].ranges.size(), 2u);
  EXPECT_EQ(h.edits[0].content, Edit::Content(std::string("xy")));
  h.edits.clear();
  // An explicit range takes the place of the selections: only 3 to 5 is sent, although the field
  // still has two selections.
  H::replace(h.state, "z", Pair{3, 5});
  EXPECT_EQ(h.spans(), (std::vector<Pair>{{3, 5}}));
}

// The recording handler does not apply the edits: what it receives must give the intended text
// when its ranges are applied one after the other, the last first, each to the text the ones
// after it left (carets one after another need no carrying; overlapping selections do).
TEST(Text_field_handler, TheRangesOfARequestApplyOneAfterTheOther) {
  struct Case {
    std::vector<Selection> selections;
    std::optional<Command> command;  // none: "xy" typed
    std::string after;
  };
  // The first two cases hold the same selections in a different order and must give the same text.
  // In the overlapping case, replacing 2 to 5 first leaves "abxyfgh"; applying 1 to 3 unchanged
  // would then eat the new "x" and give "axyyfgh", so the ranges sent must allow for the overlap.
  // The deletes at 2 and 3 remove 2 to 3 and then 1 to 2, which touch but do not overlap.
  const std::vector<Case> cases = {
      {{sel(1, 1), sel(5, 5), sel(6, 7)}, std::nullopt, "axybcdexyfxyh"},
      {{sel(6, 7), sel(1, 1), sel(5, 5)}, std::nullopt, "axybcdexyfxyh"},
      {{sel(1, 3), sel(2, 5)}, std::nullopt, "axyxyfgh"},
      {{sel(2, 2), sel(5, 5)}, del(back), "acdfgh"},
      {{sel(2, 2), sel(3, 3)}, del(back), "adefgh"},
  };
  for (const Case &c : cases) {
    Harness h({"abcdefgh"}, c.selections);
    if (c.command)
      H::action(h.state, *c.command);
    else
      H::replace(h.state, "xy", std::nullopt);
    std::string text = "abcdefgh";
    // The result is judged by the text alone, so it does not matter here how the request is
    // divided into edits.
    for (const Edit &e : h.edits)
      for (auto it = e.ranges.rbegin(); it != e.ranges.rend(); ++it) {
        // Text positions serve directly as string offsets because there is a single paragraph,
        // which starts at position 0.
        const auto a = static_cast<std::size_t>(it->first.index), b = static_cast<std::size_t>(it->second.index);
        text.replace(a, b - a, std::get<std::string>(e.content));
      }
    EXPECT_EQ(text, c.after) << c.after;
  }
}

TEST(Text_field_handler, WithoutAnEditHandlerNothingIsEdited) {
  Harness h({"abc"}, {sel(1, 1)}, false);
  H::replace(h.state, "x", std::nullopt);
  H::action(h.state, del(back));
  // The way down to the text is field, scroll view, stack, first paragraph.
  EXPECT_EQ(
      text_val_exn(stack_val_exn(scroll_val_exn(text_field_val_exn(h.root.view).child).child).children[0].view).text,
      "abc");
  EXPECT_EQ(h.selections(), (std::vector<Selection>{sel(1, 1)}));
}

// ---- Moves -----------------------------------------------------------------------------------------

TEST(Text_field_handler, MovesCollapseExtendAndClamp) {
  struct Case {
    std::vector<std::string> paragraphs;
    Selection selection;
    Command command;
    Position anchor;
    Position extent;
  };
  // A vertical move to the start of the document ends Upstream, while a character step back at 0
  // ends Downstream, as the first case shows.
  const Position u0{0, Affinity::Upstream};
  // A plain character step from a selection that is not empty only collapses it, to the higher
  // index for Right and the lower for Left. So sel(5, 2) goes to 5 on Right, even though its
  // extent is at 2. A word move starts from the extent instead. Move_selecting leaves the anchor
  // alone, with its affinity, and moves just the extent. At either end of the text the index stays
  // put but the affinity may still change.
  const std::vector<Case> cases = {
      {{"ab"}, sel(0, 0), command::Move{back}, {0, Affinity::Downstream}, {0, Affinity::Downstream}},
      {{"ab"}, sel(2, 2), command::Move{forward}, {2, Affinity::Upstream}, {2, Affinity::Upstream}},
      {{"hello"},
       sel(3, 3),
       command::Move_selecting{movement::Grapheme{Direction::Right}},
       {3, Affinity::Upstream},
       {4, Affinity::Upstream}},
      {{"hello"},
       sel(2, 5),
       command::Move{movement::Grapheme{Direction::Right}},
       {5, Affinity::Upstream},
       {5, Affinity::Upstream}},
      {{"hello"},
       sel(2, 5),
       command::Move{movement::Grapheme{Direction::Left}},
       {2, Affinity::Upstream},
       {2, Affinity::Upstream}},
      {{"hello"},
       sel(5, 2),
       command::Move{movement::Grapheme{Direction::Right}},
       {5, Affinity::Upstream},
       {5, Affinity::Upstream}},
      {{"hello"},
       sel(2, 5),
       command::Move{movement::Word{Direction::Right}},
       {5, Affinity::Upstream},
       {5, Affinity::Upstream}},  // no word after the extent: it stays at the end
      {{"ab", "cd"},
       sel(1, 1),
       command::Move{movement::Vertical{Vertical_direction::Document_end}},
       {5, Affinity::Downstream},
       {5, Affinity::Downstream}},
      {{"ab", "cd"},
       sel(4, 4),
       command::Move_selecting{movement::Vertical{Vertical_direction::Document_start}},
       {4, Affinity::Upstream},
       u0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(penlark::to_sexp(c.command).to_string() + " from " + to_sexp(c.selection).to_string());
    Harness h(c.paragraphs, {c.selection});
    H::action(h.state, c.command);
    ASSERT_EQ(h.selections().size(), 1u);
    EXPECT_EQ(h.selections()[0].anchor, c.anchor);
    EXPECT_EQ(h.selections()[0].extent, c.extent);
    EXPECT_TRUE(h.edits.empty());
  }
}

// The inset is the horizontal place that vertical moves aim at. It has to survive a run of them,
// even where a line is too short or missing, or the caret would drift sideways.
TEST(Text_field_handler, MovesKeepTheirSelectionIdsAndRecomputeTheInsetUnlessVertical) {
  Harness h({"hello", "world"}, {sel(3, 3, inset::From_left{77})});
  const Selection::Id id = text_field_val_exn(h.root.view).selections.begin()->first;
  // There is no line above the first, so the caret goes to the start of the text, yet the inset of
  // 77 is kept.
  H::action(h.state, command::Move{movement::Vertical{Vertical_direction::Line_up}});
  EXPECT_EQ(h.selections()[0].extent, (Position{0, Affinity::Upstream}));
  EXPECT_EQ(h.selections()[0].inset, Inset(inset::From_left{77}));
  H::action(h.state, command::Move{movement::Vertical{Vertical_direction::Line_down}});
  // This second step down has no line below it and ends at the end of the text: 5 + 1 + 5 = 11.
  H::action(h.state, command::Move{movement::Vertical{Vertical_direction::Line_down}});
  EXPECT_EQ(h.selections()[0].extent, (Position{11, Affinity::Downstream}));
  EXPECT_EQ(h.selections()[0].inset, Inset(inset::From_left{77}));
  // A character step is not vertical, so the old inset of 77 is dropped and measured afresh from
  // the new caret: the text begins 30 from the left and each character is 10 wide.
  H::action(h.state, command::Move{back});
  EXPECT_EQ(h.selections()[0].inset, Inset(inset::From_left{30 + 40}));  // caret at 10: "worl|d"
  EXPECT_EQ(text_field_val_exn(h.root.view).selections.begin()->first, id);
}

TEST(Text_field_handler, VerticalMovesAimAtTheInsetFromEitherEdge) {
  // The field is 600 wide: 520 from the right edge is 80 from the left, 50 into the paragraph.
  Harness h({"abcdefgh", "abcdefgh"}, {sel(0, 0, inset::From_right{520})});
  H::action(h.state, command::Move{movement::Vertical{Vertical_direction::Line_down}});
  // The second paragraph starts at 9, after eight characters and the break, and 50 at 10 a
  // character is five characters in.
  EXPECT_EQ(h.selections()[0].extent.index, 9 + 5);
  // Without an inset the position's own place is the aim.
  EXPECT_EQ(Movements::vertical_line_movement(h.field(), {14, Affinity::Downstream}, -1, std::nullopt).index, 5);
}

TEST(Text_field_handler, SelectAllKeepsTheSmallestIdOrMakesOne) {
  Harness h({"ab", "c"}, {sel(1, 1), sel(2, 2)});
  const Selection::Id smallest = text_field_val_exn(h.root.view).selections.begin()->first;
  H::action(h.state, command::Select_all{});
  // This reference reaches into the tree held by `h.root`, so no further command may run before
  // the checks that use it.
  const auto &after = text_field_val_exn(h.root.view).selections;
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.begin()->first, smallest);
  // The end is 2 + 1 + 1 = 4, counting the break between the paragraphs.
  EXPECT_EQ(after.begin()->second,
            (Selection{{0, Affinity::Upstream}, {4, Affinity::Downstream}, inset::From_left{0}}));

  Harness none({"ab"}, {});
  // Ids grow as they are made, so one taken just before the command is a lower bound for the id
  // that the command makes.
  const Selection::Id fresh = Selection::Id::create();
  H::action(none.state, command::Select_all{});
  const auto &made = text_field_val_exn(none.root.view).selections;
  ASSERT_EQ(made.size(), 1u);
  EXPECT_GT(made.begin()->first, fresh);
}

TEST(Text_field_handler, TheSelectionIsTheFirstOnesRange) {
  Harness h({"abcdefghijk"}, {sel(9, 4), sel(1, 1)});
  // First means the lowest id and not the place in the text: sel(1, 1) lies earlier but was made
  // second. The range comes back in ascending order, 4 to 9.
  EXPECT_EQ(H::selection(h.state), (std::optional<Pair>{{4, 9}}));
  Harness none({"abc"}, {});
  EXPECT_EQ(H::selection(none.state), std::nullopt);
}

// ---- Character steps -------------------------------------------------------------------------------

TEST(Text_field_handler, CharacterStepsCrossWholeCharacters) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 18 bytes
  // Four code points of four bytes each, two to a flag, so a step must cover 8 bytes and stop
  // between the flags.
  const std::string flags = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";           // FR DE
  const std::string jamo = "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8";  // one Hangul syllable in three parts
  struct Case {
    std::vector<std::string> paragraphs;
    Index from;
    bool forward;
    Index to;
  };
  // The stray byte's literals are split because a hex escape takes in every hex digit after it,
  // and "a" is one. Steps at either end of the text stay where they are.
  const std::vector<Case> cases = {
      {{"abc"}, 1, false, 0},
      {{"abc"}, 1, true, 2},
      {{"abc"}, 0, false, 0},
      {{"abc"}, 3, true, 3},
      {{"a\xC3\xA9"}, 3, false, 1},
      {{"a\xC3\xA9"}, 1, true, 3},
      {{"e\xCC\x81x"}, 3, false, 0},  // e + combining acute
      {{"e\xCC\x81x"}, 0, true, 3},
      {{family}, 18, false, 0},
      {{"a" + family + "b"}, 1, true, 19},
      {{flags}, 16, false, 8},
      {{flags}, 0, true, 8},
      {{flags}, 8, true, 16},
      {{jamo}, 9, false, 0},
      {{jamo}, 0, true, 9},
      {{"\xFF"
        "a"},
       0,
       true,
       1},  // a stray byte is a character of its own
      {{"\xFF"
        "a"},
       2,
       false,
       1},
      {{"a\xC3\xA9", "b"}, 4, false, 3},  // the break is one step
      {{"a\xC3\xA9", "b"}, 3, true, 4},
      {{std::string("x") + "\xE6\x97\xA5"}, 4, false, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.paragraphs[0] + " from " + std::to_string(c.from) + (c.forward ? " forward" : " back"));
    // No selections are needed, as the movement is asked for directly from a given position.
    Harness h(c.paragraphs, {});
    const Position p = Movements::writing_movement(h.field(), {c.from, Affinity::Upstream}, c.forward ? forward : back,
                                                   inset::From_left{0});
    EXPECT_EQ(p.index, c.to);
    // The affinity follows the direction of the step even when the index does not change.
    EXPECT_EQ(p.affinity, c.forward ? Affinity::Upstream : Affinity::Downstream);
  }
}

// ---- Failures --------------------------------------------------------------------------------------

void expect_error(const std::function<void()> &f, const std::string &message) {
  try {
    f();
    // Reached only when `f` returns without throwing. An exception of another type is not caught
    // here and goes on to the test framework.
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), message);
  }
}

TEST(Text_field_handler, ReadsFailWhenTheFieldCannotBeFound) {
  Harness h({"abc"}, {sel(1, 1)});
  // An update that never runs its argument gives nothing to read.
  H::State silent = H::create([](const std::function<Root(Root)> &) {}, h.state.id);
  expect_error([&] { H::selection(silent); }, "Option.value_exn None");

  // An identifier that is not in the tree, or names a paragraph.
  H::State stranger = H::create(h.state.update, Id::make());
  // The update is the working one of `h`, so it is only the unknown id that makes the command
  // fail.
  expect_error([&] { H::action(stranger, command::Select_all{}); }, "Option.value_exn None");
  const View scroll = text_field_val_exn(h.root.view).child;
  const View paragraph = stack_val_exn(scroll_val_exn(scroll).child).children.at(0).view;
  H::State not_a_field = H::create(h.state.update, id(paragraph));
  // The paragraph is found in the tree but is not a text field, and it fails with the same message
  // as a missing id.
  expect_error([&] { H::selection(not_a_field); }, "Option.value_exn None");
}

TEST(Text_field_handler, AFieldThatLeavesTheTreeBetweenReadAndWriteIsAnError) {
  Harness h({"abc"}, {sel(1, 1)});
  // A second tree has a field with an id of its own, so the id in `h.state` finds nothing there.
  Harness other({"xyz"}, {sel(1, 1)});
  int calls = 0;
  // The first update (the read) sees the field; the next one a tree without it.
  H::State state = H::create(
      [&](const std::function<Root(Root)> &f) {
        // A move reads in one update and writes in another. The counter sends the first to the
        // tree with the field and later ones to the tree without it.
        if (calls++ == 0)
          h.root = f(h.root);
        else
          other.root = f(other.root);
      },
      h.state.id);
  expect_error([&] { H::action(state, command::Move{back}); },
               "TODO: handle when text field is removed from the tree? 1");
}

TEST(Text_field_handler, CancelKeepsTheMainSelectionAlone) {
  struct Case {
    std::vector<Selection> before;
    std::vector<Selection> after;
  };
  // A selection that is kept is not collapsed: sel(5, 7) comes through as a range with its
  // direction.
  const std::vector<Case> cases = {
      // The main selection is the first made, wherever it lies.
      {{sel(5, 7), sel(1, 1), sel(9, 3)}, {sel(5, 7)}},
      {{sel(2, 2), sel(4, 4)}, {sel(2, 2)}},
      // One selection, or none, stays as it is.
      {{sel(8, 2)}, {sel(8, 2)}},
      {{}, {}},
  };
  for (const auto &c : cases) {
    Harness h({"abcdef", "ghij"}, c.before);
    std::vector<std::string> lines;
    // `lines` is declared before the capture, so it is still there for as long as the capture can
    // write to it.
    Diag_capture capture([&](std::string_view l) { lines.emplace_back(l); });
    H::action(h.state, command::Cancel{});
    EXPECT_EQ(h.selections(), c.after) << c.before.size();
    // The message after the check is evaluated only if it fails, so `front()` is not called on an
    // empty list.
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_TRUE(h.edits.empty());
  }
}

TEST(Text_field_handler, CommandsNotActedUponOnlyPrint) {
  Harness h({"abc"}, {sel(1, 1)});
  std::vector<std::string> lines;
  Diag_capture capture([&](std::string_view l) { lines.emplace_back(l); });
  H::action(h.state, command::Scroll{Vertical_direction::Line_down});
  H::action(h.state, command::Select_line{});
  // Each command prints one line. A command with a value prints as a list, and one without as a
  // bare word.
  EXPECT_EQ(lines, (std::vector<std::string>{R"(("action not yet implemented" (action (Scroll Line_down))))",
                                             R"(("action not yet implemented" (action Select_line)))"}));
  EXPECT_EQ(h.selections(), (std::vector<Selection>{sel(1, 1)}));
  EXPECT_TRUE(h.edits.empty());
}

}  // namespace
}  // namespace penlark::ui
