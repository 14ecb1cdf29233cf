// Mouse gestures on a small tree: buttons pressed and released as the pointer follows, text
// selections started, dragged and committed, where a press lands and the secondary button's
// press. Through the window: a click lands between whole
// characters, where the text is drawn (right-to-left lines too); double and triple clicks select
// words and paragraphs (and their drags extend by them); Shift+click extends the selection to
// the click; Ctrl+click and Ctrl+drag add selections.
#include "ui/gesture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "os/platform.h"
#include "std/error.h"
#include "tests/support/editor_fixture.h"
#include "tests/ui/tree_util.h"
#include "ui/layout.h"
#include "ui/view.h"
#include "ui/view_for_tree.h"

namespace penlark::ui {
namespace {

using os::Mouse_kind;

Root laid_out(const View &t, Size size = {600, 400}) {
  Root r = For_tree::update_root_context(For_tree::create_root(t), [&](Root_context c) {
    c.size = size;
    return c;
  });
  return Layout::apply_root(r);
}

Stack_child fixed(View v, double width, double height) {
  Stack_override o;
  o.size = fit::Fit_none{Stack_length::dp(height), Stack_length::dp(width)};
  return {std::move(v), o};
}

View button_of(View child, std::vector<Button_event> *events) {
  With::Button_args args;
  args.child = std::move(child);
  if (events)
    args.callback = std::make_shared<const Button_callback>([events](Button_event e, const Root &r) {
      events->push_back(e);
      return r;
    });
  return make_view(With::button(Default::button(), std::move(args)));
}

View empty() { return make_view(Default::empty()); }

// A text field holding a stack: a 100 x 50 button at the top left, then the paragraph "abc"
// at y = 50 (characters 10 points wide).
struct Button_tree {
  std::vector<Button_event> events;
  Root root;
  explicit Button_tree(bool with_callback = true) {
    View stack = Stack::create({fixed(button_of(empty(), with_callback ? &events : nullptr), 100, 50),
                                {Text::create("abc"), Stack_override::default_()}});
    root = laid_out(Text_field::create({}, nullptr, stack));
  }
  Button_tree(const Button_tree &) = delete;
  Id field_id() const { return id(root.view); }
  const Text_field_record &field() const { return text_field_val_exn(root.view); }
  void step(Mouse_kind kind, Point p) { root = Layout::apply_root(Gesture::handle(root, p, kind)); }
};

const Point on_button{20, 20};
const Point off_button{300, 300};
Point on_text(int k) { return {10.0 * k + 1, 55}; }

TEST(Gesture, ButtonPressesFollowThePointer) {
  using E = Button_event;
  struct Case {
    std::string name;
    std::vector<std::pair<Mouse_kind, Point>> steps;
    std::vector<E> events;
  };
  const std::vector<Case> cases = {
      {"press and release inside",
       {{Mouse_kind::Down, on_button}, {Mouse_kind::Up, on_button}},
       {E::Pressed, E::Clicked}},
      {"drag out and release outside",
       {{Mouse_kind::Down, on_button}, {Mouse_kind::Drag, off_button}, {Mouse_kind::Up, off_button}},
       {E::Pressed, E::Canceled}},
      {"drag out and back in",
       {{Mouse_kind::Down, on_button},
        {Mouse_kind::Drag, off_button},
        {Mouse_kind::Drag, off_button},
        {Mouse_kind::Drag, on_button},
        {Mouse_kind::Up, on_button}},
       {E::Pressed, E::Canceled, E::Pressed, E::Clicked}},
      {"release inside after leaving",
       {{Mouse_kind::Down, on_button}, {Mouse_kind::Drag, off_button}, {Mouse_kind::Up, on_button}},
       {E::Pressed, E::Canceled, E::Clicked}},
      {"a press elsewhere cancels",
       {{Mouse_kind::Down, on_button}, {Mouse_kind::Down, {-5, -5}}},
       {E::Pressed, E::Canceled}},
      {"drag and release with nothing pressed", {{Mouse_kind::Drag, on_button}, {Mouse_kind::Up, on_button}}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Button_tree t;
    for (const auto &[kind, p] : c.steps) t.step(kind, p);
    EXPECT_EQ(t.events, c.events);
    if (c.steps.back().first != Mouse_kind::Drag) {
      EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(t.root.ctx.mouse_action));
    }
    // A press on a button inside a text field is a button press, not a selection.
    EXPECT_TRUE(t.field().selections.empty());
    EXPECT_EQ(t.root.ctx.focus, std::nullopt);
  }
}

TEST(Gesture, AButtonWithoutACallbackCanBePressedAndReleased) {
  Button_tree t(false);
  t.step(Mouse_kind::Down, on_button);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Button_press>(t.root.ctx.mouse_action));
  t.step(Mouse_kind::Drag, off_button);
  t.step(Mouse_kind::Up, on_button);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(t.root.ctx.mouse_action));
}

