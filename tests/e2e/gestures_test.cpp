// The real editor under Xvfb, as a GTK text view's user would use it: Ctrl+Z takes back a word
// at a time, the context menu (right click, Shift+F10) acts on the document, a selection dragged
// with the mouse moves (Ctrl: is copied), text dragged to another editor's window lands there,
// and a selection dragged past the window's bottom edge keeps scrolling while the pointer rests.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

Document doc(std::string contents, std::int64_t caret) { return Document{std::move(contents), {{caret, caret}}}; }

::testing::AssertionResult stored_becomes(const std::string &path, const Document &expected,
                                          Millis timeout = Millis(8000)) {
  auto last = wait_for_document(
      path, [&](const Document &d) { return d == expected; }, timeout);
  if (last && *last == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << Persist::to_sexp(expected).to_string() << "\n  stored   "
                                       << (last ? Persist::to_sexp(*last).to_string() : "(none)");
}

// The words of the first line as the window shows them, and the row through their middle.
struct Line {
  std::vector<std::pair<int, int>> words;
  int y = 0;
};

Line first_line(const std::string &window, std::size_t words) {
  Line line;
  poll_until(
      [&] {
        auto img = screenshot(window);
        if (!img) return false;
        const int top = content_top(*img);
        if (top < 0) return false;
        line.words = words_on_line(*img, top + 25, top + 55, 5);
        line.y = top + 40;
        return line.words.size() == words;
      },
      Millis(8000), Millis(100));
  return line;
}

bool move_to(const std::string &window, int x, int y) {
  return xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
}

// A press at `from`, moves in steps to `to`, the release there; `held` keys are down for the
// last moves and the release.
bool drag(const std::string &window, std::pair<int, int> from, std::pair<int, int> to, const std::string &held = "",
          const std::string &to_window = "") {
  const std::string target = to_window.empty() ? window : to_window;
  if (!move_to(window, from.first, from.second) || !xdotool("mousedown 1")) return false;
  // The drag and drop protocol answers each move over a window in turn: moves a little apart.
  for (int i = 1; i <= 8; ++i) {
    sleep_for(Millis(i < 5 ? 40 : 100));
    const std::string w = i < 5 ? window : target;
    const int x = i < 5 ? from.first + (i * 10) : to.first + (8 - i) * 3;
    const int y = i < 5 ? from.second : to.second;
    if (!move_to(w, x, y)) return false;
    if (i == 6 && !held.empty() && !xdotool("keydown " + held)) return false;
  }
  sleep_for(Millis(300));
  const bool up = xdotool("mouseup 1");
  if (!held.empty()) xdotool("keyup " + held);
  return up;
}

// The windows of the program other than its main one (a popover menu is a window of its own).
std::vector<std::string> other_windows(const Program &p) {
  Command_result r = shell("xdotool search --all --onlyvisible --pid " + std::to_string(p.pid()) + " --name ''");
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < r.out.size()) {
    const std::size_t end = r.out.find('\n', at);
    std::string id = r.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!id.empty() && id != p.window()) out.push_back(id);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The menu's item rows (the middle of each band of text inside its white box), top to bottom.
std::vector<int> menu_rows(const Image &menu) {
  const Box white = bounding_box(menu, 0, menu.height, [](Rgb c) { return near(c, {255, 255, 255}, 4); });
  std::vector<int> rows;
  int start = -1;
  for (int y = white.y + 3; y <= white.bottom() - 3 + 1; ++y) {
    bool text = false;
    for (int x = white.x + 6; x < white.right() - 6 && y <= white.bottom() - 3; ++x)
      if (std::max({menu.at(x, y).r, menu.at(x, y).g, menu.at(x, y).b}) < 190) text = true;
    if (text && start < 0) start = y;
    if (!text && start >= 0) {
      if (y - start >= 5) rows.push_back((start + y) / 2);  // a separator is a thin line
      start = -1;
    }
  }
  return rows;
}

// Waits for the program's context menu; its window and its item rows.
std::pair<std::string, std::vector<int>> wait_for_menu(const Program &p) {
  std::pair<std::string, std::vector<int>> found;
  poll_until(
      [&] {
        for (const std::string &id : other_windows(p)) {
          auto img = screenshot(id);
          if (!img || img->height < 100) continue;
          found = {id, menu_rows(*img)};
          if (found.second.size() == 7) return true;
        }
        return false;
      },
      Millis(8000), Millis(100));
  return found;
}

// A press this long after a double click is a click of its own, not a third one.
constexpr Millis after_clicks(700);

using Gestures_e2e = E2e_test;

TEST_F(Gestures_e2e, CtrlZTakesBackAWordAtATimeWhileTypingSteadily) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("one two three", 250));
  ASSERT_TRUE(stored_becomes(store(), doc("one two three", 13)));
  ASSERT_TRUE(keys("ctrl+z"));
  EXPECT_TRUE(stored_becomes(store(), doc("one two", 7)));
  ASSERT_TRUE(keys("ctrl+z"));
  EXPECT_TRUE(stored_becomes(store(), doc("one", 3)));
}

