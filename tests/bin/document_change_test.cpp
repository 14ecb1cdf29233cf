// What changed between two states of the window's document, as a journal record: applied to
// the earlier document it gives the later one, for every kind of action, and it holds about what
// the action changed, not the document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bin/document.h"
#include "bin/document_change.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

Persist::Document applied(Persist::Document d, const Persist::Record &r) {
  for (auto it = r.splices.rbegin(); it != r.splices.rend(); ++it) {
    EXPECT_LE(it->end, d.contents.size());
    d.contents.replace(it->start, it->end - it->start, it->text);
  }
  d.selections = r.selections;
  return d;
}

// Bytes a record takes out and puts in.
std::uint64_t changed_bytes(const Persist::Record &r) {
  std::uint64_t n = 0;
  for (const auto &s : r.splices) n += (s.end - s.start) + s.text.size();
  return n;
}

// Paragraphs "line 0" ... "line N-1": more than a leaf of the paragraphs' tree holds.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + ("line " + std::to_string(i));
  return s;
}

class Document_change_test : public Editor_test {
 protected:
  void ctrl_z() { headless::key_down(window(), key_z, "", static_cast<std::uint32_t>(PL_MOD_CONTROL)); }
  static constexpr std::uint16_t key_z = 44;
};

TEST_F(Document_change_test, TheRecordOfAnActionTurnsTheEarlierDocumentIntoTheLater) {
  const std::string text = lines(2000);
  const std::int64_t middle = static_cast<std::int64_t>(text.find("line 1000"));
  const std::int64_t end = static_cast<std::int64_t>(text.size());
  struct Case {
    const char *what;
    std::vector<Pair> carets;
    std::function<void()> action;
    std::uint64_t at_most;  // bytes the record may take out and put in
    std::function<void()> before = [] {};  // what leads to the earlier state
  };
  const std::vector<Case> cases = {
      {"a typed character", {{middle, middle}}, [this] { type("x"); }, 1},
      {"a line break", {{middle + 2, middle + 2}}, [this] { press("insertNewline:"); }, 1},
      {"a line break at the end", {{end, end}}, [this] { press("insertNewline:"); }, 1},
      {"a line break at the start", {{0, 0}}, [this] { press("insertNewline:"); }, 1},
      {"a join of two paragraphs", {{middle, middle}}, [this] { press("deleteBackward:"); }, 1},
      {"the last paragraph removed", {{end, end - 9}}, [this] { press("deleteBackward:"); }, 10},
      {"the first paragraphs removed", {{0, middle}}, [this] { press("deleteBackward:"); },
       static_cast<std::uint64_t>(middle)},
      {"everything removed", {{0, end}}, [this] { press("deleteBackward:"); }, static_cast<std::uint64_t>(end)},
      {"text with breaks over a selection",
       {{middle - 3, middle + 20}},
       [this] { type("a\nb\n\nc"); },
       23 + 6},
      {"an undo", {{middle, middle}}, [this] { ctrl_z(); }, 3, [this] { type("abc"); }},
      {"carets far apart", {{3, 3}, {middle, middle}, {end, end}}, [this] { type("yz"); }, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    store(doc(text, c.carets));
    start();
    c.before();
    const ui::Root before = root();
    c.action();
    const ui::Root after = root();
    ASSERT_NE(root_to_document(before).contents, root_to_document(after).contents) << "the action changed nothing";
    const Persist::Record record = change_between(before, after);
    EXPECT_EQ(applied(root_to_document(before), record), root_to_document(after));
    EXPECT_LE(changed_bytes(record), c.at_most);
    stop();
  }
}

TEST_F(Document_change_test, ChangesFarApartAreSplicesOfTheirOwn) {
  const std::string text = lines(3000);
  std::vector<Pair> carets;
  for (int i = 0; i < 3000; i += 500) {
    const auto at = static_cast<std::int64_t>(text.find("line " + std::to_string(i)));
    carets.push_back({at, at});
  }
  store(doc(text, carets));
  start();
  const ui::Root before = root();
  type("q");
  const Persist::Record record = change_between(before, root());
  EXPECT_EQ(record.splices.size(), carets.size());
  EXPECT_EQ(changed_bytes(record), carets.size());
  EXPECT_EQ(applied(root_to_document(before), record), shown());
}

TEST_F(Document_change_test, ThePreviousStateMayBeAnotherTreeOfTheSameText) {
  // After the window is opened again, its tree is made anew from the document saved.
  const std::string text = lines(500);
  store(doc(text, {{0, 0}}));
  start();
  const ui::Root other{template_of_document(doc(text, {{0, 0}}), nullptr), {}};
  type("w");
  const Persist::Record record = change_between(other, root());
  EXPECT_EQ(changed_bytes(record), 1u);
  EXPECT_EQ(applied(doc(text, {{0, 0}}), record), shown());
}

}  // namespace
}  // namespace penlark::editor::testing
