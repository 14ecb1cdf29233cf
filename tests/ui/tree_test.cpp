// The root tree: the gesture state machine (buttons and text selections), focus and the text
// input connection, scrolling with no scroll view.
#include "ui/tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/app.h"
#include "std/error.h"
#include "ui/gesture.h"
#include "ui/layout.h"
#include "ui/view_for_tree.h"
#include "window/headless/headless.h"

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

TEST(Tree_gestures, ButtonPressesFollowThePointer) {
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

TEST(Tree_gestures, AButtonWithoutACallbackCanBePressedAndReleased) {
  Button_tree t(false);
  t.step(Mouse_kind::Down, on_button);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Button_press>(t.root.ctx.mouse_action));
  t.step(Mouse_kind::Drag, off_button);
  t.step(Mouse_kind::Up, on_button);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(t.root.ctx.mouse_action));
}

TEST(Tree_gestures, AGestureWhoseButtonLeftTheTreeEndsQuietly) {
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

TEST(Tree_gestures, APressOnTextStartsASelectionThatAnotherPressCommits) {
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

TEST(Tree_gestures, APressOutsideEveryViewCommitsTheDraggedSelection) {
  Button_tree t;
  t.step(Mouse_kind::Down, on_text(0));
  t.step(Mouse_kind::Drag, on_text(2));
  t.step(Mouse_kind::Down, {-10, -10});
  ASSERT_EQ(t.field().selections.size(), 1u);
  EXPECT_EQ(t.field().selections.begin()->second.extent.index, 2);
  EXPECT_TRUE(std::holds_alternative<mouse_action::Empty>(t.root.ctx.mouse_action));
}

TEST(Tree_gestures, AReleaseWithNoTextUnderItKeepsTheExtentAndTakesItsPlace) {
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

TEST(Tree_gestures, ADraggedSelectionWhoseFieldLeftTheTreeIsDropped) {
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

TEST(Tree_gestures, UpdatingTheSelectionsOfAMissingFieldIsAnError) {
  Button_tree t;
  try {
    Gesture::update_selections(t.root, Id::make(), [](const Selection_map &m) { return m; });
    FAIL() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), "Option.value_exn None");
  }
}

TEST(Tree_gestures, APressOnEmptySpaceLeavesTheFocusWhereItWas) {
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

// ---- A tree in a window ----------------------------------------------------------------------------

class Tree_window : public ::testing::Test {
 protected:
  void SetUp() override { headless::reset(); }
  void TearDown() override { headless::reset(); }

  Tree open(View t) {
    os::App app(os::Handle<pl_app>::retain(headless::app()));
    std::optional<Tree::Weak> weak;
    os::Window::create(Tree::handlers({}), app, [&](os::Window w) {
      Tree tree = Tree::create(std::move(w), std::move(t));
      weak = tree.weak();
      return tree;
    });
    window = headless::window();
    return *weak->lock();
  }
  pl_window *window = nullptr;
};

View paragraphs_field(const std::vector<std::string> &ps) {
  std::vector<Stack_child> kids;
  for (const auto &p : ps) kids.push_back({Text::create(p), Stack_override::default_()});
  return Text_field::create({}, nullptr, Stack::create(kids));
}

TEST_F(Tree_window, TheFirstPressOnAFieldConnectsTheTextInputOnce) {
  Tree tree = open(paragraphs_field({"abc"}));
  EXPECT_EQ(tree.root().ctx.size, (Size{600, 400}));  // laid out at the window's size from the start
  EXPECT_EQ(headless::text_field(window), nullptr);   // creation leaves the text input alone
  headless::frame(window);
  EXPECT_EQ(tree.root().ctx.size, (Size{600, 400}));

  headless::click_at(window, {15, 5});
  pl_text_field *field = headless::text_field(window);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(headless::text_input_active(window));
  EXPECT_EQ(headless::selected_range(window), (std::optional<std::pair<std::int64_t, std::int64_t>>{{2, 2}}));
  headless::click_at(window, {2, 5});
  headless::do_command(window, "moveRight:");
  EXPECT_EQ(headless::text_field(window), field);  // the focus did not move
  EXPECT_EQ(headless::selected_range(window), (std::optional<std::pair<std::int64_t, std::int64_t>>{{1, 1}}));
}

TEST_F(Tree_window, AnUpdateThatChangesNothingKeepsTheTree) {
  Tree tree = open(paragraphs_field({"abc"}));
  headless::frame(window);
  headless::click_at(window, {2, 5});
  const View before = tree.root().view;
  tree.update([](Root r) { return r; });
  headless::selected_range(window);  // a read through the text field handler
  EXPECT_EQ(tree.root().view, before);
  headless::do_command(window, "moveRight:");
  EXPECT_NE(tree.root().view, before);
}

TEST_F(Tree_window, EveryMouseEventShowsTheIBeam) {
  Tree tree = open(paragraphs_field({"abc"}));
  headless::frame(window);
  int sets = headless::cursor_set_count(window);
  for (auto kind : {headless::Mouse::Drag, headless::Mouse::Up, headless::Mouse::Down, headless::Mouse::Up}) {
    headless::mouse_at(window, kind, {500, 300});
    EXPECT_EQ(headless::cursor_shape(window), headless::Cursor::I_beam);
    EXPECT_EQ(headless::cursor_set_count(window), ++sets);
  }
}

TEST_F(Tree_window, ScrollingWhereThereIsNoScrollViewChangesNothing) {
  Tree tree = open(paragraphs_field({"abc"}));
  headless::frame(window);
  const View before = tree.root().view;
  headless::scroll_at(window, {20, 20}, 0, -3, false);
  headless::scroll_at(window, {-20, 900}, 0, -3, true);
  EXPECT_EQ(tree.root().view, before);
}

constexpr Color caret_blue{0, 0.678, 1, 1};
constexpr Color highlight_fill{0.8, 0.937, 1, 1};

// Whether the frame shows the caret, and a highlight in the active fill.
bool has_colour(const headless::Frame &f, Color colour) {
  for (const headless::Draw_op &op : f.all_ops())
    if (const auto *r = std::get_if<headless::Rect_op>(&op); r && r->color == colour) return true;
  return false;
}

TEST_F(Tree_window, AnInactiveWindowShowsNoCaretAndItsSelectionsMuted) {
  headless::set_caret_blink({true, 1.2, 10});
  Tree tree = open(paragraphs_field({"abc def"}));
  headless::mouse_at(window, headless::Mouse::Down, {15, 5});
  headless::mouse_at(window, headless::Mouse::Up, {45, 5});  // "bc " selected, the caret after it
  headless::Frame f = headless::frame(window, 10);
  EXPECT_TRUE(has_colour(f, caret_blue));
  EXPECT_TRUE(has_colour(f, highlight_fill));

  headless::set_active(window, false);
  f = headless::frame(window, 10.1);
  EXPECT_TRUE(f.layers.at(0).redrawn);
  EXPECT_FALSE(has_colour(f, caret_blue));
  EXPECT_FALSE(has_colour(f, highlight_fill)) << "the selection is drawn in the active colour";
  EXPECT_EQ(headless::requested_frame_at(window), std::nullopt) << "an inactive window's caret does not blink";

  headless::set_active(window, true);
  f = headless::frame(window, 15.0);
  EXPECT_TRUE(has_colour(f, caret_blue)) << "back, the caret shows at once";
  EXPECT_TRUE(has_colour(f, highlight_fill));
  EXPECT_EQ(headless::requested_frame_at(window), 16.2) << "and blinks anew";
}

// The caret blinks by the frames' times as the settings say, each frame asking for the one at
// which it next turns on or off; a key, a caret move or a press show it and start the blinking
// anew; after the timeout it stays shown and no frame is asked for.
TEST_F(Tree_window, TheCaretBlinksByTheSettingsAndStopsAfterTheTimeout) {
  headless::set_caret_blink({true, 1.2, 10});
  Tree tree = open(paragraphs_field({"abc"}));
  headless::click_at(window, {15, 5});
  struct Step {
    const char *what;
    std::function<void()> before;
    double time;
    bool shown;
    std::optional<double> next;
  };
  const std::vector<Step> steps = {
      {"clicked", nullptr, 100.0, true, 101.2},
      {"first period", nullptr, 101.0, true, 101.2},
      {"off a third", nullptr, 101.3, false, 101.6},
      {"on two thirds", nullptr, 101.7, true, 102.4},
      {"off again", nullptr, 102.5, false, 102.8},
      {"a caret move", [&] { headless::do_command(window, "moveLeft:"); }, 102.6, true, 103.8},
      {"off", nullptr, 103.9, false, 104.2},
      {"a key (Shift alone)", [&] { headless::key_down(window, 42, "", PL_MOD_SHIFT); }, 104.0, true, 105.2},
      {"off", nullptr, 105.3, false, 105.6},
      {"a press",
       [&] {
         headless::click_at(window, {25, 5});
       },
       105.4, true, 106.6},
      {"past the timeout", nullptr, 115.5, true, std::nullopt},
  };
  for (const Step &s : steps) {
    if (s.before) s.before();
    const headless::Frame f = headless::frame(window, s.time);
    EXPECT_EQ(has_colour(f, caret_blue), s.shown) << s.what << " at " << s.time;
    const std::optional<double> next = headless::requested_frame_at(window);
    ASSERT_EQ(next.has_value(), s.next.has_value()) << s.what << " at " << s.time;
    if (next) EXPECT_NEAR(*next, *s.next, 1e-9) << s.what << " at " << s.time;
  }
  // Idle: a frame draws nothing and asks for none.
  const headless::Frame idle = headless::frame(window, 130);
  EXPECT_FALSE(idle.layers.at(0).redrawn);
  EXPECT_EQ(headless::requested_frame_at(window), std::nullopt);
}

TEST_F(Tree_window, WithoutBlinkingTheCaretIsSteadyAndNoFrameIsAskedFor) {
  Tree tree = open(paragraphs_field({"abc"}));
  headless::click_at(window, {15, 5});
  for (double t : {0.0, 0.5, 1.3, 20.0}) {
    EXPECT_TRUE(has_colour(headless::frame(window, t), caret_blue)) << t;
    EXPECT_EQ(headless::requested_frame_at(window), std::nullopt) << t;
  }
}

TEST_F(Tree_window, TheTreeDoesNotOutliveItsWindow) {
  Tree::Weak weak;
  {
    Tree tree = open(paragraphs_field({"abc"}));
    weak = tree.weak();
  }
  headless::frame(window);
  headless::click_at(window, {15, 5});
  ASSERT_TRUE(weak.lock().has_value());
  headless::close_window(window);
  EXPECT_FALSE(weak.lock().has_value());
}

}  // namespace
}  // namespace penlark::ui