TEST(Gesture, AGestureWhoseButtonLeftTheTreeEndsQuietly) {
  for (Mouse_kind kind : {Mouse_kind::Drag, Mouse_kind::Up}) {
    Button_tree t;
    t.root = For_tree::update_root_context(t.root, [](Root_context c) {
      c.mouse_action = mouse_action::Button_press{Id::make(), true};
      return c;
    });
    t.step(kind, on_button);
    EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(t.root.ctx.mouse_action));
    EXPECT_TRUE(t.events.empty());
  }
}

TEST(Gesture, APressOnTextStartsASelectionThatAnotherPressCommits) {
  Button_tree t;
  t.step(Mouse_kind::Down, on_text(1));
  EXPECT_EQ(t.root.ctx.focus, t.field_id());
  t.step(Mouse_kind::Drag, on_text(3));
  EXPECT_TRUE(t.field().selections.empty());
  // Pressing the button ends the drag: the selection is committed as it stood.
  t.step(Mouse_kind::Down, on_button);
  ASSERT_EQ(t.field().selections.size(), 1u);
  const Selection &s = t.field().selections.begin()->second;
  EXPECT_EQ(s.anchor.index, 1);
  EXPECT_EQ(s.extent.index, 3);
  EXPECT_EQ(t.events, (std::vector<Button_event>{Button_event::Pressed}));
}

TEST(Gesture, APressOutsideEveryViewCommitsTheDraggedSelection) {
  Button_tree t;
  t.step(Mouse_kind::Down, on_text(0));
  t.step(Mouse_kind::Drag, on_text(2));
  t.step(Mouse_kind::Down, {-10, -10});
  ASSERT_EQ(t.field().selections.size(), 1u);
  EXPECT_EQ(t.field().selections.begin()->second.extent.index, 2);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(t.root.ctx.mouse_action));
}

TEST(Gesture, AReleaseWithNoTextUnderItKeepsTheExtentAndTakesItsPlace) {
  // A field with nothing in it gives no text position anywhere.
  Root root = laid_out(Text_field::create({}, nullptr, empty()));
  const Id field = id(root.view);
  const Selection dragged{{1, Affinity::Upstream}, {2, Affinity::Upstream}, inset::From_left{0}};
  root = For_tree::update_root_context(root, [&](Root_context c) {
    c.mouse_action = mouse_action::Text_selection{field, dragged};
    return c;
  });
  const Selection::Id before = Selection::Id::create();
  root = Gesture::handle(root, {42, 7}, Mouse_kind::Up);
  const auto &selections = text_field_val_exn(root.view).selections;
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_GT(selections.begin()->first, before);
  EXPECT_EQ(selections.begin()->second,
            (Selection{{1, Affinity::Upstream}, {2, Affinity::Upstream}, inset::From_left{42}}));
  EXPECT_EQ(root.ctx.focus, field);

  // A press there focuses the field, empties it and starts nothing.
  root = Gesture::handle(root, {5, 5}, Mouse_kind::Down);
  EXPECT_TRUE(text_field_val_exn(root.view).selections.empty());
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(root.ctx.mouse_action));
  EXPECT_EQ(root.ctx.focus, field);
}

TEST(Gesture, ADraggedSelectionWhoseFieldLeftTheTreeIsDropped) {
  Button_tree t;
  t.root = For_tree::update_root_context(t.root, [](Root_context c) {
    c.mouse_action = mouse_action::Text_selection{Id::make(), Selection{}};
    return c;
  });
  const Root after = Gesture::cancel(t.root);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(after.ctx.mouse_action));
  EXPECT_TRUE(text_field_val_exn(after.view).selections.empty());
  // A drag or release of it ends the same way.
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(
      Gesture::handle(t.root, on_text(1), Mouse_kind::Up).ctx.mouse_action));
}

TEST(Gesture, UpdatingTheSelectionsOfAMissingFieldIsAnError) {
  Button_tree t;
  try {
    Gesture::update_selections(t.root, Id::make(), [](const Selection_map &m) { return m; });
    FAIL() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), "Option.value_exn None");
  }
}

