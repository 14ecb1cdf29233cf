// Drag and drop of the document's text. A selection dragged within the window moves its text to
// where it is dropped (copies it when Ctrl is held at the drop), one step of the history and
// one save; text another program drops is inserted where it lands; a selection dragged out to
// another program goes there as a copy, or as a move, which removes it here. After a drop in the
// window the caret stands after the dropped text, as in GTK's text views.
#pragma once

#include "os/window.h"
#include "ui/tree.h"

namespace penlark::editor {

struct Session;

// The tree's drag start: offers the text of [lo, hi) as the window's own drag; false when the
// platform started none.
bool begin_drag(Session &session, const ui::Tree &tree, ui::Index lo, ui::Index hi);
// A drop on the window: the window's own text moved or copied, or another program's inserted.
void drop(Session &session, const ui::Tree &tree, const os::Drop &drop);
// The window's own drag ended: taken away as a move, its text goes (unless the document changed
// under it meanwhile).
void drag_ended(Session &session, const ui::Tree &tree, os::Drag_outcome outcome);

}  // namespace penlark::editor
