// Drag and drop of text through the headless shell: a press inside a selection that moves past
// the drag threshold drags the selected text; dropped in the window it moves there (copies with
// Ctrl) as one step and one save; another program's text drops where it lands; a selection taken
// away by another program as a move goes from the document; a drag past the page's edges scrolls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "os/platform.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

using headless::Mouse;

constexpr std::uint16_t key_z = 44;
constexpr Color caret_color{0.0, 0.678, 1.0, 1.0};

// On the left part of the k-th character of paragraph `p`'s first line (paragraphs of one line
// each, 30 points apart).
Point at_char(int k, int p = 0) { return {30 + 10.0 * k + 2, 35 + 30.0 * p}; }

class Drag_test : public Editor_test {
 protected:
  std::uint64_t saves() const {
    finish_saving();
    return app_->session->startup.saver->written();
  }
  // A press at `from`, then moves in steps to `to`: past the threshold, the platform's drag.
  void drag(Point from, Point to, bool release = true, std::uint32_t release_flags = 0) const {
    headless::mouse_at(window(), Mouse::Down, from);
    for (int i = 1; i <= 4; ++i) {
      const double f = i / 4.0;
      headless::mouse_at(window(), Mouse::Drag, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    if (release) headless::mouse_at(window(), Mouse::Up, to, 1, release_flags);
  }
  void undo() const { headless::key_down(window(), key_z, "z", PL_MOD_CONTROL); }
  // The left edges of the carets the frame draws.
  std::vector<double> carets_drawn() const {
    std::vector<double> out;
    for (const headless::Draw_op &op : draw().all_ops())
      if (const auto *r = std::get_if<headless::Rect_op>(&op); r && r->color == caret_color) out.push_back(r->origin.x);
    return out;
  }
};

TEST_F(Drag_test, APressInASelectionReleasedWithoutMovingPlacesTheCaretThere) {
  struct Case {
    const char *what;
    std::function<void(Drag_test &)> gesture;
    std::vector<Pair> after;
  };
  const Point in = at_char(5);
  const std::vector<Case> cases = {
      {"a click", [&](Drag_test &) { headless::click_at(headless::window(), in); }, {{5, 5}}},
      {"a move within the threshold",
       [&](Drag_test &) {
         headless::mouse_at(headless::window(), Mouse::Down, in);
         headless::mouse_at(headless::window(), Mouse::Drag, in + Point{headless::drag_threshold, -8});
         headless::mouse_at(headless::window(), Mouse::Up, in + Point{headless::drag_threshold, -8});
       },
       {{5, 5}}},
      {"Shift extends instead",
       [&](Drag_test &) {
         headless::mouse_at(headless::window(), Mouse::Down, in, 1, PL_MOD_SHIFT);
         headless::mouse_at(headless::window(), Mouse::Up, in);
       },
       {{4, 5}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    store(doc("one two three", {{4, 8}}));
    start();
    c.gesture(*this);
    EXPECT_FALSE(headless::drag_text(window()));
    EXPECT_EQ(pairs_of(selections()), c.after);
    stop();
  }
}

TEST_F(Drag_test, ASelectionDraggedInTheWindowMovesOrCopiesItsText) {
  struct Case {
    const char *what;
    Point to;
    std::uint32_t flags;
    Persist::Document after;
  };
  // "one two three" with "two " [4, 8) selected.
  const std::vector<Case> cases = {
      {"to a later place", at_char(13), 0, doc("one threetwo ", {{13, 13}})},
      {"to an earlier place", at_char(0), 0, doc("two one three", {{4, 4}})},
      {"to another paragraph", at_char(1, 1), 0, doc("one three\nxtwo y", {{15, 15}})},
      {"copied with Ctrl", at_char(13), PL_MOD_CONTROL, doc("one two threetwo ", {{17, 17}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Persist::Document before = doc("one two three\nxy", {{4, 8}});
    Persist::Document after = c.after;
    if (after.contents.find('\n') == std::string::npos) after.contents += "\nxy";
    store(before);
    start();
    const std::uint64_t saved_before = saves();
    drag(at_char(5), c.to, false);
    EXPECT_EQ(headless::drag_text(window()), "two ");
    EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{4, 8}}));  // the selection stays while it is dragged
    headless::mouse_at(window(), Mouse::Up, c.to, 1, c.flags);
    EXPECT_FALSE(headless::drag_text(window()));
    EXPECT_EQ(shown(), after);
    EXPECT_EQ(saves() - saved_before, 1u);
    EXPECT_EQ(saved(), after);
    undo();
    EXPECT_EQ(shown().contents, before.contents);  // one step
    stop();
  }
}

TEST_F(Drag_test, ADropWithinTheDraggedTextOrOutsideTheWindowChangesNothing) {
  for (const Point to : {at_char(6), at_char(8), Point{700, 35}}) {
    SCOPED_TRACE(to.x);
    store(doc("one two three", {{4, 8}}));
    start();
    const std::uint64_t before = saves();
    drag(at_char(4), to);
    EXPECT_EQ(shown(), doc("one two three", {{4, 8}}));
    EXPECT_EQ(saves(), before);
    stop();
  }
}

TEST_F(Drag_test, TheDropPlaceShowsAsACaretWhileTheDragIsOverTheWindow) {
  store(doc("one two three", {{4, 8}}));
  start();
  drag(at_char(5), at_char(11), false);
  headless::mouse_at(window(), Mouse::Drag, at_char(12));
  EXPECT_EQ(carets_drawn(), (std::vector<double>{109, 149}));  // the selection's caret, the drop place
  // Inside the dragged text there is no place to drop; outside the window none either.
  headless::mouse_at(window(), Mouse::Drag, at_char(6));
  EXPECT_EQ(carets_drawn(), (std::vector<double>{109}));
  headless::mouse_at(window(), Mouse::Drag, at_char(2));
  headless::set_active(window(), false);  // another program's window is active while it drags
  EXPECT_EQ(carets_drawn(), (std::vector<double>{49}));
  headless::mouse_at(window(), Mouse::Drag, {-20, 35});
  EXPECT_EQ(carets_drawn(), (std::vector<double>{}));
}

TEST_F(Drag_test, AnotherProgramsTextDropsWhereItLands) {
  store(doc("one two", {{0, 0}, {7, 7}}));
  start();
  headless::drop_motion_at(window(), at_char(4));
  EXPECT_EQ(carets_drawn(), (std::vector<double>{29, 99, 69}));
  headless::drop_text_at(window(), at_char(4), "new\r\nline \xFF");
  const Persist::Document after = doc("one new\nline \xEF\xBF\xBDtwo", {{16, 16}});
  EXPECT_EQ(shown(), after);
  EXPECT_EQ(saved(), after);
  EXPECT_EQ(carets_drawn().size(), 1u);  // the drop place went with the drop
  undo();
  EXPECT_EQ(shown().contents, "one two");
  // A drag that leaves without a drop leaves no place shown.
  headless::drop_motion_at(window(), at_char(2));
  headless::drop_leave(window());
  EXPECT_EQ(carets_drawn().size(), 2u);
}

TEST_F(Drag_test, ATextTakenAwayAsAMoveGoesFromTheDocument) {
  struct Case {
    const char *what;
    int outcome;
    bool edited_meanwhile;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"moved", PL_DRAG_MOVED, false, "one three"},
      {"copied", PL_DRAG_COPIED, false, "one two three"},
      {"given up", PL_DRAG_CANCELLED, false, "one two three"},
      {"moved after the text changed under it", PL_DRAG_MOVED, true, "onex two three"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    store(doc("one two three", {{4, 8}, {3, 3}}));
    start();
    drag(at_char(5), {300, -40}, false);
    ASSERT_EQ(headless::drag_text(window()), "two ");
    if (c.edited_meanwhile) headless::insert_text(window(), "x", std::pair{3, 3});
    headless::end_drag(window(), c.outcome);
    EXPECT_EQ(shown().contents, c.after);
    EXPECT_TRUE(std::holds_alternative<ui::mouse_action::Empty>(root().ctx.mouse_action));
    if (c.outcome == PL_DRAG_MOVED && !c.edited_meanwhile) {
      EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{4, 4}, {3, 3}}));
      EXPECT_EQ(saved()->contents, c.after);
      undo();
      EXPECT_EQ(shown().contents, "one two three");
    }
    stop();
  }
}

// A page of 40 one-line paragraphs, 30 points apart.
Persist::Document long_document() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += (i ? "\n" : "") + std::string("paragraph");
  return doc(text, {{0, 0}});
}

