// The document's context menu: a right click (the caret moves there unless the click is in a
// selection) and Shift+F10 or the Menu key (at the caret) open it; its items are greyed when
// they cannot act, and act on the document as the Edit menu's commands do.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "os/platform.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

constexpr std::uint16_t key_f10 = 68, key_menu = 127, key_z = 44;

// On the left part of the k-th character of the first paragraph's first line.
Point at_char(int k) { return {30 + 10.0 * k + 2, 35}; }

class Context_menu_test : public Editor_test {
 protected:
  // The titles of the showing menu's items, greyed ones in brackets, sections split by "|".
  std::string items() const {
    const auto menu = headless::context_menu(window());
    if (!menu) return "(none)";
    std::string out;
    for (const headless::Menu_entry &e : menu->menu.entries) {
      if (!out.empty()) out += " ";
      out += e.separator ? "|" : e.enabled ? e.title : "[" + e.title + "]";
    }
    return out;
  }
  void right_click(Point p) const { headless::secondary_press_at(window(), p); }
};

TEST_F(Context_menu_test, ARightClickOutsideTheSelectionMovesTheCaretFirst) {
  struct Case {
    const char *what;
    std::vector<Pair> selections;
    int at;
    std::vector<Pair> after;
  };
  const std::vector<Case> cases = {
      {"a caret elsewhere", {{0, 0}}, 4, {{4, 4}}},
      {"inside the selection", {{2, 8}}, 4, {{2, 8}}},
      {"inside a reversed selection", {{8, 2}}, 2, {{8, 2}}},
      {"just past the selection's end", {{2, 8}}, 8, {{8, 8}}},
      {"in one of two selections", {{0, 1}, {3, 6}}, 5, {{0, 1}, {3, 6}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    store(doc("one two three", c.selections));
    start();
    right_click(at_char(c.at));
    EXPECT_EQ(pairs_of(selections()), c.after);
    const auto menu = headless::context_menu(window());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->at, (Rect{at_char(c.at).x, at_char(c.at).y, 0, 0}));
    stop();
  }
}

TEST_F(Context_menu_test, ItemsAreGreyedWhenTheyCannotAct) {
  store(doc("one two", {{0, 0}}));
  start();
  right_click(at_char(1));
  EXPECT_EQ(items(), "[Undo] [Redo] | [Cut] [Copy] [Paste] [Delete] | Select All");
  // Typed text can be undone; a selection can be cut, copied and deleted; offered text pasted.
  type("x");
  press("moveLeftAndModifySelection:");
  headless::set_clipboard_text(PL_CLIPBOARD, "clip");
  right_click(at_char(1));
  EXPECT_EQ(items(), "Undo [Redo] | Cut Copy Paste Delete | Select All");
  // The menu is made for each opening: an undo greys what it then cannot do.
  headless::key_down(window(), key_z, "z", PL_MOD_CONTROL);
  right_click(at_char(5));
  EXPECT_EQ(items(), "[Undo] Redo | [Cut] [Copy] Paste [Delete] | Select All");
  // An empty document has nothing to select.
  stop();
  store(doc("", {{0, 0}}));
  start();
  right_click(at_char(0));
  EXPECT_EQ(items(), "[Undo] [Redo] | [Cut] [Copy] [Paste] [Delete] | [Select All]");
}

TEST_F(Context_menu_test, ItsItemsActOnTheDocument) {
  struct Case {
    const char *item;
    Persist::Document after;
    std::optional<std::string> clipboard;
  };
  const std::vector<Case> cases = {
      {"Delete", doc("one three", {{4, 4}}), "clip"},
      {"Cut", doc("one three", {{4, 4}}), "two "},
      {"Copy", doc("one two three", {{4, 8}}), "two "},
      {"Paste", doc("one clipthree", {{8, 8}}), "clip"},
      {"Select All", doc("one two three", {{0, 13}}), "clip"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.item);
    store(doc("one two three", {{4, 8}}));
    start();
    headless::set_clipboard_text(PL_CLIPBOARD, "clip");
    right_click(at_char(5));
    ASSERT_TRUE(headless::choose_context_menu_item(window(), c.item));
    EXPECT_FALSE(headless::context_menu(window()));  // chosen, it closed
    EXPECT_EQ(shown(), c.after);
    EXPECT_EQ(headless::clipboard_text(PL_CLIPBOARD), c.clipboard);
    if (c.after.contents != "one two three") {
      // One step of the history, saved.
      EXPECT_EQ(saved(), c.after);
      headless::key_down(window(), key_z, "z", PL_MOD_CONTROL);
      EXPECT_EQ(shown(), doc("one two three", {{4, 8}}));
    }
    stop();
  }
}

TEST_F(Context_menu_test, ShiftF10AndTheMenuKeyOpenItAtTheCaret) {
  struct Case {
    const char *what;
    std::uint16_t code;
    std::uint32_t flags;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"the Menu key", key_menu, 0, true},
      {"Shift+F10", key_f10, PL_MOD_SHIFT, true},
      {"F10 alone", key_f10, 0, false},
      {"Ctrl+Shift+F10", key_f10, PL_MOD_SHIFT | PL_MOD_CONTROL, false},
      {"Ctrl+Menu", key_menu, PL_MOD_CONTROL, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    store(doc("one two three", {{4, 8}}));
    start();
    const int before = headless::context_menus_shown(window());
    const bool propagated = headless::key_down(window(), c.code, "", c.flags);
    EXPECT_EQ(headless::context_menus_shown(window()) - before, c.opens ? 1 : 0);
    if (c.opens) {
      EXPECT_FALSE(propagated);  // the key opened the menu and went no further
      const auto caret = headless::caret_rect(window());
      ASSERT_TRUE(caret);
      EXPECT_EQ(headless::context_menu(window())->at, (Rect{caret->x, caret->y, caret->width, caret->height}));
      EXPECT_EQ(pairs_of(selections()), (std::vector<Pair>{{4, 8}}));
    }
    stop();
  }
}

}  // namespace
}  // namespace penlark::editor::testing