TEST_F(Gestures_e2e, TheContextMenuActsOnTheWordUnderTheRightClick) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("one  two  three"));
  ASSERT_TRUE(stored_becomes(store(), doc("one  two  three", 15)));
  const Line line = first_line(p->window(), 3);
  ASSERT_EQ(line.words.size(), 3u);
  const auto [w0, w1] = line.words[1];
  // A double click selects "two"; a right click on it keeps the selection and opens the menu.
  ASSERT_TRUE(move_to(p->window(), (w0 + w1) / 2, line.y));
  ASSERT_TRUE(xdotool("click --repeat 2 --delay 80 1"));
  sleep_for(Millis(300));
  ASSERT_TRUE(xdotool("click 3"));
  auto [menu, rows] = wait_for_menu(*p);
  ASSERT_EQ(rows.size(), 7u) << "Undo, Redo, Cut, Copy, Paste, Delete and Select All";
  // Delete, the sixth item.
  ASSERT_TRUE(xdotool("mousemove --window " + menu + " 40 " + std::to_string(rows[5]) + " click 1"));
  EXPECT_TRUE(stored_becomes(store(), doc("one    three", 5)));

  // Shift+F10 opens it at the caret, Escape closes it; Select All then selects everything.
  ASSERT_TRUE(keys("shift+F10"));
  std::tie(menu, rows) = wait_for_menu(*p);
  ASSERT_EQ(rows.size(), 7u);
  ASSERT_TRUE(keys("Escape"));
  EXPECT_TRUE(poll_until([&] { return other_windows(*p).empty(); }, Millis(5000)));
  ASSERT_TRUE(keys("Menu"));
  std::tie(menu, rows) = wait_for_menu(*p);
  ASSERT_EQ(rows.size(), 7u);
  ASSERT_TRUE(xdotool("mousemove --window " + menu + " 40 " + std::to_string(rows[6]) + " click 1"));
  sleep_for(Millis(300));
  ASSERT_TRUE(type_text("X"));
  EXPECT_TRUE(stored_becomes(store(), doc("X", 1)));
}

TEST_F(Gestures_e2e, ADraggedSelectionMovesOrWithCtrlIsCopied) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(type_text("one  two  three"));
  ASSERT_TRUE(stored_becomes(store(), doc("one  two  three", 15)));
  const Line line = first_line(p->window(), 3);
  ASSERT_EQ(line.words.size(), 3u);
  const std::string w = p->window();
  const auto select_word = [&](int k) {
    const int x = (line.words[k].first + line.words[k].second) / 2;
    return move_to(w, x, line.y) && xdotool("click --repeat 2 --delay 80 1");
  };
  // "two" dragged past the end of the line: the caret stands after it.
  ASSERT_TRUE(select_word(1));
  sleep_for(after_clicks);
  ASSERT_TRUE(drag(w, {(line.words[1].first + line.words[1].second) / 2, line.y}, {line.words[2].second + 40, line.y}));
  EXPECT_TRUE(stored_becomes(store(), doc("one    threetwo", 15)));
  // One undo step.
  ASSERT_TRUE(keys("ctrl+z"));
  EXPECT_TRUE(stored_becomes(store(), Document{"one  two  three", {{5, 8}}}));
  // With Ctrl held at the drop it is copied.
  ASSERT_TRUE(select_word(0));
  sleep_for(after_clicks);
  ASSERT_TRUE(
      drag(w, {(line.words[0].first + line.words[0].second) / 2, line.y}, {line.words[2].second + 40, line.y}, "ctrl"));
  EXPECT_TRUE(stored_becomes(store(), doc("one  two  threeone", 18)));
}

