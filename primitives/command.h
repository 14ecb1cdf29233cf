// The vocabulary of editing commands that do not carry text.
#pragma once

#include <variant>

#include "std/sexp.h"

namespace penlark {

// The order matters: to_sexp uses the value as an index into a table of names in command.cpp, so
// change both together. Left and Upstream are separate values and never compare equal, nor do
// Right and Downstream.
enum class Direction { Left, Right, Upstream, Downstream };
// Shared by movement::Vertical and command::Scroll. In a movement the first four values keep the
// inset and the last two reset it; in a Scroll the value makes no difference to the inset.
enum class Vertical_direction { Line_up, Line_down, Page_up, Page_down, Document_start, Document_end };
// Its name table in command.cpp follows this order too.
enum class Writing_direction { Left_to_right, Right_to_left, Natural };

namespace movement {
// Holds no data, so two of them are always equal; which alternative the Movement holds says
// everything.
struct Paragraph_start {
  friend bool operator==(const Paragraph_start &, const Paragraph_start &) = default;
};
struct Paragraph_end {
  friend bool operator==(const Paragraph_end &, const Paragraph_end &) = default;
};
// The direction has no default: Grapheme{} gives Left, the enumerator with value 0, while a plain
// local declaration leaves it unset. The same goes for the other movements that carry a direction.
struct Grapheme {
  Direction direction;
  friend bool operator==(const Grapheme &, const Grapheme &) = default;
};
struct Word {
  Direction direction;
  friend bool operator==(const Word &, const Word &) = default;
};
struct Line {
  Direction direction;
  friend bool operator==(const Line &, const Line &) = default;
};
// The one movement whose direction changes the answer of resets_inset.
struct Vertical {
  Vertical_direction direction;
  friend bool operator==(const Vertical &, const Vertical &) = default;
};
}  // namespace movement

using Movement = std::variant<movement::Paragraph_start, movement::Paragraph_end, movement::Grapheme, movement::Word,
                              movement::Line, movement::Vertical>;

namespace command {
// Makes an empty struct with equality, for commands that carry nothing. A new one also needs a
// place in the Command variant and a branch in to_sexp. The macro is undefined after its last use,
// so it does not reach files that include this header.
#define PENLARK_CONSTANT_COMMAND(Name)                            \
  struct Name {                                                   \
    friend bool operator==(const Name &, const Name &) = default; \
  };
PENLARK_CONSTANT_COMMAND(Select_all)
PENLARK_CONSTANT_COMMAND(Select_line)
PENLARK_CONSTANT_COMMAND(Select_paragraph)
PENLARK_CONSTANT_COMMAND(Select_word)
PENLARK_CONSTANT_COMMAND(Decomposing_backspace)
PENLARK_CONSTANT_COMMAND(Uppercase_selection)
PENLARK_CONSTANT_COMMAND(Lowercase_selection)
PENLARK_CONSTANT_COMMAND(Titlecase_selection)
PENLARK_CONSTANT_COMMAND(Insert_backtab)
PENLARK_CONSTANT_COMMAND(Insert_single_quote_ignoring_smart_quotes)
PENLARK_CONSTANT_COMMAND(Insert_double_quote_ignoring_smart_quotes)
PENLARK_CONSTANT_COMMAND(Scroll_to_selection)
PENLARK_CONSTANT_COMMAND(Cancel)
#undef PENLARK_CONSTANT_COMMAND
struct Move {
  Movement movement;
  friend bool operator==(const Move &, const Move &) = default;
};
// The same data as Move but a type of its own, so a Command holding one never equals a Command
// holding the other, even with the same movement.
struct Move_selecting {
  Movement movement;
  friend bool operator==(const Move_selecting &, const Move_selecting &) = default;
};
struct Delete {
  Movement movement;
  friend bool operator==(const Delete &, const Delete &) = default;
};
struct Insert_new_line {
  bool ignore_hotkey = false;
  // A single char, so a separator that takes several bytes in UTF-8 cannot be held here. It takes
  // part in equality: two commands differing only in this are different.
  char newline_type = '\n';
  friend bool operator==(const Insert_new_line &, const Insert_new_line &) = default;
};
struct Insert_tab {
  bool ignore_hotkey = false;
  friend bool operator==(const Insert_tab &, const Insert_tab &) = default;
};
// Takes the direction itself and not a Movement, so a scroll by word or grapheme cannot be
// expressed.
struct Scroll {
  Vertical_direction direction;
  friend bool operator==(const Scroll &, const Scroll &) = default;
};
// Has the same field as the paragraph form below; only the type tells the two apart in the
// variant.
struct Set_selection_writing_direction {
  Writing_direction direction;
  friend bool operator==(const Set_selection_writing_direction &, const Set_selection_writing_direction &) = default;
};
struct Set_paragraph_writing_direction {
  Writing_direction direction;
  friend bool operator==(const Set_paragraph_writing_direction &, const Set_paragraph_writing_direction &) = default;
};
}  // namespace command

using Command =
    std::variant<command::Select_all, command::Select_line, command::Select_paragraph, command::Select_word,
                 command::Decomposing_backspace, command::Uppercase_selection, command::Lowercase_selection,
                 command::Titlecase_selection, command::Insert_backtab,
                 command::Insert_single_quote_ignoring_smart_quotes, command::Insert_double_quote_ignoring_smart_quotes,
                 command::Scroll_to_selection, command::Cancel, command::Move, command::Move_selecting, command::Delete,
                 command::Insert_new_line, command::Insert_tab, command::Scroll,
                 command::Set_selection_writing_direction, command::Set_paragraph_writing_direction>;

Sexp to_sexp(Direction d);
Sexp to_sexp(Vertical_direction d);
Sexp to_sexp(Writing_direction d);
Sexp to_sexp(const Movement &m);
Sexp to_sexp(const Command &c);

// Whether the sticky horizontal inset of a moved selection is recomputed after the command.
bool resets_inset(const Command &c);

}  // namespace penlark
