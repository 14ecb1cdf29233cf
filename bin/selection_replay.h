// How the edits of one request move the text field's selections, worked out apart from the
// tree. Rewriting a paragraph moves every selection of the field through a few index
// operations (a replacement, text taken out and put back, the ends at a join put back); done
// on the field's whole map for every edit, many carets cost the square of their number. Here
// each edit is written down as the operations it makes, and every selection is carried
// through all edits at once: an edit that ends before the selection only shifts it and one
// after it leaves it alone, so only the operations of edits that reach it are replayed.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "ui/selection.h"

namespace penlark::editor {

namespace step {
// ui::replace(a, b, inserted).
struct Replace {
  ui::Index a = 0;
  ui::Index b = 0;
  ui::Index inserted = 0;
};
// ui::splice_out(a, b), overlaps tracked.
struct Splice_out {
  ui::Index a = 0;
  ui::Index b = 0;
};
// ui::splice_in of the text taken by the last Splice_out, at `at`.
struct Splice_in {
  ui::Index at = 0;
};
// Notes which ends stand at `at`, just before two paragraphs are joined there.
struct Note_join {
  ui::Index at = 0;
};
// Puts the ends noted by the last Note_join back at `at`.
struct Fix_join {
  ui::Index at = 0;
};
// Text pieces of these byte lengths put in from `at` on, a paragraph break between each two,
// with `rest` bytes of the paragraph after them: at each break the rest moves to a new
// paragraph after it (Splice_out, Replace, Splice_in), and each piece is a Replace. One step
// however many lines a paste holds.
struct Insert_pieces {
  ui::Index at = 0;
  ui::Index rest = 0;
  std::shared_ptr<const std::vector<ui::Index>> pieces;
};
}  // namespace step
using Step =
    std::variant<step::Replace, step::Splice_out, step::Splice_in, step::Note_join, step::Fix_join, step::Insert_pieces>;

// One edit of a request, in the indices of the text just before it: what it does to the
// selections, and how far it reaches. Every index after `reach` moves by `shift`; nothing
// before `start` moves.
struct Edit_steps {
  ui::Index start = 0;
  ui::Index reach = 0;
  ui::Index shift = 0;
  std::vector<Step> steps;
};

// Where the paragraphs around an edit of [start, end] lie: the end of the paragraph holding
// `start`, and the first index and the end of the paragraph holding `end` (an end is the index
// of the paragraph's break).
struct Edit_geometry {
  ui::Index start = 0;
  ui::Index end = 0;
  ui::Index first_end = 0;
  ui::Index last_start = 0;
  ui::Index last_end = 0;
};

// The steps of deleting [start, end] and then inserting `inserted` at start: text pieces of
// these byte lengths, with a paragraph break between each two (one piece and no break for
// plain text; two empty pieces for a lone break).
Edit_steps steps_of_edit(const Edit_geometry &g, const std::shared_ptr<const std::vector<ui::Index>> &inserted);
// The same for a text without a break, of that many bytes.
Edit_steps steps_of_edit(const Edit_geometry &g, ui::Index inserted);

// The selections after all the edits, in order, each as the tree's own operations would have
// moved them.
ui::Selection_map replay(const ui::Selection_map &selections, const std::vector<Edit_steps> &edits);

}  // namespace penlark::editor
