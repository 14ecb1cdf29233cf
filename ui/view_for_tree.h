// The view interface the root tree uses to create and inspect live trees.
#pragma once

#include <functional>

#include "ui/view.h"

namespace penlark::ui::For_tree {

// Instantiates the template as a root; size zero, no focus, no gesture.
Root create_root(View template_);
const Root_context &get_root_context(const Root &root);
Root update_root_context(const Root &root, const std::function<Root_context(Root_context)> &g);

}  // namespace penlark::ui::For_tree
