// The editing commands carried out on the open window's document, whichever way they are asked
// for (a key, the Edit menu, the context menu).
#pragma once

#include "bin/editing.h"

namespace penlark::editor {

struct Session;

// Carries out an editing command on the open window's document; nothing without a window.
void perform(Session &session, Edit_command command);

}  // namespace penlark::editor
