// The typeset paragraphs a band of the window reaches, in root coordinates under the scroll
// view's offset: short ones whole, long ones by the lines that reach into the band.
#include "ui/paragraphs_in_band.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/tree_util.h"

namespace penlark::ui {
namespace {

using testing::editor_template;
using testing::laid_out;

struct Given {
  std::string text;
  std::int64_t from, to;
  double top;
  friend bool operator==(const Given &, const Given &) = default;
};

void PrintTo(const Given &g, std::ostream *os) {
  *os << "{\"" << g.text.substr(0, 12) << "\", " << g.from << ", " << g.to << ", " << g.top << "}";
}

std::vector<Given> in_band(const Root &r, double top, double bottom, std::int64_t whole) {
  std::vector<Given> out;
  for_each_paragraph_in_band(r, top, bottom, whole, [&](std::string_view text, std::int64_t from, std::int64_t to,
                                                        double at) { out.push_back({std::string(text), from, to, at}); });
  return out;
}

// Paragraph i is "p<i>", one line 18 high at 30 + 30 i in the stack (12 between paragraphs).
std::vector<std::string> numbered(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back("p" + std::to_string(i));
  return out;
}

TEST(Paragraphs_in_band, TheParagraphsTheBandReachesInTreeOrder) {
  struct Case {
    const char *what;
    double offset, top, bottom;
    std::vector<int> paragraphs;
  };
  const std::vector<Case> cases = {
      // Paragraph 2 spans [90, 108], 5 [180, 198]; 6 starts at 210.
      {"from the top", 0, 100, 200, {2, 3, 4, 5}},
      {"a band between two paragraphs", 0, 110, 119, {}},
      {"reaching the top of one", 0, 110, 120, {3}},
      // Scrolled down 300: paragraph i is at 30 i - 270 in the root.
      {"scrolled", 300, 100, 200, {12, 13, 14, 15}},
      // A long document, scrolled far: the runs above and below the band are passed over.
      {"far down", 60000, 0, 50, {1999, 2000}},
  };
  for (const Case &c : cases) {
    const Root r = laid_out(editor_template(numbered(3000), {}, c.offset), {600, 400});
    std::vector<Given> expected;
    for (const int i : c.paragraphs)
      expected.push_back({"p" + std::to_string(i), 0, static_cast<std::int64_t>(std::to_string(i).size()) + 1,
                          30 + 30.0 * i - c.offset});
    EXPECT_EQ(in_band(r, c.top, c.bottom, 100), expected) << c.what;
  }
}

TEST(Paragraphs_in_band, ALongParagraphGivesTheLinesInTheBand) {
  // Sixty words of four letters: 55 bytes a line (eleven words and their spaces), lines 18 high
  // and 23 apart from the paragraph's top at 30.
  std::string text;
  for (int i = 0; i < 60; ++i) text += i ? " abcd" : "abcd";
  const auto n = static_cast<std::int64_t>(text.size());
  const Root r = laid_out(editor_template({text, "after"}), {600, 400});
  // The band [80, 100) meets lines 2 (76..94) and 3 (99..117).
  EXPECT_EQ(in_band(r, 80, 100, 100), (std::vector<Given>{{text, 110, 220, 30}}));
  // At most `whole` bytes: given whole.
  EXPECT_EQ(in_band(r, 80, 100, n), (std::vector<Given>{{text, 0, n, 30}}));
  // From above the paragraph into its first line.
  EXPECT_EQ(in_band(r, 0, 40, 100), (std::vector<Given>{{text, 0, 55, 30}}));
}

}  // namespace
}  // namespace penlark::ui
