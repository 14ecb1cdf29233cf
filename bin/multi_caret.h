// Making several selections from the keyboard: the next occurrence of the selected text
// (Ctrl+D), every occurrence (Ctrl+Shift+L), a caret on the visual line above or below each caret
// (Shift+Alt+Up and Down). Pure steps on a laid-out root whose top view is the document's text
// field; none when the command changes nothing.
//
// The text searched for is the newest selection's (the one with the largest id, which the view
// follows), exactly, case included, as the search bar matches it with "case sensitive" (within
// one paragraph, never splitting a character, as a scan from each paragraph's start finds the
// matches). A selection reaching over a paragraph break has no occurrences. When the command
// took the word at a caret itself, words are searched for as whole words, until the selections
// change otherwise. An occurrence that overlaps a selection already made is passed over.
#pragma once

#include <optional>

#include "ui/view.h"

namespace penlark::editor::multi_caret {

// A root after an occurrence command, and whether the selections' text was taken as a word
// from a caret (so that the next command searches by whole words).
struct Occurrences {
  ui::Root root;
  bool whole_words = false;
};

// With the newest selection a caret: every caret touching a word selects that word. Otherwise a
// new selection (the newest) at the first occurrence of the newest selection's text after it,
// going round the document's end to its start. `whole_words`: the selections' text came from
// words this way.
std::optional<Occurrences> select_next_occurrence(const ui::Root &root, bool whole_words);

// A selection at every occurrence of the newest selection's text (of the word at the newest
// caret, as a whole word), in place of the selections there were. The occurrence the command
// started from is the newest selection, so the view stays with it; the others take new ids in
// document order, so the first of them is the main selection.
std::optional<Occurrences> select_all_occurrences(const ui::Root &root, bool whole_words);

// A caret on the visual line above (d = -1) or below (d = +1) each selection's caret, aiming at
// its sticky horizontal place (which the new caret keeps, so that a run of these makes a
// column); none past the document's first or last line, nor where a selection is already. The
// new carets take new ids from the nearest to the farthest in that direction, so the farthest
// is the newest.
std::optional<ui::Root> add_carets_vertically(const ui::Root &root, int d);

}  // namespace penlark::editor::multi_caret
