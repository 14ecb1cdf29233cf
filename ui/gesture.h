// Mouse gestures as pure steps: a root in, the root after the event out. A press places a caret
// in the nearest text field under the pointer (or presses the outermost button on the path), a
// drag extends the selection (or tracks whether the pointer is still on the button), and the
// release commits the selection (or clicks the button). The gesture in progress lives in the
// root context's mouse action.
#pragma once

#include <functional>

#include "os/mouse_kind.h"
#include "ui/view.h"

namespace penlark::ui::Gesture {

// One mouse event of the gesture; the point is in the root's coordinates. A press selects by
// `unit` (the whole word or paragraph under it, then the drag extends by that unit); with
// `extend` a press in a field that has a selection extends its first selection to the point.
Root handle(const Root &root, Point point, os::Mouse_kind kind, mouse_action::Unit unit = mouse_action::Unit::Character,
            bool extend = false);
// Ends the gesture in progress: a dragged selection is committed as it stands, a hovered
// button press is canceled.
Root cancel(const Root &root);
Root pressed(const Root &root, const Button_record &button, bool hovered);
Root click(const Root &root, const Button_record &button);
Root check_button_hovered(const Root &root, Id button, Point point,
                          const std::function<Root(const Root &, const Button_record &, bool)> &k);
// Replaces the field's selections with g(old ones) and gives it the focus. Raises
// "Option.value_exn None" when the field is not in the tree.
Root update_selections(const Root &root, Id field, const std::function<Selection_map(const Selection_map &)> &g);

}  // namespace penlark::ui::Gesture
