/*
 * Passes changed document states to the saver and makes a failed save end the process. The saver
 * writes on its own thread, so failures surface late: each hand-over looks for one first, and the
 * final wait looks again before folding the journal.
 */
#include "bin/save_hand_over.h"

#include <optional>
#include <string>
#include <utility>

#include "bin/session.h"
#include "os/exceptions.h"

namespace penlark::editor {

void report_save_failure(const Saver::Failure &failure) {
  os::Exceptions::uncaught(failure.origin.empty() ? "document save" : failure.origin, failure.error);
}

void report_failed_save(const Session &session) {
  if (const auto failure = session.startup.saver->failure()) report_save_failure(*failure);
}

void hand_over(Session &session, const ui::Root &root) {
  report_failed_save(session);
  Editing &editing = *session.startup.editing;
  if (!editing.changed) return;
  editing.changed = false;
  // The running callback's name goes along now, since the write may fail after that callback has
  // returned.
  session.startup.saver->submit(root, std::string(os::Exceptions::running()));
}

void end_action(Session &session) {
  std::optional<ui::Tree> tree = session.window_open ? session.tree.lock() : std::nullopt;
  if (tree) {
    Editing &editing = *session.startup.editing;
    editing.history = history::settle(std::move(editing.history), ui::text_field_val_exn(tree->root().view).selections);
    hand_over(session, tree->root());
  } else
    report_failed_save(session);
}

void finish_saving(Session &session) {
  Saver &saver = *session.startup.saver;
  // Returns once the saver is idle or has failed; a failure is reported before the fold, which
  // would write only the last state saved.
  saver.flush();
  report_failed_save(session);
  // The saver is idle now, and nothing hands it more until this returns.
  if (const std::optional<ui::Root> held = saver.last_written()) {
    try {
      fold_journal(*session.startup.store, *held);
    } catch (...) {
      os::Exceptions::uncaught("document save", std::current_exception());
    }
  }
}

}  // namespace penlark::editor
