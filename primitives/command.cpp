/*
 * Turns editing commands and the movements inside them into S-expressions, and decides which
 * commands make the sticky inset be recomputed. The variant forms of to_sexp visit the alternative
 * held: one without data becomes a bare atom, one with data a list headed by its name, its
 * argument built by the to_sexp of the part it carries. resets_inset goes down the same two
 * levels, from the command to its movement. The functions only read their argument, and the name
 * tables are constant.
 */
#include "primitives/command.h"

#include <string>

#include "std/overloaded.h"

namespace penlark {
namespace {
// The shape of a value with one argument: a Word going Left becomes (Word Left), and a Move
// holding it becomes (Move (Word Left)).
Sexp tagged(const char *name, Sexp arg) { return Sexp::list({Sexp::atom(name), std::move(arg)}); }
}  // namespace

// The enumerator's value is the index into the table, so the names must stand in the order of the
// enum in command.h; an enumerator added there without a name here would read past the end.
Sexp to_sexp(Direction d) {
  static const char *const names[] = {"Left", "Right", "Upstream", "Downstream"};
  return Sexp::atom(names[static_cast<int>(d)]);
}

// Indexed in the same way: Page_up has the value 2 and picks the third name.
Sexp to_sexp(Vertical_direction d) {
  static const char *const names[] = {"Line_up", "Line_down", "Page_up", "Page_down", "Document_start", "Document_end"};
  return Sexp::atom(names[static_cast<int>(d)]);
}

Sexp to_sexp(Writing_direction d) {
  static const char *const names[] = {"Left_to_right", "Right_to_left", "Natural"};
  return Sexp::atom(names[static_cast<int>(d)]);
}

Sexp to_sexp(const Movement &m) {
  return std::visit(overloaded{
                        [](const movement::Paragraph_start &) { return Sexp::atom("Paragraph_start"); },
                        [](const movement::Paragraph_end &) { return Sexp::atom("Paragraph_end"); },
                        [](const movement::Grapheme &g) { return tagged("Grapheme", to_sexp(g.direction)); },
                        [](const movement::Word &w) { return tagged("Word", to_sexp(w.direction)); },
                        [](const movement::Line &l) { return tagged("Line", to_sexp(l.direction)); },
                        [](const movement::Vertical &v) { return tagged("Vertical", to_sexp(v.direction)); },
                    },
                    m);
}

// There is no catch-all branch, so a new alternative in Command does not compile until it is given
// its form here.
Sexp to_sexp(const Command &c) {
  using namespace command;
  return std::visit(
      overloaded{
          [](const Select_all &) { return Sexp::atom("Select_all"); },
          [](const Select_line &) { return Sexp::atom("Select_line"); },
          [](const Select_paragraph &) { return Sexp::atom("Select_paragraph"); },
          [](const Select_word &) { return Sexp::atom("Select_word"); },
          [](const Decomposing_backspace &) { return Sexp::atom("Decomposing_backspace"); },
          [](const Uppercase_selection &) { return Sexp::atom("Uppercase_selection"); },
          [](const Lowercase_selection &) { return Sexp::atom("Lowercase_selection"); },
          [](const Titlecase_selection &) { return Sexp::atom("Titlecase_selection"); },
          [](const Insert_backtab &) { return Sexp::atom("Insert_backtab"); },
          [](const Insert_single_quote_ignoring_smart_quotes &) {
            return Sexp::atom("Insert_single_quote_ignoring_smart_quotes");
          },
          [](const Insert_double_quote_ignoring_smart_quotes &) {
            return Sexp::atom("Insert_double_quote_ignoring_smart_quotes");
          },
          [](const Scroll_to_selection &) { return Sexp::atom("Scroll_to_selection"); },
          [](const Cancel &) { return Sexp::atom("Cancel"); },
          [](const Move &m) { return tagged("Move", to_sexp(m.movement)); },
          [](const Move_selecting &m) { return tagged("Move_selecting", to_sexp(m.movement)); },
          [](const Delete &m) { return tagged("Delete", to_sexp(m.movement)); },
          [](const Insert_new_line &n) {
            // Both fields are written even at their defaults. The newline goes out as an atom of
            // one character, the character itself and not a name for it.
            return Sexp::list({Sexp::atom("Insert_new_line"),
                               sexp::field("ignore_hotkey", sexp::of_bool(n.ignore_hotkey)),
                               sexp::field("newline_type", Sexp::atom(std::string(1, n.newline_type)))});
          },
          [](const Insert_tab &t) {
            return Sexp::list({Sexp::atom("Insert_tab"), sexp::field("ignore_hotkey", sexp::of_bool(t.ignore_hotkey))});
          },
          [](const Scroll &s) { return tagged("Scroll", to_sexp(s.direction)); },
          [](const Set_selection_writing_direction &w) {
            return tagged("Set_selection_writing_direction", to_sexp(w.direction));
          },
          [](const Set_paragraph_writing_direction &w) {
            return tagged("Set_paragraph_writing_direction", to_sexp(w.direction));
          },
      },
      c);
}

namespace {
// False for line and page moves, so the inset lasts through a run of them. Document_start and
// Document_end are Vertical too but reset it, like the movements that are not Vertical.
bool movement_resets_inset(const Movement &m) {
  if (const auto *v = std::get_if<movement::Vertical>(&m)) {
    return v->direction == Vertical_direction::Document_start || v->direction == Vertical_direction::Document_end;
  }
  return true;
}
}  // namespace

// Commands that hold a movement hand the question on to it: Move by Line_down gives false, Delete
// by Word gives true.
bool resets_inset(const Command &c) {
  using namespace command;
  if (const auto *m = std::get_if<Move>(&c)) return movement_resets_inset(m->movement);
  if (const auto *m = std::get_if<Move_selecting>(&c)) return movement_resets_inset(m->movement);
  if (const auto *m = std::get_if<Delete>(&c)) return movement_resets_inset(m->movement);
  // These keep the inset whatever they carry: Scroll to Document_end gives false, while Move to
  // Document_end gives true.
  if (std::holds_alternative<Scroll>(c) || std::holds_alternative<Scroll_to_selection>(c) ||
      std::holds_alternative<Cancel>(c)) {
    return false;
  }
  // The default is to reset, so a command added to the variant does so unless it is listed above.
  return true;
}

}  // namespace penlark
