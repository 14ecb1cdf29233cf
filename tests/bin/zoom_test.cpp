// Zoom: the keys and the zoom gesture step the text's size through the table, the paddings and
// the gap between paragraphs stay, and the caret's paragraph keeps its place in the window.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "bin/document.h"
#include "bin/zoom.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

constexpr std::uint16_t key_0 = 11, key_minus = 12, key_equal = 13, key_kp_minus = 74, key_kp_plus = 78, key_kp_0 = 82;
constexpr std::uint32_t ctrl = PL_MOD_CONTROL, shift = PL_MOD_SHIFT;

TEST(Zoom_levels, StylesStepThroughTheTableAndStopAtItsEnds) {
  EXPECT_EQ(zoom::style(zoom::default_level), Text_style::default_());
  EXPECT_EQ(zoom::style(zoom::default_level + 1), (Text_style{17, 23}));
  EXPECT_EQ(zoom::style(0), (Text_style{6, 8}));
  EXPECT_EQ(zoom::style(static_cast<int>(zoom::sizes.size()) - 1), (Text_style{72, 96}));
  EXPECT_EQ(zoom::stepped(zoom::default_level, -100), 0);
  EXPECT_EQ(zoom::stepped(zoom::default_level, 100), static_cast<int>(zoom::sizes.size()) - 1);
  // Every step grows the text and leaves the lines as far apart or further.
  for (int level = 1; level < static_cast<int>(zoom::sizes.size()); ++level) {
    EXPECT_GT(zoom::style(level).font_size, zoom::style(level - 1).font_size);
    EXPECT_GE(zoom::style(level).line_height - zoom::style(level).font_size,
              zoom::style(level - 1).line_height - zoom::style(level - 1).font_size);
  }
}

class Zoom_test : public Editor_test {
 protected:
  double font_size() const { return root().ctx.text_style.font_size; }
  bool key(std::uint16_t code, std::string_view chars, std::uint32_t flags) const {
    return headless::key_down(window(), code, chars, flags);
  }
  // Where the main caret's paragraph starts in the window (the caret is at a paragraph's start).
  double caret_y() const { return headless::caret_rect(window())->y; }
  ui::Common paragraph(std::size_t i) const { return document_paragraphs(root()).children.common_at(i); }
};

std::string numbered(int paragraphs) {
  std::string out;
  for (int i = 0; i < paragraphs; ++i)
    out +=
        (i ? "\n" : "") + std::string("paragraph ") + std::to_string(i) + " with words enough to wrap at larger sizes";
  return out;
}

TEST_F(Zoom_test, EveryZoomKeyStepsTheSizeAndTakesTheKey) {
  struct Case {
    const char *name;
    std::uint16_t code;
    const char *chars;
    std::uint32_t flags;
    bool taken;   // the key goes no further
    double size;  // after one press from the default
  };
  const std::vector<Case> cases = {
      {"Ctrl+plus", key_equal, "+", ctrl | shift, true, 17},
      {"Ctrl+equal", key_equal, "=", ctrl, true, 17},
      {"Ctrl and the keypad's plus", key_kp_plus, "+", ctrl, true, 17},
      {"Ctrl+minus", key_minus, "-", ctrl, true, 13},
      {"Ctrl and the keypad's minus", key_kp_minus, "-", ctrl, true, 13},
      {"Ctrl+0", key_0, "0", ctrl, true, 15},
      {"Ctrl and the keypad's 0", key_kp_0, "0", ctrl, true, 15},
      {"plus without Ctrl", key_equal, "+", shift, false, 15},
      {"Ctrl+Shift+minus", key_minus, "_", ctrl | shift, false, 15},
  };
  const Persist::Document stored = doc(numbered(3), {{0, 0}});
  store(stored);
  start();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    key(key_0, "0", ctrl);
    ASSERT_EQ(font_size(), 15);
    EXPECT_EQ(key(c.code, c.chars, c.flags), !c.taken);
    EXPECT_EQ(font_size(), c.size);
  }
  // Zooming is no edit: nothing was written.
  EXPECT_EQ(saved(), stored);
}

TEST_F(Zoom_test, TheSizeStopsAtTheTablesEndsAndCtrl0GoesBackToTheFirstPicture) {
  store(doc(numbered(30), {{0, 0}}));
  start();
  const std::vector<headless::Draw_op> first = draw().all_ops();
  for (int i = 0; i < 30; ++i) key(key_equal, "+", ctrl | shift);
  EXPECT_EQ(font_size(), 72);
  for (int i = 0; i < 30; ++i) key(key_minus, "-", ctrl);
  EXPECT_EQ(font_size(), 6);
  key(key_0, "0", ctrl);
  EXPECT_EQ(draw().all_ops(), first);
}

