// How the saver writes a state of the document: a small document whole, as every save did; a
// larger one as a journal record of what changed since the state written before (persist/
// journal.h), so that a save costs what the action costs; and whole again once the journal has
// grown past a bound in proportion to the document, and when the program or its window ends,
// which folds the journal into the file and removes it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "persist/persist.h"
#include "ui/view.h"

namespace penlark::editor {

struct Saving_policy {
  // Contents up to this many bytes are written whole after every action: at this size a whole
  // save costs about what a record and its sync cost (BM_save_whole, BM_save_record).
  std::uint64_t whole_up_to = 64 * 1024;
  // The journal is folded into the file once it holds more than the contents' bytes divided by
  // this (or than `journal_floor`, whichever is more): its replay at start-up then costs a
  // fraction of reading the file (BM_startup_with_journal), and the folds add about this many
  // bytes to each small record's.
  std::uint64_t journal_share = 8;
  std::uint64_t journal_floor = 64 * 1024;

  std::uint64_t journal_bound(std::uint64_t contents) const {
    return std::max(contents / journal_share, journal_floor);
  }
};

// Writes `state` to the store, which holds `previous` (or nothing the saver knows, when null).
void save_state(Persist::Store &store, const Saving_policy &policy, const ui::Root &state, const ui::Root *previous);

// When a journal is beside the file, writes `state` (what the store holds) whole, which removes
// the journal.
void fold_journal(Persist::Store &store, const ui::Root &state);

}  // namespace penlark::editor