TEST_F(Gestures_e2e, TextDraggedToAnotherEditorLandsThereAndStaysHere) {
  Program *p = start();
  ASSERT_NE(p, nullptr);
  // Another editor of another document, to the right of this one.
  Temp_dir other_home("penlark-e2e-other");
  write_file(other_home.path() + "/v1.data", Persist::to_string(doc("target", 6)));
  Program other(other_home.path(), scratch("other-out.txt"));
  ASSERT_TRUE(other.wait_for_output("(doc", Millis(30000))) << other.output();
  const std::string ow = other.wait_for_window(Millis(30000));
  ASSERT_FALSE(ow.empty());
  ASSERT_TRUE(xdotool("windowmove " + ow + " 700 0"));
  ASSERT_TRUE(xdotool("windowfocus --sync " + p->window()));
  ASSERT_TRUE(type_text("take  this"));
  ASSERT_TRUE(stored_becomes(store(), doc("take  this", 10)));
  const Line line = first_line(p->window(), 2);
  ASSERT_EQ(line.words.size(), 2u);
  const Line there = first_line(ow, 1);
  ASSERT_EQ(there.words.size(), 1u);
  const int x = (line.words[1].first + line.words[1].second) / 2;
  ASSERT_TRUE(move_to(p->window(), x, line.y));
  ASSERT_TRUE(xdotool("click --repeat 2 --delay 80 1"));
  sleep_for(after_clicks);
  // Dropped after "target" in the other window: there it is copied in; here it stays.
  ASSERT_TRUE(drag(p->window(), {x, line.y}, {there.words[0].second + 30, there.y}, "", ow));
  EXPECT_TRUE(stored_becomes(other_home.path() + "/v1.data", doc("targetthis", 10)));
  sleep_for(Millis(500));
  EXPECT_TRUE(stored_becomes(store(), doc("take  this", 10)));
}

TEST_F(Gestures_e2e, ASelectionHeldPastTheBottomEdgeKeepsScrolling) {
  std::string contents;
  for (int i = 0; i < 200; ++i) contents += (i ? "\n" : "") + std::string("paragraph ") + std::to_string(i);
  write_file(store(), Persist::to_string(doc(contents, 0)));
  Program *p = start();
  ASSERT_NE(p, nullptr);
  const Line line = first_line(p->window(), 2);
  ASSERT_EQ(line.words.size(), 2u);
  // Pressed on the first paragraph, moved below the window and held there without moving.
  ASSERT_TRUE(move_to(p->window(), line.words[0].first - 2, line.y));
  ASSERT_TRUE(xdotool("mousedown 1"));
  sleep_for(Millis(50));
  ASSERT_TRUE(move_to(p->window(), 100, 300));
  sleep_for(Millis(50));
  ASSERT_TRUE(move_to(p->window(), 100, 460));
  sleep_for(Millis(1500));
  ASSERT_TRUE(xdotool("mouseup 1"));
  // Typing replaces the selection: it reached far beyond the window's first page.
  ASSERT_TRUE(type_text("X"));
  auto stored = wait_for_document(
      store(), [](const Document &d) { return d.contents.rfind("X", 0) == 0; }, Millis(8000));
  ASSERT_TRUE(stored);
  const std::size_t removed = contents.size() - (stored->contents.size() - 1);
  EXPECT_GT(removed, 30u * 13u) << stored->contents.substr(0, 60);
}

}  // namespace
}  // namespace penlark::e2e
