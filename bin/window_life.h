// The life of the one editor window: opened once from the start-up template with its handlers
// wired to the session, the work after each of its frames, and the end of the application when
// it closes.
#pragma once

#include "os/app.h"
#include "ui/tree.h"

namespace penlark::editor {

struct App_state;
struct Session;

// Opens the editor window from the start-up template, once: while it is open, and after it
// closed (the application is ending then), this does nothing.
void open_window(App_state &state);
// Gives the document's text field the keyboard focus (and so the text input).
void focus_document(const ui::Tree &tree);
// The window's close handler: the pending save is finished and the application quits, as
// Linux editors end with their last window.
void on_window_closed(Session &session, const os::App &app);
// After each frame: the selected text is offered as PRIMARY when the selection changed, the
// Edit menu's items are enabled when they have something to do, and after a long paste, once
// its save is written, the memory freed goes back to the system.
void after_frame(Session &session);

}  // namespace penlark::editor