TEST(Gesture, APressOnEmptySpaceLeavesTheFocusWhereItWas) {
  // A stack holding a 200 x 100 text field; the rest of the window is the stack itself.
  View field = Text_field::create({}, nullptr, Stack::create({{Text::create("abc"), Stack_override::default_()}}));
  Root root = laid_out(Stack::create({fixed(field, 200, 100)}));
  root = Layout::apply_root(Gesture::handle(root, {5, 5}, Mouse_kind::Down));
  root = Layout::apply_root(Gesture::handle(root, {5, 5}, Mouse_kind::Up));
  const std::optional<Id> focused = root.ctx.focus;
  ASSERT_TRUE(focused.has_value());
  root = Layout::apply_root(Gesture::handle(root, {400, 300}, Mouse_kind::Down));
  EXPECT_EQ(root.ctx.focus, focused);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(root.ctx.mouse_action));
}

// ---- Where a press lands, and the secondary button ----------------------------------------------

// The editor's tree: "abcdefgh" and "ijkl", text 30 points in, paragraph 0's line at 30..48 and
// paragraph 1's at 60..78; characters 10 points wide.
Root editor_tree(const std::vector<Selection> &selections) {
  return laid_out(ui::testing::editor_template({"abcdefgh", "ijkl"}, selections));
}
Point before_char(int k, int paragraph = 0) { return {30 + 10.0 * k + 2, 35 + 30.0 * paragraph}; }

std::vector<Selection> selections_of(const Root &r) {
  std::vector<Selection> out;
  for (const auto &[sid, s] : text_field_val_exn(r.view).selections) out.push_back(s);
  return out;
}

TEST(Gesture, APressLandsInTheFieldAndTheSelectedSpanIsHalfOpen) {
  const Root r = editor_tree({ui::testing::range(6, 2), ui::testing::caret(10)});
  const Id field = id(r.view);
  EXPECT_EQ(Gesture::position_at(r, before_char(3)),
            (std::optional<std::pair<Id, Position>>{{field, {3, Affinity::Downstream}}}));
  EXPECT_EQ(Gesture::position_at(r, before_char(1, 1))->second.index, 10);
  struct Case {
    Index index;
    std::optional<std::pair<Index, Index>> span;
  };
  // The reversed selection spans [2, 6); a caret spans nothing.
  const std::vector<Case> cases = {
      {1, std::nullopt}, {2, {{2, 6}}}, {5, {{2, 6}}}, {6, std::nullopt}, {10, std::nullopt}};
  for (const Case &c : cases) EXPECT_EQ(Gesture::selected_span_at(r, field, c.index), c.span) << c.index;
  EXPECT_EQ(Gesture::selected_span_at(r, Id::make(), 3), std::nullopt);
}

TEST(Gesture, ASecondaryPressOutsideTheSelectionsMovesTheCaretThereInsideKeepsThem) {
  const std::vector<Selection> before = {ui::testing::range(2, 6), ui::testing::caret(10)};
  const Root inside = Layout::apply_root(Gesture::secondary_press(editor_tree(before), before_char(4)));
  EXPECT_EQ(selections_of(inside), before);
  EXPECT_EQ(inside.ctx.focus, id(inside.view));

  const Root outside = Layout::apply_root(Gesture::secondary_press(editor_tree(before), before_char(7)));
  ASSERT_EQ(selections_of(outside).size(), 1u);
  EXPECT_EQ(selections_of(outside)[0].extent.index, 7);
  EXPECT_TRUE(selections_of(outside)[0].collapsed());
  EXPECT_EQ(outside.ctx.focus, id(outside.view));

  // A drag in progress ends first, its selection committed as it stands.
  Root dragging = Layout::apply_root(Gesture::handle(editor_tree({}), before_char(1), Mouse_kind::Down));
  dragging = Layout::apply_root(Gesture::handle(dragging, before_char(5), Mouse_kind::Drag));
  const Root pressed = Layout::apply_root(Gesture::secondary_press(dragging, before_char(3)));
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(pressed.ctx.mouse_action));
  ASSERT_EQ(selections_of(pressed).size(), 1u);
  EXPECT_EQ(to_range(selections_of(pressed)[0]), (std::pair<Index, Index>{1, 5}));
}

}  // namespace
}  // namespace penlark::ui

