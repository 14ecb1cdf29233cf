/*
 * Turns the window's drag events into edits of the document. The start of a drag stores its span,
 * the root and the edit count in the session; the drop and the drag's end use the span's indices
 * only while that count still matches. A move dropped in the window is itself an edit that raises
 * the count, so a drag end coming after it does not remove the text a second time.
 */
#include "bin/drag_and_drop.h"

#include <utility>

#include "bin/clipboard_text.h"
#include "bin/save_hand_over.h"
#include "bin/session.h"
#include "ui/gesture.h"

namespace penlark::editor {

namespace {

// The dragged text still lies where it was taken from: the document has not changed since.
bool still_there(const Session &session, const Session::Dragged &d) { return session.startup.editing->edits == d.edits; }

}  // namespace

bool begin_drag(Session &session, const ui::Tree &tree, ui::Index lo, ui::Index hi) {
  const ui::Root root = tree.root();
  if (hi <= lo || !tree.window().begin_drag(text_source_of_spans(root, {{lo, hi}}))) return false;
  session.dragged = Session::Dragged{lo, hi, root, session.startup.editing->edits};
  return true;
}

void drop(Session &session, const ui::Tree &tree, const os::Drop &drop) {
  const auto at = ui::Gesture::position_at(tree.root(), drop.point);
  tree.drop_leave();
  if (!at) return;
  Editing &editing = *session.startup.editing;
  if (drop.text) {
    drop_text(editing, tree, at->second.index, pasted_text(*drop.text));
  } else if (session.dragged && still_there(session, *session.dragged)) {
    // The text is read from the root kept at the start; a copy passes no span, so drop_text then
    // removes nothing.
    const Session::Dragged &d = *session.dragged;
    drop_text(editing, tree, at->second.index, text_between(d.from, d.lo, d.hi),
              drop.copy ? std::nullopt : std::optional<std::pair<ui::Index, ui::Index>>({d.lo, d.hi}));
  }
  end_action(session);
}

void drag_ended(Session &session, const ui::Tree &tree, os::Drag_outcome outcome) {
  // Emptied whatever the outcome, so no later drop can take this drag for its own.
  std::optional<Session::Dragged> d = std::exchange(session.dragged, std::nullopt);
  if (outcome == os::Drag_outcome::Moved && d && still_there(session, *d))
    remove_span(*session.startup.editing, tree, d->lo, d->hi);
  tree.drag_ended();
  end_action(session);
}

}  // namespace penlark::editor
