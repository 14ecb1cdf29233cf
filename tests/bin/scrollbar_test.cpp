// The window's scrollbar: every frame tells the window where the document's scroll view stands,
// and a move of the scrollbar scrolls the view.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bin/document.h"
#include "tests/support/editor_fixture.h"

namespace penlark::headless {
inline void PrintTo(const Vertical_scroll &s, std::ostream *os) {
  *os << "{offset " << s.offset << ", page " << s.page << ", extent " << s.extent << "}";
}
}  // namespace penlark::headless

namespace penlark::editor::testing {
namespace {

std::string numbered(int paragraphs) {
  std::string out;
  for (int i = 0; i < paragraphs; ++i) out += (i ? "\n" : "") + std::string("line ") + std::to_string(i + 1);
  return out;
}

class Scrollbar_test : public Editor_test {
 protected:
  // The document's height below the page's top, as layout made it.
  double extent() const { return ui::common(document_scroll(root()).child).size.height; }
  headless::Vertical_scroll reported() const {
    draw();
    const auto r = headless::vertical_scroll(window());
    EXPECT_TRUE(r) << "nothing reported";
    return r.value_or(headless::Vertical_scroll{});
  }
};

TEST_F(Scrollbar_test, TheWindowIsToldWhereTheViewIsAfterEveryChange) {
  store(doc(numbered(100), {{0, 0}}));
  start();
  EXPECT_EQ(reported(), (headless::Vertical_scroll{0, 400, extent()}));
  EXPECT_EQ(extent(), 30 + 100 * 18.0 + 99 * 12 + 30);
  headless::scroll_at(window(), {300, 200}, 0, -3, false);  // three wheel lines down
  EXPECT_EQ(reported(), (headless::Vertical_scroll{60, 400, extent()}));
  // A taller window, and a longer document.
  headless::set_content_size(window(), {600, 500});
  EXPECT_EQ(reported(), (headless::Vertical_scroll{60, 500, extent()}));
  press("moveToEndOfDocument:");
  press("insertNewline:");
  const headless::Vertical_scroll at_end = reported();
  EXPECT_EQ(at_end.extent, 30 + 101 * 18.0 + 100 * 12 + 30);
  EXPECT_EQ(at_end.offset, at_end.extent - 500);
}

TEST_F(Scrollbar_test, AShortDocumentFitsThePage) {
  store(doc("one\ntwo", {{0, 0}}));
  start();
  const headless::Vertical_scroll r = reported();
  EXPECT_EQ(r.offset, 0);
  EXPECT_LE(r.extent, r.page);
}

// Moving the scrollbar scrolls the view as far as the document reaches, and the window is told
// where it went; it moves no caret and saves nothing.
TEST_F(Scrollbar_test, MovingTheScrollbarScrollsTheView) {
  const Persist::Document stored = doc(numbered(100), {{4, 4}});
  store(stored);
  start();
  const double overflow = extent() - 400;
  struct Case {
    double to;
    double offset;
  };
  for (const Case c : {Case{1000, 1000}, Case{-50, 0}, Case{1e9, overflow}, Case{500.5, 500.5}}) {
    SCOPED_TRACE(c.to);
    headless::scroll_to(window(), c.to);
    EXPECT_EQ(scroll_offset(), c.offset);
    EXPECT_EQ(reported().offset, c.offset);
  }
  // What the window draws starts at the offset: the paragraph at its top is the one there.
  headless::scroll_to(window(), 30 + 50 * 30.0);
  const headless::Frame frame = draw();
  bool line_51_at_top = false;
  for (const headless::Draw_op &op : frame.all_ops())
    if (const auto *t = std::get_if<headless::Text_op>(&op); t && t->text == "line 51")
      line_51_at_top = t->origin.y == 0;
  EXPECT_TRUE(line_51_at_top);
  EXPECT_EQ(shown(), stored);
  EXPECT_EQ(saved(), stored);
}

}  // namespace
}  // namespace penlark::editor::testing
