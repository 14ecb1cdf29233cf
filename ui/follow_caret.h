// The view follows the caret: after a keyboard edit or move, the scroll view that shows the
// newest caret (the selection with the largest id: the one a command added last, and with one
// selection the only one) scrolls the least amount that shows the caret's line with a line's
// margin above and below it; on the field's first (last) line, with everything above (below)
// it, as the view shows the page's margin at the start. The main caret (the smallest id) is the
// one input methods are told of.
#pragma once

#include <functional>
#include <optional>

#include "ui/view.h"

namespace penlark::ui {

// The root with the scroll view's offset changed as little as shows the field's newest caret; the
// same root when it shows already, or when the field has no selection or no scroll view holds
// its text. The root must be laid out.
Root follow_caret(const Root &root, Id field);

// follow_caret through an update cycle (Tree::update: the change, then layout). Laying out where
// the view went may typeset paragraphs that held estimated sizes, which moves the caret by what
// the estimates were off: then it is followed once more, from sizes now typeset.
void follow_caret(const std::function<void(const std::function<Root(Root)> &)> &update, Id field);

// The field's main caret as a 2-point-wide box one line high, in the root's coordinates; none
// when the field has no selection. The root must be laid out.
std::optional<Rect> main_caret_rect(const Root &root, Id field);

}  // namespace penlark::ui