TEST_F(Zoom_test, ThePaddingsAndTheGapStayWhileTheTextGrows) {
  store(doc(numbered(5), {{0, 0}}));
  start();
  const double height = paragraph(0).size.height;
  key(key_equal, "+", ctrl | shift);
  key(key_equal, "+", ctrl | shift);
  draw();
  EXPECT_EQ(paragraph(0).origin, (Point{30, 30}));
  EXPECT_GT(paragraph(0).size.height, height);
  EXPECT_EQ(paragraph(1).origin.y, paragraph(0).origin.y + paragraph(0).size.height + 12);
  EXPECT_EQ(paragraph(0).size_constraint.max.width, 600 - 60);
}

// In a short document and in one long enough to be estimated away from the window, with the
// caret's paragraph in the window at its top, in its middle and near its bottom: every step
// leaves that paragraph where it was.
TEST_F(Zoom_test, TheCaretsParagraphKeepsItsPlaceInTheWindow) {
  struct Case {
    const char *name;
    int paragraphs;
    int caret_paragraph;
    double window_y;  // where the wheel brings the caret's paragraph first
  };
  const std::vector<Case> cases = {
      {"short, at the top", 30, 0, 30},
      {"short, in the middle", 30, 12, 180},
      {"long, far down, near the bottom", 3000, 1510, 330},
      {"long, far down, at the top", 3000, 1500, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    const std::string contents = numbered(c.paragraphs);
    std::int64_t at = 0;
    for (int i = 0; i < c.caret_paragraph; ++i) at = static_cast<std::int64_t>(contents.find('\n', at)) + 1;
    store(doc(contents, {{at, at}}));
    start();
    // Typesetting what the window then shows moves the paragraph by what estimates were off.
    for (int round = 0; round < 3; ++round) {
      headless::scroll_at(window(), {300, 200}, 0, c.window_y - caret_y());
      draw();
    }
    const double y = caret_y();
    ASSERT_GE(y, 0);
    ASSERT_LT(y, 380);
    for (const auto &[code, chars, flags] :
         std::vector<std::tuple<std::uint16_t, const char *, std::uint32_t>>{{key_equal, "+", ctrl | shift},
                                                                             {key_equal, "+", ctrl | shift},
                                                                             {key_minus, "-", ctrl},
                                                                             {key_0, "0", ctrl}}) {
      key(code, chars, flags);
      draw();
      EXPECT_DOUBLE_EQ(caret_y(), y) << "at " << font_size() << " points";
    }
  }
}

// With the caret out of the window, the paragraph at the window's top keeps its place.
TEST_F(Zoom_test, WithoutTheCaretInTheWindowTheParagraphAtItsTopStays) {
  store(doc(numbered(60), {{0, 0}}));
  start();
  headless::scroll_at(window(), {300, 200}, 0, -1000);
  draw();
  const ui::Scroll_record &scroll = document_scroll(root());
  const std::size_t top = *document_paragraphs(root()).children.first_reaching_below(scroll.offset);
  const double share = (scroll.offset - paragraph(top).origin.y) / paragraph(top).size.height;
  key(key_equal, "+", ctrl | shift);
  draw();
  EXPECT_EQ(*document_paragraphs(root()).children.first_reaching_below(scroll_offset()), top);
  EXPECT_NEAR((scroll_offset() - paragraph(top).origin.y) / paragraph(top).size.height, share, 1e-9);
}

// Undo and redo bring back the text, not the size it was typed at: the document stays at the size
// it is zoomed to, laid out anew in it.
TEST_F(Zoom_test, UndoKeepsTheSizeTheTextIsZoomedTo) {
  store(doc(numbered(3), {{0, 0}}));
  start();
  type("x");
  key(key_equal, "+", ctrl | shift);
  key(key_equal, "+", ctrl | shift);
  const double zoomed = paragraph(0).size.height;
  constexpr std::uint16_t key_z = 44;
  key(key_z, "z", ctrl);
  EXPECT_EQ(shown().contents, numbered(3));
  EXPECT_EQ(font_size(), 19);
  EXPECT_EQ(paragraph(0).size.height, zoomed);
  key(key_z, "Z", ctrl | shift);
  EXPECT_EQ(shown().contents, "x" + numbered(3));
  EXPECT_EQ(font_size(), 19);
  EXPECT_EQ(paragraph(0).size.height, zoomed);
}

// Ctrl with the wheel: one notch a step, smooth scrolling's fractions adding up to steps.
TEST_F(Zoom_test, TheZoomGestureTakesWholeStepsOfWhatItAddsUp) {
  store(doc(numbered(3), {{0, 0}}));
  start();
  headless::zoom(window(), 1);
  EXPECT_EQ(font_size(), 17);
  headless::zoom(window(), -2);
  EXPECT_EQ(font_size(), 13);
  headless::zoom(window(), 0.4);
  headless::zoom(window(), 0.4);
  EXPECT_EQ(font_size(), 13);
  headless::zoom(window(), 0.4);
  EXPECT_EQ(font_size(), 15);
  // A key's step starts the gesture's count afresh.
  headless::zoom(window(), 0.6);
  key(key_0, "0", ctrl);
  headless::zoom(window(), 0.6);
  EXPECT_EQ(font_size(), 15);
}

}  // namespace
}  // namespace penlark::editor::testing
