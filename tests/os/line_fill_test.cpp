// The greedy fill on its own, over a paragraph of one-unit characters: whole words while they
// fit, the spaces at a wrapped line's end hanging, a word too wide for any line broken into the
// longest parts that fit, the end's spaces as the caller says, and a stop before a line.
#include "os/line_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace penlark::os {
namespace {

// Words of a text cut after each run of spaces; every character is one unit wide; a line's mark
// counts the words it holds whole or in part.
struct Words {
  using Reach = Fill_reach<int, int>;
  std::string text;
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  std::size_t at = 0;

  explicit Words(std::string t) : text(std::move(t)) {
    std::int64_t start = 0;
    for (std::int64_t i = 1; i <= static_cast<std::int64_t>(text.size()); ++i)
      if (i == static_cast<std::int64_t>(text.size()) || (text[i - 1] == ' ' && text[i] != ' ')) {
        spans.emplace_back(start, i);
        start = i;
      }
  }
  bool done() const { return at == spans.size(); }
  void next() { ++at; }
  std::int64_t start() const { return spans[at].first; }
  std::int64_t end() const { return spans[at].second; }
  int spaces() const {
    int n = 0;
    for (std::int64_t i = end(); i > start() && text[i - 1] == ' '; --i) ++n;
    return n;
  }
  Reach reach(std::int64_t line_start, const Reach &line) const {
    const int width = static_cast<int>(end() - std::max(line_start, start()));
    return {line.full + width - spaces(), line.full + width, line.mark + 1};
  }
  Fill_part<int, int> part(std::int64_t from, int room) const {
    const std::int64_t ink_end = end() - spaces();
    const std::int64_t cut = std::max(from + 1, std::min(from + room, ink_end));
    if (cut >= ink_end) return {end(), {static_cast<int>(ink_end - from), static_cast<int>(end() - from), 1}};
    return {cut, {static_cast<int>(cut - from), static_cast<int>(cut - from), 1}};
  }
};

struct Line {
  std::string text;
  int width;
  int words;
  friend bool operator==(const Line &, const Line &) = default;
};

std::vector<Line> fill(const std::string &text, std::optional<int> room, bool hang_at_end, std::int64_t stop_at = -1,
                       bool *stopped = nullptr) {
  Words words(text);
  std::vector<Line> out;
  const bool ended = fill_lines<int, int>(
      words, room, hang_at_end, [&](std::int64_t start) { return start == stop_at; },
      [&](std::int64_t a, std::int64_t b, int width, int n) {
        out.push_back({text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)), width, n});
      });
  if (stopped) *stopped = ended;
  return out;
}

TEST(Line_fill, FillsGreedilyHangsSpacesAndBreaksWordsThatFitNoLine) {
  struct Case {
    const char *what;
    std::string text;
    std::optional<int> room;
    bool hang_at_end;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"no limit", "ab cd ", std::nullopt, false, {{"ab cd ", 6, 2}}},
      {"no limit, the end's spaces hanging", "ab cd ", std::nullopt, true, {{"ab cd ", 5, 2}}},
      {"words while they fit", "ab cd ef", 5, false, {{"ab cd ", 5, 2}, {"ef", 2, 1}}},
      // The space after "cd" hangs: "ab cd" is 5 wide and fits a room of 5 exactly.
      {"a wrapped line's spaces hang", "ab cd  ef", 5, false, {{"ab cd  ", 5, 2}, {"ef", 2, 1}}},
      {"one word a line", "abc de fgh", 3, false, {{"abc ", 3, 1}, {"de ", 2, 1}, {"fgh", 3, 1}}},
      {"a word too wide broken in parts",
       "abcdefg hi",
       3,
       false,
       {{"abc", 3, 1}, {"def", 3, 1}, {"g ", 1, 1}, {"hi", 2, 1}}},
      {"its last part shares a line", "abcdefg h", 3, false, {{"abc", 3, 1}, {"def", 3, 1}, {"g h", 3, 2}}},
      {"a room under one character takes one", "abc", 0, false, {{"a", 1, 1}, {"b", 1, 1}, {"c", 1, 1}}},
      {"nothing: one empty line", "", 4, false, {{"", 0, 0}}},
  };
  for (const Case &c : cases) EXPECT_EQ(fill(c.text, c.room, c.hang_at_end), c.lines) << c.what;
}

TEST(Line_fill, StopsBeforeALineThatWouldStartWhereAsked) {
  bool stopped = false;
  // The lines start at 0 and at 6 ("ef"): asked to stop at 6, the fill hands over the first.
  EXPECT_EQ(fill("ab cd ef gh", 5, false, 6, &stopped), (std::vector<Line>{{"ab cd ", 5, 2}}));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(fill("ab cd ef gh", 5, false, 3, &stopped), (std::vector<Line>{{"ab cd ", 5, 2}, {"ef gh", 5, 2}}));
  EXPECT_FALSE(stopped);
}

}  // namespace
}  // namespace penlark::os
