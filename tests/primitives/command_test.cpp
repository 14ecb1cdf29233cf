/*
 * Pins down three properties of editor commands: their S-expression text, whether they reset the
 * inset, and when two are equal. The first two run from tables whose rows are converted to
 * Command, so the checks go through the general type and not its separate alternatives. The
 * expected texts are exact, so renaming a case or a field breaks them.
 */
#include "primitives/command.h"

#include <gtest/gtest.h>

namespace penlark {
namespace {

using namespace command;
using namespace movement;

// A case without data prints as a bare atom, one with a movement or direction as a list headed by
// its name, and one with named fields as a list of name and value pairs.
TEST(Command, TextualFormOfEveryCase) {
  struct Case {
    Command c;
    const char *text;
  } cases[] = {
      {Select_all{}, "Select_all"},
      {Select_line{}, "Select_line"},
      {Select_paragraph{}, "Select_paragraph"},
      {Select_word{}, "Select_word"},
      {Decomposing_backspace{}, "Decomposing_backspace"},
      {Uppercase_selection{}, "Uppercase_selection"},
      {Lowercase_selection{}, "Lowercase_selection"},
      {Titlecase_selection{}, "Titlecase_selection"},
      {Insert_backtab{}, "Insert_backtab"},
      {Insert_single_quote_ignoring_smart_quotes{}, "Insert_single_quote_ignoring_smart_quotes"},
      {Insert_double_quote_ignoring_smart_quotes{}, "Insert_double_quote_ignoring_smart_quotes"},
      {Scroll_to_selection{}, "Scroll_to_selection"},
      {Cancel{}, "Cancel"},
      {Move{Grapheme{Direction::Left}}, "(Move (Grapheme Left))"},
      {Move_selecting{Word{Direction::Upstream}}, "(Move_selecting (Word Upstream))"},
      {Delete{Paragraph_end{}}, "(Delete Paragraph_end)"},
      {Insert_new_line{false, '\n'}, "(Insert_new_line (ignore_hotkey false) (newline_type \"\\n\"))"},
      {Insert_tab{true}, "(Insert_tab (ignore_hotkey true))"},
      {Scroll{Vertical_direction::Page_down}, "(Scroll Page_down)"},
      {Set_selection_writing_direction{Writing_direction::Right_to_left},
       "(Set_selection_writing_direction Right_to_left)"},
      {Set_paragraph_writing_direction{Writing_direction::Natural}, "(Set_paragraph_writing_direction Natural)"},
  };
  for (const auto &c : cases) EXPECT_EQ(to_sexp(c.c).to_string(), c.text);
  EXPECT_EQ(to_sexp(Command{Move{Word{Direction::Upstream}}}).to_string(), "(Move (Word Upstream))");
  EXPECT_EQ(to_sexp(Command{Move{Line{Direction::Right}}}).to_string(), "(Move (Line Right))");
  EXPECT_EQ(to_sexp(Command{Move{Vertical{Vertical_direction::Document_end}}}).to_string(),
            "(Move (Vertical Document_end))");
  // Paragraph_start carries no direction, so it stays a bare atom inside the list, unlike (Line
  // Right).
  EXPECT_EQ(to_sexp(Command{Move{Paragraph_start{}}}).to_string(), "(Move Paragraph_start)");
  // An ordinary character prints without quotes, whereas the newline in the table needs both
  // quotes and an escape.
  EXPECT_EQ(to_sexp(Command{Insert_new_line{false, 'x'}}).to_string(),
            "(Insert_new_line (ignore_hotkey false) (newline_type x))");
}

// Vertical movement by line or page keeps the inset, whether it moves, selects or deletes; jumping
// to a document edge resets it. Scrolling and Cancel keep it, while the selection, insertion and
// writing direction commands listed here reset it.
TEST(Command, ResetsInset) {
  struct Case {
    Command c;
    bool resets;
  } cases[] = {
      {Move{Vertical{Vertical_direction::Line_down}}, false},
      {Move_selecting{Vertical{Vertical_direction::Page_up}}, false},
      {Delete{Vertical{Vertical_direction::Line_up}}, false},
      {Move{Vertical{Vertical_direction::Page_down}}, false},
      {Move{Vertical{Vertical_direction::Document_end}}, true},
      {Move_selecting{Vertical{Vertical_direction::Document_start}}, true},
      {Move{Grapheme{Direction::Left}}, true},
      {Delete{Word{Direction::Right}}, true},
      {Move{Line{Direction::Upstream}}, true},
      {Move{Paragraph_start{}}, true},
      {Scroll{Vertical_direction::Document_start}, false},
      {Scroll_to_selection{}, false},
      {Cancel{}, false},
      {Select_all{}, true},
      {Insert_new_line{}, true},
      {Insert_tab{}, true},
      {Set_paragraph_writing_direction{Writing_direction::Natural}, true},
  };
  // The direction alone does not decide: Document_start resets the inset under Move_selecting but
  // not under Scroll. The printed command tells which row failed.
  for (const auto &c : cases) EXPECT_EQ(resets_inset(c.c), c.resets) << to_sexp(c.c).to_string();
}

TEST(Command, Equality) {
  EXPECT_EQ(Command{Move{Grapheme{Direction::Left}}}, Command{Move{Grapheme{Direction::Left}}});
  // Both sides hold the same movement, so only the kind of command can tell them apart; the next
  // check keeps the kind and varies the field.
  EXPECT_NE(Command{Move{Grapheme{Direction::Left}}}, Command{Move_selecting{Grapheme{Direction::Left}}});
  EXPECT_NE(Command{Insert_tab{true}}, Command{Insert_tab{false}});
}

}  // namespace
}  // namespace penlark
