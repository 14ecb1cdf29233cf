// The splices between two windows of text, built by hand: what they describe and that they give
// the second window's text from the first's.
#include "ui/accessible_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace penlark::ui {

void PrintTo(const Accessible_splice &s, std::ostream *os) {
  *os << "{" << s.at << ", " << s.removed << ", \"" << s.inserted << "\"}";
}

namespace {

struct Para {
  std::int64_t id;
  const char *text;
};

Accessible_window window_of(const std::vector<Para> &paragraphs) {
  Accessible_window w;
  for (const Para &p : paragraphs) {
    const Shared_text text(p.text);
    const auto size = static_cast<std::int64_t>(text.size());
    w.pieces.push_back({Id{p.id}, 0, size, size, text});
  }
  return w;
}

std::string applied(std::string text, const std::vector<Accessible_splice> &splices) {
  for (const Accessible_splice &s : splices)
    text.replace(static_cast<std::size_t>(s.at), static_cast<std::size_t>(s.removed), s.inserted);
  return text;
}

TEST(Accessible_splices, DescribeWhatChangedAndGiveTheNewText) {
  struct Case {
    const char *what;
    std::vector<Para> from, to;
    std::vector<Accessible_splice> splices;
  };
  const std::vector<Case> cases = {
      {"nothing changed", {{1, "one"}, {2, "two"}}, {{1, "one"}, {2, "two"}}, {}},
      {"one letter for another, whole", {{1, "caf\xC3\xA9"}}, {{1, "caf\xC3\xA8"}}, {{3, 2, "\xC3\xA8"}}},
      {"a paragraph split", {{1, "ab"}}, {{1, "a"}, {2, "b"}}, {{1, 0, "\n"}}},
      {"the window slides down", {{1, "a"}, {2, "b"}, {3, "c"}}, {{2, "b"}, {3, "c"}, {4, "d"}},
       {{0, 2, ""}, {3, 0, "\nd"}}},
      {"the window slides up", {{2, "b"}, {3, "c"}}, {{1, "a"}, {2, "b"}}, {{0, 0, "a\n"}, {3, 2, ""}}},
      {"every paragraph another, as what left and what came",
       {{1, "line 1"}, {2, "line 2"}},
       {{3, "line 3"}},
       {{0, 13, ""}, {0, 0, "line 3"}}},
      {"a change beside a paragraph that came", {{1, "ab"}}, {{1, "abc"}, {2, "d"}}, {{2, 0, "c\nd"}}},
      {"paragraphs in another order", {{1, "a"}, {2, "b"}}, {{2, "b"}, {1, "a"}}, {{0, 3, "b\na"}}},
  };
  for (const Case &c : cases) {
    const Accessible_window from = window_of(c.from), to = window_of(c.to);
    const std::vector<Accessible_splice> splices = accessible_splices(&from, to);
    EXPECT_EQ(splices, c.splices) << c.what;
    EXPECT_EQ(applied(from.text(), splices), to.text()) << c.what;
  }
  // From nothing, the whole text.
  const Accessible_window to = window_of({{1, "a"}, {2, ""}});
  EXPECT_EQ(accessible_splices(nullptr, to), (std::vector<Accessible_splice>{{0, 0, "a\n"}}));
}

}  // namespace
}  // namespace penlark::ui
