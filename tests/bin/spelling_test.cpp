// Spell checking in the editor on the headless shell (its checker knows a small English and a
// smaller German word list): what is underlined, what is checked when, the Edit menu's items
// and the context menu's replacements.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bin/history.h"
#include "os/menu.h"
#include "std/utf8.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

class Spelling_test : public Editor_test {
 protected:
  void SetUp() override {
    Editor_test::SetUp();
    headless::set_locale_language("en_US");
  }

  Spelling &spelling() const { return *app_->session->spelling; }

  // Frames until the checker has nothing left to do and its answers are painted.
  headless::Frame settle() const {
    headless::Frame f = draw();
    for (int i = 0; i < 3; ++i) {
      if (auto *c = spelling().checker()) c->wait_idle();
      f = draw();
    }
    return f;
  }

  // The words the window underlines, top to bottom (paragraphs of one line).
  std::vector<std::string> underlined() const {
    std::vector<std::string> out;
    const auto ops = settle().all_ops();
    for (const auto &op : ops) {
      const auto *u = std::get_if<headless::Underline_op>(&op);
      if (!u) continue;
      EXPECT_EQ(u->color, (Color{0.878, 0.106, 0.141, 1.0}));
      for (const auto &other : ops) {
        const auto *t = std::get_if<headless::Text_op>(&other);
        if (!t || t->origin.y + headless::baseline != u->origin.y) continue;
        // Every code point is 10 points wide.
        std::size_t at = 0;
        for (int skip = static_cast<int>((u->origin.x - t->origin.x) / 10); skip > 0; --skip)
          at += utf8::sequence_length(t->text, at);
        std::size_t end = at;
        for (int take = static_cast<int>(u->width / 10); take > 0; --take) end += utf8::sequence_length(t->text, end);
        out.push_back(t->text.substr(at, end - at));
      }
    }
    return out;
  }

