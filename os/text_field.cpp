/*
 * Connects the core's editing to the platform's text input in both directions. Inwards,
 * create_erased boxes three callbacks behind a C record; the shell calls them with committed text,
 * selection requests and selector names, and selectors pass through parse_command to become
 * editing commands. Outwards, the static calls tell a window which field takes input, where the
 * caret is and what text surrounds it. The table that parse_command searches is built once and
 * shared by every field.
 */
#include "os/text_field.h"

#include <map>
#include <string>

#include "os/closure.h"
#include "os/exceptions.h"
#include "os/window.h"
#include "std/diag.h"

namespace penlark::os {
namespace {

// The heap box behind the record's data pointer. One box serves the three C callbacks, so it must
// live until the shell calls destroy.
struct Callbacks {
  std::function<void(std::string_view, std::optional<Index_range>)> replace;
  std::function<std::optional<Index_range>()> selection;
  std::function<void(const Command &)> do_command;
};

Callbacks &callbacks(void *data) { return *static_cast<Callbacks *>(data); }

using Table = std::map<std::string, std::vector<Command>, std::less<>>;

const Table &selector_table() {
  // Built on the first call and constant from then on; the language runs the initialiser once even
  // when several threads reach it together.
  static const Table table = [] {
    using namespace command;
    using namespace movement;
    Table t;
    // Registers two selectors for a movement: moves("Left", ...) adds "moveLeft:", which moves the
    // caret, and "moveLeftAndModifySelection:", which carries the same movement as Move_selecting.
    auto moves = [&](std::string_view stem, Movement m) {
      t["move" + std::string(stem) + ":"] = {Move{m}};
      t["move" + std::string(stem) + "AndModifySelection:"] = {Move_selecting{m}};
    };
    moves("Left", Grapheme{Direction::Left});
    moves("Right", Grapheme{Direction::Right});
    moves("Backward", Grapheme{Direction::Upstream});
    moves("Forward", Grapheme{Direction::Downstream});
    moves("WordLeft", Word{Direction::Left});
    moves("WordRight", Word{Direction::Right});
    moves("WordBackward", Word{Direction::Upstream});
    moves("WordForward", Word{Direction::Downstream});
    // Qualified because penlark::os has a Line of its own, the typeset line of os/text.h, so the
    // bare name would not reach the movement.
    moves("ToLeftEndOfLine", movement::Line{Direction::Left});
    moves("ToRightEndOfLine", movement::Line{Direction::Right});
    moves("ToBeginningOfLine", movement::Line{Direction::Upstream});
    moves("ToEndOfLine", movement::Line{Direction::Downstream});
    moves("ToBeginningOfParagraph", Paragraph_start{});
    moves("ToEndOfParagraph", Paragraph_end{});
    moves("Up", Vertical{Vertical_direction::Line_up});
    moves("Down", Vertical{Vertical_direction::Line_down});
    moves("ToBeginningOfDocument", Vertical{Vertical_direction::Document_start});
    moves("ToEndOfDocument", Vertical{Vertical_direction::Document_end});
    // The page selectors lack the "move" prefix that moves puts in front, so both forms are
    // written out.
    t["pageUp:"] = {Move{Vertical{Vertical_direction::Page_up}}};
    t["pageDown:"] = {Move{Vertical{Vertical_direction::Page_down}}};
    t["pageUpAndModifySelection:"] = {Move_selecting{Vertical{Vertical_direction::Page_up}}};
    t["pageDownAndModifySelection:"] = {Move_selecting{Vertical{Vertical_direction::Page_down}}};

    t["deleteBackward:"] = {Delete{Grapheme{Direction::Upstream}}};
    t["deleteForward:"] = {Delete{Grapheme{Direction::Downstream}}};
    t["deleteWordBackward:"] = {Delete{Word{Direction::Upstream}}};
    t["deleteWordForward:"] = {Delete{Word{Direction::Downstream}}};
    t["deleteToBeginningOfLine:"] = {Delete{movement::Line{Direction::Upstream}}};
    t["deleteToEndOfLine:"] = {Delete{movement::Line{Direction::Downstream}}};
    t["deleteToBeginningOfParagraph:"] = {Delete{Paragraph_start{}}};
    t["deleteToEndOfParagraph:"] = {Delete{Paragraph_end{}}};
    t["deleteBackwardByDecomposingPreviousCharacter:"] = {Decomposing_backspace{}};
    t["scrollLineUp:"] = {Scroll{Vertical_direction::Line_up}};
    t["scrollLineDown:"] = {Scroll{Vertical_direction::Line_down}};
    t["scrollPageUp:"] = {Scroll{Vertical_direction::Page_up}};
    t["scrollPageDown:"] = {Scroll{Vertical_direction::Page_down}};
    t["scrollToBeginningOfDocument:"] = {Scroll{Vertical_direction::Document_start}};
    t["scrollToEndOfDocument:"] = {Scroll{Vertical_direction::Document_end}};
    t["centerSelectionInVisibleArea:"] = {Scroll_to_selection{}};
    t["selectAll:"] = {Select_all{}};
    t["cancelOperation:"] = {Cancel{}};
    t["selectLine:"] = {Select_line{}};
    t["selectParagraph:"] = {Select_paragraph{}};
    t["selectWord:"] = {Select_word{}};
    // Two commands, run in this order: the word has to be selected before the case change, which
    // works on the selection.
    t["uppercaseWord:"] = {Select_word{}, Uppercase_selection{}};
    t["lowercaseWord:"] = {Select_word{}, Lowercase_selection{}};
    t["capitalizeWord:"] = {Select_word{}, Titlecase_selection{}};
    for (const char *s : {"insertNewline:", "insertLineBreak:", "insertParagraphSeparator:"})
      t[s] = {Insert_new_line{false, '\n'}};
    t["insertNewlineIgnoringFieldEditor:"] = {Insert_new_line{true, '\n'}};
    t["insertTab:"] = {Insert_tab{false}};
    t["insertTabIgnoringFieldEditor:"] = {Insert_tab{true}};
    t["insertBacktab:"] = {Insert_backtab{}};
    t["insertSingleQuoteIgnoringSubstitution:"] = {Insert_single_quote_ignoring_smart_quotes{}};
    t["insertDoubleQuoteIgnoringSubstitution:"] = {Insert_double_quote_ignoring_smart_quotes{}};
    t["makeBaseWritingDirectionLeftToRight:"] = {Set_paragraph_writing_direction{Writing_direction::Left_to_right}};
    t["makeBaseWritingDirectionRightToLeft:"] = {Set_paragraph_writing_direction{Writing_direction::Right_to_left}};
    t["makeBaseWritingDirectionNatural:"] = {Set_paragraph_writing_direction{Writing_direction::Natural}};
    t["makeTextWritingDirectionLeftToRight:"] = {Set_selection_writing_direction{Writing_direction::Left_to_right}};
    t["makeTextWritingDirectionRightToLeft:"] = {Set_selection_writing_direction{Writing_direction::Right_to_left}};
    t["makeTextWritingDirectionNatural:"] = {Set_selection_writing_direction{Writing_direction::Natural}};
    // Known selectors with nothing to do. Their empty entries matter: parse_command finds them and
    // returns no commands, where a missing name would print a diagnostic.
    for (const char *s : {"indent:", "noop:", "transposeWords:", "quickLookPreviewItems:", "insertContainerBreak:",
                          "changeCaseOfLetter:"})
      t[s] = {};
    return t;
  }();
  return table;
}

}  // namespace

std::vector<Command> Text_field::parse_command(std::string_view selector) {
  // The table's std::less<> lets find compare a string_view with the keys directly, without
  // building a std::string for the lookup.
  const Table &t = selector_table();
  if (auto it = t.find(selector); it != t.end()) return it->second;
  diag(sexp::list({Sexp::atom("unimplemented selector"), sexp::field("cmd", Sexp::atom(std::string(selector)))}));
  return {};
}

Text_field Text_field::create_erased(std::function<void(std::string_view, std::optional<Index_range>)> replace,
                                     std::function<std::optional<Index_range>()> selection,
                                     std::function<void(const Command &)> do_command) {
  pl_text_field_callbacks c{};
  // Owned by the shell once the record is handed over; destroy_boxed releases the box when the
  // shell is done with the callbacks.
  c.data = new Callbacks{std::move(replace), std::move(selection), std::move(do_command)};
  c.destroy = &destroy_boxed<Callbacks>;
  c.replace = [](void *data, const char *text, size_t len, int64_t start, int64_t stop) {
    Exceptions::catch_("text field replace handler", [&] {
      std::optional<Index_range> range;
      // A start of -1 leaves range empty, which tells the handler to replace every selection; stop
      // is then ignored.
      if (start != -1) range = Index_range{start, stop};
      // A null text is read as empty whatever len says, since a string_view must not span bytes
      // from a null pointer.
      callbacks(data).replace(std::string_view(text == nullptr ? "" : text, text == nullptr ? 0 : len), range);
    });
  };
  c.selection = [](void *data, int64_t *start, int64_t *stop) {
    return Exceptions::catch_("text field selection handler", [&] {
      std::optional<Index_range> r = callbacks(data).selection();
      // False means no selection, and start and stop are then left unwritten, so the caller must
      // look at the result first.
      if (!r) return false;
      *start = r->first;
      *stop = r->second;
      return true;
    });
  };
  c.do_command = [](void *data, const char *selector, size_t len) {
    Exceptions::catch_("text field do_command handler", [&] {
      const auto &f = callbacks(data).do_command;
      // A selector may give several commands, or none; f gets them in table order, so
      // "uppercaseWord:" selects the word and then uppercases it.
      for (const Command &cmd :
           parse_command(std::string_view(selector == nullptr ? "" : selector, selector == nullptr ? 0 : len)))
        f(cmd);
    });
  };
  return Text_field(Handle<pl_text_field>::adopt(text_field_create(c)));
}

void Text_field::set_caret_rect(const Window &window, const Rect &rect) {
  text_field_set_caret_rect(window.raw(), to_pl(rect));
}

void Text_field::set_surrounding(const Window &window, std::string_view text, std::int64_t cursor, std::int64_t anchor,
                                 std::int64_t start) {
  text_field_set_surrounding(window.raw(), text.data(), text.size(), cursor, anchor, start);
}

void Text_field::set_accessible_text(const Window &window, std::string_view text, std::int64_t caret,
                                     std::int64_t anchor, std::int64_t start, const std::vector<Splice> &splices) {
  std::vector<pl_text_splice> raw;
  raw.reserve(splices.size());
  // Each raw splice points into its Splice's text without copying, so the viewed bytes must stay
  // in place until the shell call returns.
  for (const Splice &s : splices) raw.push_back({s.at, s.removed, s.text.data(), s.text.size()});
  text_field_set_accessible_text(window.raw(), text.data(), text.size(), caret, anchor, start, raw.data(), raw.size());
}

void Text_field::activate(const Window &window, const std::optional<Text_field> &field) {
  if (field) {
    text_field_activate(window.raw(), field->raw());
  } else {
    text_field_deactivate(window.raw());
  }
}

}  // namespace penlark::os
