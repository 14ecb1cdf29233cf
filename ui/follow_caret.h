// The view follows the caret: after a keyboard edit or move, the scroll view that shows the
// main caret (the selection with the smallest id) scrolls the least amount that shows the
// caret's line with a line's margin above and below it.
#pragma once

#include <optional>

#include "ui/view.h"

namespace penlark::ui {

// The root with the scroll view's offset changed as little as shows the field's main caret; the
// same root when it shows already, or when the field has no selection or no scroll view holds
// its text. The root must be laid out.
Root follow_caret(const Root &root, Id field);

// The field's main caret as a 2-point-wide box one line high, in the root's coordinates; none
// when the field has no selection. The root must be laid out.
std::optional<Rect> main_caret_rect(const Root &root, Id field);

}  // namespace penlark::ui
