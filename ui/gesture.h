// Mouse gestures as pure steps: a root in, the root after the event out. A press places a caret
// in the nearest text field under the pointer (or presses the outermost button on the path), a
// drag extends the selection (or tracks whether the pointer is still on the button), and the
// release commits the selection (or clicks the button). The gesture in progress lives in the
// root context's mouse action.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "os/mouse_kind.h"
#include "ui/view.h"

namespace penlark::ui::Gesture {

// One mouse event of the gesture; the point is in the root's coordinates. A press selects by
// `unit` (the whole word or paragraph under it, then the drag extends by that unit); with
// `extend` a press in a field that has a selection extends its first selection to the point.
// With `add` (and no `extend`) the field keeps its selections and the release adds the one made
// (the newest, in place of those it overlaps), or a click on a selection takes it away (but
// the last one).
Root handle(const Root &root, Point point, os::Mouse_kind kind, mouse_action::Unit unit = mouse_action::Unit::Character,
            bool extend = false, bool add = false);
// Ends the gesture in progress: a dragged selection is committed as it stands, a hovered
// button press is canceled.
Root cancel(const Root &root);
Root pressed(const Root &root, const Button_record &button, bool hovered);
Root click(const Root &root, const Button_record &button);
Root check_button_hovered(const Root &root, Id button, Point point,
                          const std::function<Root(const Root &, const Button_record &, bool)> &k);
// ---- Drag and drop and the context menu ----------------------------------------------------
// A press (with no Shift, a single click) inside a selection does not start a new selection:
// it becomes a Text_drag, which the release turns into a caret where the press was, unless the
// tree starts the platform's drag of the text first (`started`).

// The nearest text field at or above the view under the point, and the text position there.
std::optional<std::pair<Id, Position>> position_at(const Root &root, Point point);
// The selection of the field whose span [lo, hi) holds the index, if any (the first by id).
std::optional<std::pair<Index, Index>> selected_span_at(const Root &root, Id field, Index index);
// The pending drag has become the platform's drag of its text.
Root start_drag(const Root &root);
// A drag of text is over the window at the point: the drop caret follows it (a drag of the
// field's own text shows none inside that text, where it would not move).
Root hover(const Root &root, Point point);
// It left the window (or was dropped): no drop caret.
Root leave(const Root &root);
// The window's own drag ended.
Root end_drag(const Root &root);
// A press of the secondary button: a gesture in progress ends; outside every selection the
// caret moves to the point (a press inside one keeps the selections); the field takes the
// focus.
Root secondary_press(const Root &root, Point point);

// Replaces the field's selections with g(old ones) and gives it the focus. Raises
// "Option.value_exn None" when the field is not in the tree.
Root update_selections(const Root &root, Id field, const std::function<Selection_map(const Selection_map &)> &g);

}  // namespace penlark::ui::Gesture
