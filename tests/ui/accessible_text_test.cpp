// What a screen reader is given of a text field. The splices between two windows of text, built
// by hand: what they describe and that they give the second window's text from the first's. And
// through the window: the caret's paragraph and two on either side, bounded in a long paragraph,
// and each change as the splices that make it, which the shell applies to the text it was given
// before.
#include "ui/accessible_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/editor_fixture.h"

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

namespace penlark::editor::testing {
namespace {

using headless::Accessible_splice;

constexpr std::uint16_t key_v = 47, key_z = 44;

class Accessible_text_test : public Editor_test {
 protected:
  headless::Accessible_text reported() const {
    const auto a = headless::accessible_text(window());
    EXPECT_TRUE(a) << "nothing reported";
    if (!a) return {};
    EXPECT_TRUE(a->splices_agree) << "the splices do not give the text";
    return *a;
  }
  // The document's text, to compare the window with.
  std::string contents() const { return shown().contents; }
};

TEST_F(Accessible_text_test, TheWindowIsTheCaretsParagraphAndTwoOnEitherSide) {
  store(doc("p0\np1\np2 caret\np3\np4\np5", {{11, 9}}));
  start();
  const auto a = reported();
  EXPECT_EQ(a.text, "p0\np1\np2 caret\np3\np4");
  EXPECT_EQ(a.start, 0);
  EXPECT_EQ(a.caret, 9);
  EXPECT_EQ(a.anchor, 11);

  // Two paragraphs further down: the window starts two paragraphs before the caret's.
  press("moveDown:");
  press("moveDown:");
  const auto b = reported();
  EXPECT_EQ(b.text, "p2 caret\np3\np4\np5");
  EXPECT_EQ(b.start, 6);
  EXPECT_EQ(contents().substr(static_cast<std::size_t>(b.start), b.text.size()), b.text);
  EXPECT_EQ(b.start + b.caret, selections().at(0).extent.index);
  // A selection reaching out of the window is clamped into it.
  press("moveToBeginningOfDocument:");
  press("moveToEndOfDocumentAndModifySelection:");
  const auto c = reported();
  EXPECT_EQ(c.text, "p3\np4\np5");
  EXPECT_EQ(c.caret, 8);
  EXPECT_EQ(c.anchor, 0);
}

TEST_F(Accessible_text_test, EachChangeIsTheSplicesOfWhatChanged) {
  store(doc("p0\np1\none two\np3\np4\np5", {{9, 9}}));  // after "one"
  start();
  struct Step {
    const char *what;
    std::function<void()> act;
    std::vector<Accessible_splice> splices;
  };
  const std::vector<Step> steps = {
      {"typing", [&] { type("é"); }, {{9, 0, "é"}}},
      {"BackSpace", [&] { press("deleteBackward:"); }, {{9, 2, ""}}},
      // The new paragraph comes with its break; the window, centred on it, lets p0 go.
      {"Return", [&] { press("insertNewline:"); }, {{0, 3, ""}, {6, 0, "\n"}}},
      {"BackSpace at a paragraph's start", [&] { press("deleteBackward:"); }, {{0, 0, "p0\n"}, {9, 1, ""}}},
      {"a move within the window", [&] { press("moveRight:"); }, {}},
      {"a move into the next paragraph", [&] { press("moveDown:"); }, {{0, 3, ""}, {16, 0, "\np5"}}},
      {"paste of two lines",
       [&] {
         headless::set_clipboard_text(PL_CLIPBOARD, "A\nB");
         headless::key_down(window(), key_v, "", PL_MOD_CONTROL);
       },
       {{0, 3, ""}, {10, 0, "A\nB"}}},
  };
  for (const Step &step : steps) {
    step.act();
    const auto a = reported();
    EXPECT_EQ(a.splices, step.splices) << step.what;
    EXPECT_EQ(contents().substr(static_cast<std::size_t>(a.start), a.text.size()), a.text) << step.what;
    EXPECT_EQ(a.start + a.caret, selections().at(0).extent.index) << step.what;
  }
  // Undo takes the paste back, again as what changed: no more than the pasted lines and the
  // paragraphs the window gains or loses by the caret's move.
  headless::key_down(window(), key_z, "", PL_MOD_CONTROL);
  const auto a = reported();
  EXPECT_EQ(contents().substr(static_cast<std::size_t>(a.start), a.text.size()), a.text);
  EXPECT_FALSE(a.splices.empty());
  for (const Accessible_splice &s : a.splices) EXPECT_LE(s.removed + s.text.size(), 12u) << s.text;
}

TEST_F(Accessible_text_test, ALongParagraphGivesAPieceAroundTheCaretThatTypingKeeps) {
  // Two-byte letters after one ASCII byte, so that halves of the bounds fall inside letters.
  std::string para = "x";
  for (int i = 0; i < 10000; ++i) para += "é";
  const std::int64_t caret = 1 + 2 * 5000;
  store(doc("before\n" + para + "\nafter", {{7 + caret, 7 + caret}}));
  start();
  const auto a = reported();
  EXPECT_TRUE(valid_utf8(a.text));
  EXPECT_GE(a.text.size(), 4000u);
  EXPECT_LE(a.text.size(), 4096u);
  EXPECT_EQ(contents().substr(static_cast<std::size_t>(a.start), a.text.size()), a.text);
  EXPECT_EQ(a.start + a.caret, 7 + caret);
  // Neither neighbour: the piece starts and ends inside the paragraph.
  EXPECT_EQ(a.text.find('\n'), std::string::npos);

  // Typing stays in the piece, which grows by what was typed.
  type("ab");
  const auto b = reported();
  EXPECT_EQ(b.splices, (std::vector<Accessible_splice>{{a.caret + 1, 0, "b"}}));
  EXPECT_EQ(b.start, a.start);
  // Far away the piece is made anew around the caret, with the next paragraph when it reaches
  // the paragraph's end.
  press("moveToEndOfParagraph:");
  const auto c = reported();
  EXPECT_EQ(contents().substr(static_cast<std::size_t>(c.start), c.text.size()), c.text);
  EXPECT_EQ(c.text.substr(c.text.size() - 6), "\nafter");
  EXPECT_LE(c.text.size(), 4096u + 6);
}

TEST_F(Accessible_text_test, AReadersEditIsTheDocumentsEditLikeTyping) {
  store(doc("one\ntwo", {{5, 5}}));
  start();
  ASSERT_TRUE(headless::accessible_replace(window(), 0, 3, "ONE"));
  EXPECT_EQ(contents(), "ONE\ntwo");
  const auto a = reported();
  EXPECT_EQ(a.text, "ONE\ntwo");
  finish_saving();
  EXPECT_EQ(saved()->contents, "ONE\ntwo");
  headless::key_down(window(), key_z, "", PL_MOD_CONTROL);
  EXPECT_EQ(contents(), "one\ntwo");
  EXPECT_EQ(reported().text, "one\ntwo");
}

}  // namespace
}  // namespace penlark::editor::testing
