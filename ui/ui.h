// The toolkit as the application sees it: views and their operations, without the layout
// and root-tree internals (ui/view_for_layout.h, ui/view_for_tree.h).
#pragma once

#include "ui/view.h"
