// What the equivalence tests compare: a tree's every laid-out value, and the drawing the window
// shows.
#pragma once

#include <string>
#include <vector>

#include "ui/view.h"
#include "window/headless/headless.h"

namespace penlark::editor::testing {

// Every value layout writes or paint reads, of every view, in tree order, and the root context.
std::string describe(const ui::Root &root);

// The ops that reach into the area (0, 0, size), as text: what the window shows of them.
std::string drawn_in_window(const std::vector<headless::Draw_op> &ops, Size size);
// What the window shows of a full paint of the tree (nothing skipped, nothing kept).
std::string drawn_by_full_paint(const ui::Root &root);

}  // namespace penlark::editor::testing
