// Key-binding selectors and the text field's callbacks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "os/text_field.h"
#include "os/window.h"
#include "std/diag.h"
#include "window/headless/headless.h"

namespace penlark::os {
namespace {

// Checks how selector names become commands, and what a text field's handlers receive through a
// headless window. The parsing tests compare the printed form of the commands for a selector with
// a handwritten table, and capture diagnostic lines to tell a known selector without commands from
// an unknown one. The event tests share a fixture whose window hosts the active field, and whose
// log the handlers write to through a pointer in the field's state. A field must be activated on
// the window before the headless calls can reach its handlers.
std::string commands_of(std::string_view selector) {
  std::vector<Sexp> items;
  for (const Command &c : Text_field::parse_command(selector)) items.push_back(penlark::to_sexp(c));
  return Sexp::list(std::move(items)).to_string();
}

// Every selector of the table with its commands, written out.
const std::map<std::string, std::string> &expected_table() {
  // Built once, on the first call, so the returned reference stays valid for the rest of the run.
  static const std::map<std::string, std::string> t = [] {
    std::map<std::string, std::string> m;
    const std::pair<const char *, const char *> stems[] = {
        {"Left", "(Grapheme Left)"},
        {"Right", "(Grapheme Right)"},
        {"Backward", "(Grapheme Upstream)"},
        {"Forward", "(Grapheme Downstream)"},
        {"WordLeft", "(Word Left)"},
        {"WordRight", "(Word Right)"},
        {"WordBackward", "(Word Upstream)"},
        {"WordForward", "(Word Downstream)"},
        {"ToLeftEndOfLine", "(Line Left)"},
        {"ToRightEndOfLine", "(Line Right)"},
        {"ToBeginningOfLine", "(Line Upstream)"},
        {"ToEndOfLine", "(Line Downstream)"},
        {"ToBeginningOfParagraph", "Paragraph_start"},
        {"ToEndOfParagraph", "Paragraph_end"},
        {"Up", "(Vertical Line_up)"},
        {"Down", "(Vertical Line_down)"},
        {"ToBeginningOfDocument", "(Vertical Document_start)"},
        {"ToEndOfDocument", "(Vertical Document_end)"},
    };
    // Each of the 18 stems gives two entries: "Left" becomes "moveLeft:" with "((Move (Grapheme
    // Left)))" and "moveLeftAndModifySelection:" with "((Move_selecting (Grapheme Left)))". The
    // outer parentheses are the list of commands, here with one member.
    for (auto [stem, movement] : stems) {
      m[std::string("move") + stem + ":"] = std::string("((Move ") + movement + "))";
      m[std::string("move") + stem + "AndModifySelection:"] = std::string("((Move_selecting ") + movement + "))";
    }
    // The page selectors do not start with "move", so the stem loop cannot produce them.
    m["pageUp:"] = "((Move (Vertical Page_up)))";
    m["pageDown:"] = "((Move (Vertical Page_down)))";
    m["pageUpAndModifySelection:"] = "((Move_selecting (Vertical Page_up)))";
    m["pageDownAndModifySelection:"] = "((Move_selecting (Vertical Page_down)))";
    m["deleteBackward:"] = "((Delete (Grapheme Upstream)))";
    m["deleteForward:"] = "((Delete (Grapheme Downstream)))";
    m["deleteWordBackward:"] = "((Delete (Word Upstream)))";
    m["deleteWordForward:"] = "((Delete (Word Downstream)))";
    m["deleteToBeginningOfLine:"] = "((Delete (Line Upstream)))";
    m["deleteToEndOfLine:"] = "((Delete (Line Downstream)))";
    m["deleteToBeginningOfParagraph:"] = "((Delete Paragraph_start))";
    m["deleteToEndOfParagraph:"] = "((Delete Paragraph_end))";
    m["deleteBackwardByDecomposingPreviousCharacter:"] = "(Decomposing_backspace)";
    m["scrollLineUp:"] = "((Scroll Line_up))";
    m["scrollLineDown:"] = "((Scroll Line_down))";
    m["scrollPageUp:"] = "((Scroll Page_up))";
    m["scrollPageDown:"] = "((Scroll Page_down))";
    m["scrollToBeginningOfDocument:"] = "((Scroll Document_start))";
    m["scrollToEndOfDocument:"] = "((Scroll Document_end))";
    m["centerSelectionInVisibleArea:"] = "(Scroll_to_selection)";
    m["selectAll:"] = "(Select_all)";
    m["cancelOperation:"] = "(Cancel)";
    m["selectLine:"] = "(Select_line)";
    m["selectParagraph:"] = "(Select_paragraph)";
    m["selectWord:"] = "(Select_word)";
    // One selector may give several commands. Their order matters, since the case change acts on
    // what the first command selected.
    m["uppercaseWord:"] = "(Select_word Uppercase_selection)";
    m["lowercaseWord:"] = "(Select_word Lowercase_selection)";
    m["capitalizeWord:"] = "(Select_word Titlecase_selection)";
    // The doubled escape leaves a backslash and an n in the expected text, because the printed
    // form escapes the newline instead of breaking the line.
    const char *newline = "((Insert_new_line (ignore_hotkey false) (newline_type \"\\n\")))";
    m["insertNewline:"] = newline;
    m["insertLineBreak:"] = newline;
    m["insertParagraphSeparator:"] = newline;
    m["insertNewlineIgnoringFieldEditor:"] = "((Insert_new_line (ignore_hotkey true) (newline_type \"\\n\")))";
    m["insertTab:"] = "((Insert_tab (ignore_hotkey false)))";
    m["insertTabIgnoringFieldEditor:"] = "((Insert_tab (ignore_hotkey true)))";
    m["insertBacktab:"] = "(Insert_backtab)";
    m["insertSingleQuoteIgnoringSubstitution:"] = "(Insert_single_quote_ignoring_smart_quotes)";
    m["insertDoubleQuoteIgnoringSubstitution:"] = "(Insert_double_quote_ignoring_smart_quotes)";
    m["makeBaseWritingDirectionLeftToRight:"] = "((Set_paragraph_writing_direction Left_to_right))";
    m["makeBaseWritingDirectionRightToLeft:"] = "((Set_paragraph_writing_direction Right_to_left))";
    m["makeBaseWritingDirectionNatural:"] = "((Set_paragraph_writing_direction Natural))";
    m["makeTextWritingDirectionLeftToRight:"] = "((Set_selection_writing_direction Left_to_right))";
    m["makeTextWritingDirectionRightToLeft:"] = "((Set_selection_writing_direction Right_to_left))";
    m["makeTextWritingDirectionNatural:"] = "((Set_selection_writing_direction Natural))";
    // These selectors are known but do nothing: they give an empty list and, unlike an unknown
    // selector, print no diagnostic.
    for (const char *s : {"indent:", "noop:", "transposeWords:", "quickLookPreviewItems:", "insertContainerBreak:",
                          "changeCaseOfLetter:"})
      m[s] = "()";
    return m;
  }();
  return t;
}

TEST(Parse_command, EveryTableSelectorGivesItsCommandsSilently) {
  // 36 entries from the stems and 49 written singly. A key entered twice would overwrite its first
  // entry and lower the count, so this also catches duplicates.
  ASSERT_EQ(expected_table().size(), 85u);  // the table as written above is the whole vocabulary
  std::vector<std::string> printed;
  Diag_capture capture([&](std::string_view l) { printed.emplace_back(l); });
  for (const auto &[selector, commands] : expected_table()) EXPECT_EQ(commands_of(selector), commands) << selector;
  // The message is evaluated only when the check fails, and then there is a first line to show.
  EXPECT_TRUE(printed.empty()) << printed.front();
}

TEST(Parse_command, OtherSelectorsArePrintedAndGiveNothing) {
  // Near misses: a missing colon, a wrong letter case, an unlisted name and the empty string.
  // Matching is exact, so none of them falls back to a similar selector.
  for (std::string_view selector : {"cancelOperation", "moveleft:", "moveLeft", "complete:", ""}) {
    // Declared anew for each selector, so that the count of one below belongs to that selector
    // alone.
    std::vector<std::string> printed;
    Diag_capture capture([&](std::string_view l) { printed.emplace_back(l); });
    EXPECT_TRUE(Text_field::parse_command(selector).empty());
    ASSERT_EQ(printed.size(), 1u) << selector;
    EXPECT_EQ(printed[0],
              sexp::list({Sexp::atom("unimplemented selector"), sexp::field("cmd", Sexp::atom(std::string(selector)))})
                  .to_string());
  }
  // The loop builds its expectation with the same printer as the code under test; this literal
  // pins the actual text, with quotes around the atom that contains spaces.
  std::vector<std::string> printed;
  Diag_capture capture([&](std::string_view l) { printed.emplace_back(l); });
  Text_field::parse_command("complete:");
  EXPECT_EQ(printed, std::vector<std::string>{"(\"unimplemented selector\" (cmd complete:))"});
}

// A text field connected to a headless window; what its handlers received.
class Text_field_events : public ::testing::Test {
 protected:
  struct State {
    // Borrowed from the fixture, which must outlive every field made with this state.
    std::vector<std::string> *log;
    std::optional<Index_range> selection;
  };

