/*
 * Creates live trees from templates and gives access to their global state, which is replaced by
 * making a new root around the same view.
 */
#include "ui/view_for_tree.h"

namespace penlark::ui::For_tree {

Root create_root(View template_) {
  auto [view, m] = instantiate_template(Parent_map::empty(), std::nullopt, std::move(template_));
  return Root{std::move(view), Root_context{.parent_map = std::move(m),
                                            .size = Size::zero(),
                                            .focus = std::nullopt,
                                            .mouse_action = mouse_action::Empty{}}};
}

const Root_context &get_root_context(const Root &root) { return root.ctx; }

// g gets a copy of the context; root itself is not changed.
Root update_root_context(const Root &root, const std::function<Root_context(Root_context)> &g) {
  return Root{root.view, g(root.ctx)};
}

}  // namespace penlark::ui::For_tree