TEST_F(Drag_test, ADragPastTheWindowsEdgeScrollsFrameByFrame) {
  store(long_document());
  start();
  headless::mouse_at(window(), Mouse::Down, at_char(2));
  headless::mouse_at(window(), Mouse::Drag, {100, 420});  // 20 points below the bottom
  double t = 1.0;
  headless::frame(window(), t);
  std::vector<double> offsets;
  for (int i = 0; i < 5; ++i) {
    headless::frame(window(), t += 0.05);
    offsets.push_back(scroll_offset());
  }
  // No pointer event since: the frames scroll, by the time between them.
  const double step = ui::Tree::autoscroll_speed(20) * 0.05;
  for (std::size_t i = 0; i < offsets.size(); ++i) EXPECT_NEAR(offsets[i], step * static_cast<double>(i + 1), 1e-6);
  // The selection follows the text that came under the pointer.
  const ui::Root now = root();
  const auto *drag = std::get_if<ui::mouse_action::Text_selection>(&now.ctx.mouse_action);
  ASSERT_TRUE(drag);
  EXPECT_GT(drag->selection.extent.index, 10 * 13);
  // Back inside the window it stops.
  headless::mouse_at(window(), Mouse::Drag, {100, 300});
  const double stopped = scroll_offset();
  headless::frame(window(), t += 0.05);
  headless::frame(window(), t += 0.05);
  EXPECT_EQ(scroll_offset(), stopped);
  // Past the top edge it scrolls back up, past a corner too.
  headless::mouse_at(window(), Mouse::Drag, {-30, -10});
  headless::frame(window(), t += 0.05);
  headless::frame(window(), t += 0.05);
  EXPECT_LT(scroll_offset(), stopped);
  headless::mouse_at(window(), Mouse::Up, {-30, -10});
  headless::frame(window(), t += 0.05);
  const double released = scroll_offset();
  headless::frame(window(), t += 0.05);
  EXPECT_EQ(scroll_offset(), released);
}

TEST_F(Drag_test, ADragOfTextNearTheWindowsEdgeScrolls) {
  store(long_document());
  start();
  headless::drop_motion_at(window(), {100, 395});  // within the band at the bottom
  double t = 1.0;
  headless::frame(window(), t);
  headless::frame(window(), t += 0.1);
  const double once = scroll_offset();
  EXPECT_NEAR(once, ui::Tree::autoscroll_speed(25) * 0.1, 1e-6);
  headless::frame(window(), t += 0.1);
  EXPECT_GT(scroll_offset(), once);
  headless::drop_leave(window());
  const double left = scroll_offset();
  headless::frame(window(), t += 0.1);
  EXPECT_EQ(scroll_offset(), left);
}

}  // namespace
}  // namespace penlark::editor::testing
