// The session's exchanges with the clipboards: pastes read from CLIPBOARD and PRIMARY (a middle
// click), the selected text offered as PRIMARY, and the memory a long paste freed given back.
#pragma once

#include "os/clipboard.h"
#include "primitives/primitives.h"
#include "ui/view.h"

namespace penlark::editor {

struct Session;

// Reads that clipboard and pastes its text over the selections when it arrives (the window may
// be gone by then: nothing is pasted).
void paste(Session &session, os::Clipboard::Which which);
// A middle click: the caret goes to the point and the PRIMARY selection is pasted there.
void paste_primary_at(Session &session, Point point);
// Offers the selected text of `root` (null without a window) as PRIMARY when the selection
// changed since the last offer; whether any text is selected.
bool offer_primary(Session &session, const ui::Root *root);
// After a long paste, once its save is written, the memory freed goes back to the system.
void return_paste_memory(Session &session);

}  // namespace penlark::editor
