// Go to line in the real program: Ctrl+I opens a small entry, a number and Enter put the caret at
// the start of that line, which the window then shows; Escape leaves everything as it was.
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

using Go_to_line_e2e = E2e_test;

const Rgb caret_colour{0, 173, 255};
bool is_caret(Rgb c) { return near(c, caret_colour, 12); }

std::string numbered(int lines) {
  std::string out;
  for (int i = 1; i <= lines; ++i) out += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
  return out;
}

TEST_F(Go_to_line_e2e, EnterPutsTheCaretAtTheStartOfThatLineInView) {
  const std::string contents = numbered(300);
  write_file(store(), Persist::to_string(Document{contents, {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  const std::optional<Image> at_start = settled_shot(p->window());
  ASSERT_TRUE(at_start);
  const int top = content_top(*at_start);
  ASSERT_GE(top, 0);

  // Dismissed: nothing moves, and typing goes on at the caret.
  ASSERT_TRUE(keys("ctrl+i"));
  sleep_for(Millis(400));
  ASSERT_TRUE(type_text("9"));
  ASSERT_TRUE(keys("Escape"));
  sleep_for(Millis(300));
  ASSERT_TRUE(type_text("A"));
  ASSERT_TRUE(wait_for_document_equal(store(), Document{"A" + contents, {{1, 1}}}));

  ASSERT_TRUE(keys("ctrl+i"));
  sleep_for(Millis(400));
  ASSERT_TRUE(type_text("250\n"));
  sleep_for(Millis(300));
  ASSERT_TRUE(type_text("X"));
  const std::string expected = "A" + numbered(249) + "\nX" + contents.substr(numbered(249).size() + 1);
  const auto at = static_cast<std::int64_t>(numbered(249).size() + 3);
  EXPECT_TRUE(wait_for_document_equal(store(), Document{expected, {{at, at}}}))
      << "the caret was not at the start of line 250";

  // The window shows the caret, well inside it.
  std::optional<Image> shown;
  Box caret;
  ASSERT_TRUE(poll_until(
      [&] {
        shown = settled_shot(p->window());
        caret = shown ? bounding_box(*shown, top, top + 400, is_caret) : Box{};
        return !caret.empty();
      },
      Millis(8000), Millis(100)))
      << "no caret in the window after going to line 250";
  shown->save_ppm(scratch("line-250.ppm"));
  EXPECT_GT(caret.y, top + 40);
  EXPECT_LT(caret.bottom(), top + 360);
}

}  // namespace
}  // namespace penlark::e2e
