#include "bin/saving.h"

#include "bin/document.h"
#include "bin/document_change.h"
#include "persist/journal.h"

namespace penlark::editor {

void save_state(Persist::Store &store, const Saving_policy &policy, const ui::Root &state, const ui::Root *previous) {
  const std::uint64_t contents = contents_bytes(state);
  const auto whole = [&] { return root_to_parts(state); };
  // A document too large for the stored format is saved whole, which refuses it as always.
  if (previous && contents > policy.whole_up_to && Persist::storable(contents) &&
      Persist::append(store, change_between(*previous, state), whole)) {
    if (Persist::journal_size(store) > policy.journal_bound(contents)) Persist::save(store, whole());
    return;
  }
  Persist::save(store, whole());
}

void fold_journal(Persist::Store &store, const ui::Root &state) {
  if (Persist::journal_size(store) > 0) Persist::save(store, root_to_parts(state));
}

}  // namespace penlark::editor