  // The window is made after the reset, which is why it sits in an optional instead of being a
  // plain member.
  void SetUp() override {
    headless::reset();
    window_.emplace(
        Window::create(Window_handlers<int>{}, App(Handle<pl_app>::retain(headless::app())), [](Window) { return 0; }));
  }
  void TearDown() override {
    // The window goes before the shell is reset, and with it any field its view still holds.
    window_.reset();
    headless::reset();
  }

  // Makes a field whose handlers only record. The given selection is fixed for the field's life
  // and is what the selection handler answers.
  Text_field make(std::optional<Index_range> selection) {
    Text_field_handlers<State> h;
    h.replace = [](State &s, std::string_view text, std::optional<Index_range> range) {
      s.log->push_back("replace " + std::string(text) +
                       (range ? " " + std::to_string(range->first) + ".." + std::to_string(range->second) : " none"));
    };
    h.selection = [](State &s) { return s.selection; };
    // Called once per command, so a selector with two commands leaves two log entries, without the
    // list parentheses that commands_of adds.
    h.do_command = [](State &s, const Command &c) { s.log->push_back(penlark::to_sexp(c).to_string()); };
    return Text_field::create(h, State{&log_, selection});
  }

  // Declared before the window, so it is destroyed after it; a field kept by the window points
  // here.
  std::vector<std::string> log_;
  std::optional<Window> window_;
};

TEST_F(Text_field_events, ReplaceWithAndWithoutRange) {
  Text_field f = make(std::nullopt);
  Text_field::activate(*window_, f);
  EXPECT_TRUE(headless::text_input_active(window_->raw()));
  headless::insert_text(window_->raw(), "a");
  headless::insert_text(window_->raw(), "xy", Index_range{3, 5});
  EXPECT_EQ(log_, (std::vector<std::string>{"replace a none", "replace xy 3..5"}));
}

TEST_F(Text_field_events, CommandsOfOneSelectorRunInOrder) {
  Text_field f = make(std::nullopt);
  Text_field::activate(*window_, f);
  std::vector<std::string> printed;
  Diag_capture capture([&](std::string_view l) { printed.emplace_back(l); });
  headless::do_command(window_->raw(), "capitalizeWord:");
  headless::do_command(window_->raw(), "noop:");
  headless::do_command(window_->raw(), "complete:");
  // Only "capitalizeWord:" adds to the log. "noop:" is silent, and "complete:" accounts for the
  // single printed line.
  EXPECT_EQ(log_, (std::vector<std::string>{"Select_word", "Titlecase_selection"}));
  EXPECT_EQ(printed.size(), 1u);
}

TEST_F(Text_field_events, SelectionAnswersTheHandler) {
  // The range runs backwards on purpose: 9..4 must come back as given, not sorted to 4..9.
  Text_field with = make(Index_range{9, 4});
  Text_field::activate(*window_, with);
  EXPECT_EQ(headless::selected_range(window_->raw()), (Index_range{9, 4}));
  // Activating a second field on the same window makes the selection query go to its handler.
  Text_field without = make(std::nullopt);
  Text_field::activate(*window_, without);
  EXPECT_EQ(headless::selected_range(window_->raw()), std::nullopt);
}

TEST_F(Text_field_events, DeactivationKeepsTheLastField) {
  Text_field f = make(std::nullopt);
  Text_field::activate(*window_, f);
  Text_field::activate(*window_, std::nullopt);
  EXPECT_FALSE(headless::text_input_active(window_->raw()));
  // Deactivation turns text input off but leaves the field attached, so text inserted afterwards
  // still reaches its replace handler.
  EXPECT_EQ(headless::text_field(window_->raw()), f.raw());
  headless::insert_text(window_->raw(), "b");
  EXPECT_EQ(log_, std::vector<std::string>{"replace b none"});
}

TEST_F(Text_field_events, HandlerStateDiesWithTheLastReference) {
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  {
    Text_field_handlers<std::shared_ptr<int>> h;
    // The move leaves the test without a strong reference, so from here the weak pointer follows
    // the lifetime of the field's state alone.
    Text_field f = Text_field::create(h, std::move(alive));
    Text_field::activate(*window_, f);
    EXPECT_FALSE(watch.expired());  // the window's view still holds it
  }
  // The local field is gone, and only the window's view keeps the state alive.
  EXPECT_FALSE(watch.expired());
  Text_field g = make(std::nullopt);
  Text_field::activate(*window_, g);  // replaces the view's field
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace penlark::os