namespace penlark::editor::testing {
namespace {

using headless::Mouse;

// "foo, bar.baz (qux)" holds indices 0..18 and "héllo wörld" 19..32; the words are "foo" [0, 3),
// "bar.baz" [5, 12), "qux" [14, 17), "héllo" [19, 25) and "wörld" [26, 32).
const std::string text = "foo, bar.baz (qux)\nh\xC3\xA9llo w\xC3\xB6rld";

// On the left part of the k-th character of a paragraph's first line (so that a press there
// lands before it); paragraph 1 is one line and a gap (30 points) lower.
Point at_char(int k, int paragraph = 0) { return {30 + 10.0 * k + 2, 35 + 30.0 * paragraph}; }

class Clicks_test : public Editor_test {
 protected:
  // The presses of a multiple click, each with its count, the last one left down.
  void press_clicks(Point p, int count, std::uint32_t flags = 0) const {
    for (int i = 1; i <= count; ++i) {
      headless::mouse_at(window(), Mouse::Down, p, i, flags);
      if (i < count) headless::mouse_at(window(), Mouse::Up, p);
    }
  }
  void release(Point p) const { headless::mouse_at(window(), Mouse::Up, p); }
};

// "ab 🇫🇷 é 가 cd": the flag (two code points, bytes 3..11) at x 20..40 of the paragraph, e with a
// combining acute (bytes 12..15) at 50..70, Hangul jamo (bytes 16..22) at 80..100.
const std::string clusters = "ab \U0001F1EB\U0001F1F7 e\u0301 \u1100\u1161 cd";

TEST_F(Clicks_test, AClickOrADragLandsBetweenWholeCharacters) {
  store(doc(clusters, {{0, 0}}));
  start();
  const std::pair<double, std::int64_t> cases[] = {
      {37, 3},  {43, 11},  // the flag: the left half of its second code point is its right half
      {68, 12}, {72, 15},  // the accented e: its accent's box is the right half
      {98, 16}, {102, 22},  // the jamo
  };
  for (const auto &[x, expected] : cases) {
    const Point p{30 + x, 35};
    press_clicks(p, 1);
    release(p);
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{expected, expected}})) << "x " << x;
    // A drag from the start ends there too.
    press_clicks({30, 35}, 1);
    headless::mouse_at(window(), Mouse::Drag, p);
    release(p);
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{0, expected}})) << "drag to x " << x;
  }
  // Typed after a click on the flag's right half, text goes after the flag.
  press_clicks({30 + 43, 35}, 1);
  release({30 + 43, 35});
  type("X");
  EXPECT_EQ(shown().contents, "ab \U0001F1EB\U0001F1F7X e\u0301 \u1100\u1161 cd");
}

TEST_F(Clicks_test, AClickOnARightToLeftLineLandsWhereItsTextIsDrawn) {
  // "אבג דה" (bytes 0..11) is shown right to left, aligned to the right of the page: ה at x
  // 510..520 of the window, then ד, the space, ג, ב, and א at 560..570.
  store(doc("\u05D0\u05D1\u05D2 \u05D3\u05D4", {{0, 0}}));
  start();
  const std::pair<double, std::int64_t> cases[] = {
      {568, 0},  {562, 2},  // the right and left part of א, which comes first
      {545, 6},  {512, 11},  // ג's middle goes after it; the left part of ה, the last
      {400, 11}, {590, 0},   // left of the line: its end; right of it: its start
  };
  for (const auto &[x, expected] : cases) {
    press_clicks({x, 35}, 1);
    release({x, 35});
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{expected, expected}})) << "x " << x;
  }
}

TEST_F(Clicks_test, ADoubleClickSelectsTheWordOrTheRunBetweenWords) {
  const std::vector<std::pair<Point, Pair>> cases = {
      {at_char(6), {5, 12}},                            // "bar.baz": a full stop between letters is inside the word
      {at_char(0), {0, 3}},      {at_char(3), {3, 4}},  // the comma alone
      {at_char(13), {13, 14}},                          // the parenthesis
      {at_char(2, 1), {19, 25}},                        // "héllo", its accent included
      {at_char(8, 1), {26, 32}},
  };
  store(doc(text, {{0, 0}}));
  start();
  for (const auto &[p, expected] : cases) {
    press_clicks(p, 2);
    release(p);
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{expected})) << p.x << "," << p.y;
  }
  // Selecting is not an edit of the text, but the selection is saved with it at the next edit.
  EXPECT_EQ(shown().contents, text);
}

