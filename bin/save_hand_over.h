// Handing the document to the saver: once at the end of each user action that changed it, and
// finished (the journal folded into the file) when the window or the program ends. A save that
// failed ends the process.
#pragma once

#include "bin/saver.h"
#include "ui/view.h"

namespace penlark::editor {

struct Session;

// The end of a user action (a key, a text input, a mouse event, a command, a paste): when it
// changed the document, the window's state is handed to the saver, once for the whole action.
// A save that failed meanwhile is reported instead (see finish_saving).
void end_action(Session &session);
// The same for a tree held without a window (benchmarks): `root` goes to the saver when the
// document changed since the last hand-over.
void hand_over(Session &session, const ui::Root &root);
// Waits for the pending save, then folds the journal (if any) into the file, so that the file
// alone holds the document. A failed save ends the process as an error escaping the callback
// that made the change would: the guard's report under that callback's name, and status 2.
void finish_saving(Session &session);
// Ends the process with the guard's report when a save failed; nothing otherwise.
void report_failed_save(const Session &session);
// Ends the process as an error escaping a callback does, under the name of the callback whose
// action made the change (as when saves were made inside it).
[[noreturn]] void report_save_failure(const Saver::Failure &failure);

}  // namespace penlark::editor
