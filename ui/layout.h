// The layout pass: sizes, constraints and origins for every view; typesets every paragraph.
#pragma once

#include "ui/reuse.h"
#include "ui/view.h"

namespace penlark::ui::Layout {

// Lays the whole tree out at exactly the root context's size.
Root apply_root(const Root &root, Reuse reuse = Reuse::On);

}  // namespace penlark::ui::Layout