TEST_F(Clicks_test, DraggingAfterADoubleClickExtendsByWholeWords) {
  store(doc(text, {{0, 0}}));
  start();
  press_clicks(at_char(6), 2);
  headless::mouse_at(window(), Mouse::Drag, at_char(15));
  release(at_char(15));  // inside "qux": all of it
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{5, 17}}));

  press_clicks(at_char(6), 2);
  release(at_char(1));  // back into "foo": the anchor goes to the far end of "bar.baz"
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{12, 0}}));

  press_clicks(at_char(6), 2);
  release(at_char(8));  // still inside the first word
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{5, 12}}));
}

TEST_F(Clicks_test, ATripleClickSelectsTheParagraphAndItsDragWholeParagraphs) {
  store(doc(text, {{0, 0}}));
  start();
  press_clicks(at_char(6), 3);
  release(at_char(6));
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{0, 18}}));
  press_clicks(at_char(6), 3);
  release(at_char(1, 1));
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{0, 32}}));
  press_clicks(at_char(3, 1), 3);
  release(at_char(3, 1));
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{19, 32}}));
  // Typing replaces the paragraph's text; the paragraph stays.
  type("x");
  EXPECT_EQ(shown(), doc("foo, bar.baz (qux)\nx", {{20, 20}}));
}

TEST_F(Clicks_test, ShiftClickExtendsTheFirstSelectionFromItsAnchor) {
  store(doc(text, {{9, 2}, {25, 25}}));
  start();
  headless::mouse_at(window(), Mouse::Down, at_char(14), 1, PL_MOD_SHIFT);
  release(at_char(14));
  // The other selections go, as with any click.
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{9, 14}}));
  headless::mouse_at(window(), Mouse::Down, at_char(1), 1, PL_MOD_SHIFT);
  headless::mouse_at(window(), Mouse::Drag, at_char(4, 1));
  release(at_char(4, 1));
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{9, 24}}));
  // Without Shift a click starts afresh.
  headless::mouse_at(window(), Mouse::Down, at_char(1));
  release(at_char(1));
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{1, 1}}));
}

// Ctrl+click adds a caret, or takes away the selection clicked (but the last); Ctrl+drag adds a
// selection in place of those it covers, the others staying while it is made; Ctrl+double-click
// adds a word. Selections read in id order: the newest last.
TEST_F(Clicks_test, CtrlClickAndCtrlDragAddSelectionsOrTakeOneAway) {
  struct Step {
    Point from;
    std::optional<Point> to;  // a drag to there
    int clicks = 1;
  };
  const auto click = [](Point at, int clicks = 1) { return Step{at, std::nullopt, clicks}; };
  const auto drag = [](Point from, Point to) { return Step{from, to, 1}; };
  struct Case {
    const char *what;
    std::vector<Pair> before;
    std::vector<Step> steps;
    std::vector<Pair> after;
  };
  const std::vector<Case> cases = {
      {"a caret added", {{1, 1}}, {click(at_char(14))}, {{1, 1}, {14, 14}}},
      {"a caret clicked goes", {{1, 1}, {14, 14}}, {click(at_char(14))}, {{1, 1}}},
      {"a selection clicked inside goes, no drag of its text", {{5, 12}, {1, 1}}, {click(at_char(7))}, {{1, 1}}},
      {"the last one stays", {{14, 14}}, {click(at_char(14))}, {{14, 14}}},
      {"a drag adds a selection", {{1, 1}}, {drag(at_char(5), at_char(8))}, {{1, 1}, {5, 8}}},
      {"in place of those it covers", {{1, 1}, {6, 6}, {9, 12}}, {drag(at_char(5), at_char(10))}, {{1, 1}, {5, 10}}},
      {"a double click adds a word", {{1, 1}}, {click(at_char(15), 2)}, {{1, 1}, {14, 17}}},
      {"carets one after another", {{0, 0}}, {click(at_char(3)), click(at_char(6, 1))}, {{0, 0}, {3, 3}, {26, 26}}},
  };
  for (const Case &c : cases) {
    stop();
    store(doc(text, c.before));
    start();
    for (const Step &step : c.steps) {
      press_clicks(step.from, step.clicks, PL_MOD_CONTROL);
      if (step.to) {
        headless::mouse_at(window(), Mouse::Drag, *step.to);
        // The others stay in the field while the new one is made.
        EXPECT_EQ(selections().size(), c.before.size()) << c.what;
      }
      release(step.to.value_or(step.from));
    }
    EXPECT_EQ(pairs_of(selections()), c.after) << c.what;
    EXPECT_EQ(saved(), doc(text, c.before)) << c.what << ": selecting saves nothing";
  }
}

}  // namespace
}  // namespace penlark::editor::testing
