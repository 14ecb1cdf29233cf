// Go to line: Ctrl+I asks for a line number; the one confirmed puts one caret at the start of
// that paragraph, which the window then shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bin/document.h"
#include "bin/go_to_line.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

constexpr std::uint16_t key_i = 23;

TEST(Line_number, DigitsWithSpacesAroundThemAndNothingElse) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"12", 12},
      {"  7 ", 7},
      {"0", 0},
      {"00042", 42},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", std::nullopt},  // too large to hold
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-3", std::nullopt},
      {"+3", std::nullopt},
      {"1 2", std::nullopt},
      {"3.5", std::nullopt},
      {"12:4", std::nullopt},
      {"١٢", std::nullopt},  // digits of another script
  };
  for (const auto &[text, line] : cases) EXPECT_EQ(parse_line_number(text), line) << '"' << text << '"';
}

std::string numbered(int paragraphs) {
  std::string out;
  for (int i = 0; i < paragraphs; ++i) out += (i ? "\n" : "") + std::string("line ") + std::to_string(i + 1);
  return out;
}

// The text index where paragraph `line` (from 1) starts.
std::int64_t start_of(const std::string &contents, int line) {
  std::int64_t at = 0;
  for (int i = 1; i < line; ++i) at = static_cast<std::int64_t>(contents.find('\n', at)) + 1;
  return at;
}

class Go_to_line_test : public Editor_test {
 protected:
  void ask() const { EXPECT_FALSE(headless::key_down(window(), key_i, "i", PL_MOD_CONTROL)) << "Ctrl+I went on"; }
};

TEST_F(Go_to_line_test, CtrlIAsksWithTheCaretsLineAndTheLineCount) {
  const std::string contents = numbered(50);
  store(doc(contents, {{start_of(contents, 7) + 2, start_of(contents, 7) + 2}}));
  start();
  ask();
  EXPECT_EQ(headless::line_request(window()), (headless::Line_request{7, 50}));
  // Asking again while the entry shows: the first question is dismissed, the second stands.
  ask();
  EXPECT_EQ(headless::line_request(window()), (headless::Line_request{7, 50}));
  ASSERT_TRUE(headless::answer_line_request(window(), "3"));
  EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{start_of(contents, 3), start_of(contents, 3)}}));
  EXPECT_FALSE(headless::line_request(window()));
}

// The number confirmed, or the entry dismissed: where the caret goes (from several selections,
// one caret is left), and lines out of range go to the document's ends.
TEST_F(Go_to_line_test, TheAnswerPutsOneCaretAtTheStartOfThatLine) {
  const std::string contents = numbered(50);
  const std::vector<Pair> before{{5, 9}, {start_of(contents, 20), start_of(contents, 20)}};
  struct Case {
    std::optional<std::string_view> answer;
    std::vector<Pair> after;
  };
  const std::vector<Case> cases = {
      {"1", {{0, 0}}},
      {"37", {{start_of(contents, 37), start_of(contents, 37)}}},
      {"50", {{start_of(contents, 50), start_of(contents, 50)}}},
      {"0", {{0, 0}}},
      {"51", {{start_of(contents, 50), start_of(contents, 50)}}},
      {"999999999999", {{start_of(contents, 50), start_of(contents, 50)}}},
      {"x", before},
      {"", before},
      {std::nullopt, before},  // dismissed
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer ? std::string(*c.answer) : "dismissed");
    stop();
    store(doc(contents, before));
    start();
    ask();
    ASSERT_TRUE(headless::answer_line_request(window(), c.answer));
    EXPECT_EQ(pairs_of(selections()), c.after);
    EXPECT_EQ(shown().contents, contents);
  }
}

// A line far from the window comes into its middle; one in the window leaves the view alone. In a
// long document, where what lies between is estimated, the caret shows all the same.
TEST_F(Go_to_line_test, TheWindowShowsTheLine) {
  struct Case {
    const char *name;
    int paragraphs;
    const char *line;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"in the window", 100, "5", false},
      {"far below", 100, "80", true},
      {"far below in a long document", 20000, "15000", true},
      {"the last of a long document", 20000, "20000", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    store(doc(numbered(c.paragraphs), {{0, 0}}));
    start();
    ask();
    ASSERT_TRUE(headless::answer_line_request(window(), c.line));
    draw();
    const std::optional<pl_rect> caret = headless::caret_rect(window());
    ASSERT_TRUE(caret);
    EXPECT_GE(caret->y, 0);
    EXPECT_LE(caret->y + caret->height, 400);
    EXPECT_EQ(scroll_offset() > 0, c.moves);
    // Brought from afar, the line is near the window's middle (the last line can only go so far).
    if (c.moves && std::string_view(c.line) != "20000") {
      EXPECT_NEAR(caret->y + caret->height / 2, 200, 30);
    }
  }
}

}  // namespace
}  // namespace penlark::editor::testing