  using Strings = std::vector<std::string>;
  // The texts the checker was given after the first `from`.
  Strings checked_since(std::size_t from) const {
    const Strings all = headless::spelling_checked_texts();
    return Strings(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }

  const headless::Menu_entry &edit_entry(std::string_view title) const {
    static headless::Menu_node edit;
    edit = *headless::menu_tree(headless::app_record().main_menu).entries[1].submenu;
    for (const auto &e : edit.entries)
      if (e.title == title) return e;
    ADD_FAILURE() << "no " << title;
    return edit.entries.front();
  }
};

TEST_F(Spelling_test, MisspeltWordsAreUnderlinedAndCorrectOnesNot) {
  store(doc("the qiuck brown fox\nhello wrold, café naïve cafe\nmp3 at https://wrold.example", {{0, 0}}));
  start();
  EXPECT_EQ(underlined(), (Strings{"qiuck", "wrold", "cafe"}));
}

TEST_F(Spelling_test, TheWordBeingTypedIsNotMarkedUntilTheCaretLeavesIt) {
  store(doc("hello", {{5, 5}}));
  start();
  type(" wrold");
  EXPECT_EQ(underlined(), Strings{});
  type(" ");
  EXPECT_EQ(underlined(), Strings{"wrold"});
  type("tset");
  EXPECT_EQ(underlined(), Strings{"wrold"});
  press("moveLeft:");  // still in the word, no longer typing it
  EXPECT_EQ(underlined(), (Strings{"wrold", "tset"}));
}

TEST_F(Spelling_test, WordsSplitAndJoinedByAnEdit) {
  store(doc("spel ling is here\nthe world", {{4, 4}}));
  start();
  EXPECT_EQ(underlined(), (Strings{"spel", "ling"}));
  press("deleteForward:");  // the space: one word, spelt right
  EXPECT_EQ(underlined(), Strings{});
  // "the wo|rld": a space typed splits the word; the half after the caret is being typed.
  mouse(headless::Mouse::Down, point_of(23));
  mouse(headless::Mouse::Up, point_of(23));
  type(" ");
  EXPECT_EQ(underlined(), Strings{"wo"});
  press("moveLeft:");
  EXPECT_EQ(underlined(), (Strings{"wo", "rld"}));
}

TEST_F(Spelling_test, AnEditReChecksOnlyItsParagraph) {
  store(doc("one dog\ntwo dgo\nthree dog\nfour", {{15, 15}}));
  start();
  EXPECT_EQ(underlined(), (Strings{"dgo", "three", "four"}));
  const std::size_t before = headless::spelling_checked_texts().size();
  EXPECT_EQ(before, 4u);
  type("s");
  EXPECT_EQ(underlined(), (Strings{"three", "four"}));
  EXPECT_EQ(checked_since(before), Strings{"two dgos"});
  // Back as it was: that text's answer is kept, nothing is checked again (the word is marked once
  // the caret leaves it).
  press("deleteBackward:");
  EXPECT_EQ(underlined(), (Strings{"three", "four"}));
  press("moveLeft:");
  EXPECT_EQ(underlined(), (Strings{"dgo", "three", "four"}));
  EXPECT_EQ(checked_since(before), Strings{"two dgos"});
}

TEST_F(Spelling_test, ScrollingChecksWhatComesIntoViewOnce) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += (i ? "\nline " : "line ") + std::to_string(i) + " wrod";
  store(doc(text, {{0, 0}}));
  start();
  settle();
  const Strings first = headless::spelling_checked_texts();
  // The window (400 points, a paragraph every 30) and one window below it; nothing far away.
  EXPECT_GE(first.size(), 20u);
  EXPECT_LE(first.size(), 40u);
  EXPECT_EQ(first.front(), "line 0 wrod");
  for (int i = 0; i < 10; ++i) headless::scroll_at(window(), {300, 200}, 0, -40, false);
  settle();
  const Strings all = headless::spelling_checked_texts();
  EXPECT_GT(all.size(), first.size());
  EXPECT_LE(all.size(), 100u);
  // No paragraph was checked twice.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

TEST_F(Spelling_test, ALongParagraphIsCheckedWhereTheWindowShowsIt) {
  static const char *words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dgo"};
  std::string text;
  for (unsigned i = 1; text.size() < (1u << 20); i = i * 1103515245u + 12345u)
    text += std::string(words[i >> 29]) + " ";
  store(doc(text, {{static_cast<std::int64_t>(text.size() / 2), static_cast<std::int64_t>(text.size() / 2)}}));
  start();
  settle();
  std::size_t bytes = 0;
  for (const std::string &t : headless::spelling_checked_texts()) bytes += t.size();
  // The window shows about 1,500 bytes of it; three windows' worth and a piece either side.
  EXPECT_GT(bytes, 1000u);
  EXPECT_LT(bytes, 40000u);
  // A keystroke re-checks the piece it falls in.
  const std::size_t before = headless::spelling_checked_texts().size();
  type("x");
  settle();
  const Strings after = checked_since(before);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_LE(after[0].size(), static_cast<std::size_t>(spelling::longest_piece));
  EXPECT_NE(after[0].find("x"), std::string::npos);
}

TEST_F(Spelling_test, ARightClickOnAMisspeltWordOffersItsReplacementsFirst) {
  store(doc("hello wrold", {{0, 0}}));
  start();
  settle();
  // The titles of the context menu, up to its first separator.
  auto first_section = [&] {
    Strings titles;
    if (const auto menu = headless::context_menu(window()))
      for (const auto &e : menu->menu.entries) {
        if (e.separator) break;
        titles.push_back(e.title);
      }
    return titles;
  };
  headless::secondary_press_at(window(), {30 + 10 * 8 + 2, 35});  // on "wrold"
  EXPECT_EQ(first_section(), (Strings{"word", "world", "wrong", "Add to Dictionary", "Ignore All"}));
  finish_saving();
  const std::uint64_t saves = app_->session->startup.saver->written();
  ASSERT_TRUE(headless::choose_context_menu_item(window(), "world"));
  EXPECT_EQ(paragraphs(), Strings{"hello world"});
  finish_saving();
  EXPECT_EQ(app_->session->startup.saver->written(), saves + 1);
  EXPECT_EQ(saved()->contents, "hello world");
  EXPECT_EQ(underlined(), Strings{});
  // One step back gives the word as it was.
  headless::key_down(window(), 44, "z", PL_MOD_CONTROL);
  EXPECT_EQ(paragraphs(), Strings{"hello wrold"});
  EXPECT_FALSE(history::can_undo(app_->session->startup.editing->history));
  // On a word spelt right, or between words, the menu is the editing one.
  settle();
  for (const double x : {30 + 10 * 2 + 2.0, 30 + 10 * 5 + 2.0}) {
    headless::secondary_press_at(window(), {x, 35});
    EXPECT_EQ(first_section(), (Strings{"Undo", "Redo"}));
    headless::dismiss_context_menu(window());
  }
}

TEST_F(Spelling_test, AddToDictionaryAndIgnoreAllUnmarkTheWordEverywhere) {
  store(doc("wrold qiuck\nwrold qiuck", {{0, 0}}));
  start();
  EXPECT_EQ(underlined(), (Strings{"wrold", "qiuck", "wrold", "qiuck"}));
  const auto word = spelling().misspelt_at(0);
  ASSERT_TRUE(word);
  spelling().add_to_dictionary(*word);
  EXPECT_EQ(underlined(), (Strings{"qiuck", "qiuck"}));
  EXPECT_EQ(headless::spelling_added_words(), Strings{"wrold"});
  spelling().ignore_all(*spelling().misspelt_at(8));
  EXPECT_EQ(underlined(), Strings{});
  // Text checked later knows them too.
  press("moveToEndOfDocument:");
  type(" qiuck wrold zzz ");
  EXPECT_EQ(underlined(), Strings{"zzz"});
}

TEST_F(Spelling_test, CheckSpellingIsOnWhenTheLocalesLanguageHasADictionary) {
  struct Case {
    const char *locale;
    bool on;
    const char *language;
    Strings marked;
  } cases[] = {{"en_US", true, "en_US", {"wrold"}},
               {"en_GB", true, "en_US", {"wrold"}},  // the same language
               {"de_AT", true, "de_DE", {"hello", "wrold"}},
               {"fr_FR", false, nullptr, {}},
               {"", false, nullptr, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    headless::reset();
    headless::set_locale_language(c.locale);
    store(doc("hello wrold", {{0, 0}}));
    start();
    EXPECT_EQ(underlined(), c.marked);
    EXPECT_EQ(edit_entry("Check Spelling").state, c.on);
    Strings languages, chosen;
    for (const auto &e : edit_entry("Language").submenu->entries) {
      languages.push_back(e.title);
      if (e.state) chosen.push_back(e.title);
    }
    EXPECT_EQ(languages, (Strings{"de_DE", "en_US"}));
    EXPECT_EQ(chosen, c.language ? Strings{c.language} : Strings{});
    stop();
  }
}

TEST_F(Spelling_test, TheMenuTurnsCheckingOffAndOnAndChoosesTheLanguage) {
  store(doc("Hallo Welt hello", {{0, 0}}));
  start();
  EXPECT_EQ(underlined(), (Strings{"Hallo", "Welt"}));
  headless::activate_menu_item("Check Spelling");
  EXPECT_FALSE(edit_entry("Check Spelling").state);
  EXPECT_EQ(underlined(), Strings{});
  headless::activate_menu_item("Check Spelling");
  EXPECT_EQ(underlined(), (Strings{"Hallo", "Welt"}));
  headless::activate_menu_item("de_DE");
  EXPECT_EQ(underlined(), Strings{"hello"});
  EXPECT_TRUE(edit_entry("Language").submenu->entries[0].state);
  EXPECT_FALSE(edit_entry("Language").submenu->entries[1].state);
  // Choosing a language with checking off turns it on.
  headless::activate_menu_item("Check Spelling");
  headless::activate_menu_item("en_US");
  EXPECT_TRUE(edit_entry("Check Spelling").state);
  EXPECT_EQ(underlined(), (Strings{"Hallo", "Welt"}));
}

TEST_F(Spelling_test, WithoutDictionariesNothingIsChecked) {
  headless::set_dictionaries_installed(false);
  store(doc("hello wrold", {{0, 0}}));
  start();
  EXPECT_EQ(underlined(), Strings{});
  EXPECT_FALSE(edit_entry("Check Spelling").state);
  EXPECT_TRUE(edit_entry("Language").submenu->entries.empty());
  EXPECT_TRUE(headless::spelling_checked_texts().empty());
  // Nothing to check with: it stays off.
  headless::activate_menu_item("Check Spelling");
  EXPECT_FALSE(edit_entry("Check Spelling").state);
}

}  // namespace
}  // namespace penlark::editor::testing
