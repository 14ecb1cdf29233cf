// A stored document of many more paragraphs than the typesetter keeps Pango layouts for, each
// one Pango sets (emoji, right to left, combining marks, carriage returns), with the caret far
// from the paragraphs typeset last: it starts, answers caret moves that select across lines,
// and takes an edit.
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

struct Case {
  const char *name;
  const char *line;  // each paragraph: this, then its number
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Many_paragraphs_e2e : public E2e_test, public ::testing::WithParamInterface<Case> {};

TEST_P(Many_paragraphs_e2e, StartsMovesAndEditsWithTheCaretAtTheStart) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += std::string(GetParam().line) + std::to_string(i) + "\n";
  text.pop_back();
  write_file(store(), Persist::to_string(Document{text, {{0, 0}}}));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(keys("shift+Down shift+Down shift+Down ctrl+End shift+Up shift+Up ctrl+Home x"));
  EXPECT_TRUE(wait_for_document_equal(store(), Document{"x" + text, {{1, 1}}}, Millis(15000))) << p->state();
  EXPECT_TRUE(p->running()) << p->state();
}

INSTANTIATE_TEST_SUITE_P(
    Pango, Many_paragraphs_e2e,
    ::testing::Values(Case{"emoji", "\xF0\x9F\x98\x80 smile "}, Case{"hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "},
                      Case{"combining_marks", "cafe\xCC\x81 "}, Case{"carriage_returns", "abc\r\ndef\r "}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace penlark::e2e
