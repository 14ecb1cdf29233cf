// The root tree in a window: focus and the text input connection, the pointer's shape, scrolling
// with no scroll view, the caret's blinking, and the tree's life beside its window.
#include "ui/tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/app.h"
#include "std/error.h"
#include "ui/layout.h"
#include "ui/view_for_tree.h"
#include "window/headless/headless.h"

namespace penlark::ui {
namespace {

// ---- A tree in a window ----------------------------------------------------------------------------

class Tree_window : public ::testing::Test {
 protected:
  // The headless state is shared by the whole process, so it is reset on both sides of a test to
  // keep windows and counters from leaking into the next one.
  void SetUp() override { headless::reset(); }
  void TearDown() override { headless::reset(); }

  // The tree is made inside the window's creation callback, so a weak handle carries it out.
  // Locking that handle afterwards works because the window holds the tree that the callback
  // returned.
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

// There is no scroll view around the stack, which the scrolling test below depends on.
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
  // At 10 points a character, x = 15 falls in the middle of the second one and gives position 2, a
  // caret with equal ends.
  EXPECT_EQ(headless::selected_range(window), (std::optional<std::pair<std::int64_t, std::int64_t>>{{2, 2}}));
  headless::click_at(window, {2, 5});
  headless::do_command(window, "moveRight:");
  EXPECT_EQ(headless::text_field(window), field);  // the focus did not move
  // The click at x = 2 puts the caret at 0 and the command moves it to 1, so the connection made
  // by the first click still serves the field.
  EXPECT_EQ(headless::selected_range(window), (std::optional<std::pair<std::int64_t, std::int64_t>>{{1, 1}}));
}

TEST_F(Tree_window, AnUpdateThatChangesNothingKeepsTheTree) {
  Tree tree = open(paragraphs_field({"abc"}));
  headless::frame(window);
  headless::click_at(window, {2, 5});
  const View before = tree.root().view;
  tree.update([](Root r) { return r; });
  // Called for its effect on the tree, if any; the result is not needed. The command at the end
  // moves the caret, which shows that the comparison does notice a real change.
  headless::selected_range(window);  // a read through the text field handler
  EXPECT_EQ(tree.root().view, before);
  headless::do_command(window, "moveRight:");
  EXPECT_NE(tree.root().view, before);
}

TEST_F(Tree_window, EveryMouseEventShowsTheIBeam) {
  Tree tree = open(paragraphs_field({"abc"}));
  headless::frame(window);
  int sets = headless::cursor_set_count(window);
  // The point is inside the window but away from the text. The count must rise by exactly one per
  // event, so the cursor is set again even when it already has that shape.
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
  // The first scroll is over the text and the second is outside the window.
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
    if (next) {
      EXPECT_NEAR(*next, *s.next, 1e-9) << s.what << " at " << s.time;
    }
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
    // The strong handle ends with this block. The frame and the click after it still find the
    // tree, held by the window, and closing the window must release the last strong reference.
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
