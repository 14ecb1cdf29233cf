/*
 * Finds a window's main scroll view, reports its position and moves it. Both reading and moving
 * start from the same downward search, and a move yields a new root through apply_root.
 */
#include "ui/scroll_position.h"

#include <algorithm>

namespace penlark::ui {

// Content of 1200 on a page of 500 gives 700; content of 300 gives 0, not -200.
double Scroll_position::overflow() const { return std::max(0.0, extent - page); }

Scroll_position scroll_position(const Scroll_record &scroll) {
  return {scroll.offset, scroll.common.size.height, scroll.child ? common(scroll.child).size.height : 0.0};
}

// The result points into the root's tree, so it must not outlive that root.
const Scroll_record *main_scroll_view(const Root &root) {
  const Node *v = root.view.get();
  while (v) {
    if (const auto *scroll = std::get_if<Scroll_record>(&v->kind)) return scroll;
    // Stays null for other kinds, such as a stack, which ends the search there.
    View only;
    if (const auto *field = std::get_if<Text_field_record>(&v->kind))
      only = field->child;
    else if (const auto *responsive = std::get_if<Responsive_record>(&v->kind))
      only = responsive->child;
    else if (const auto *button = std::get_if<Button_record>(&v->kind))
      only = button->child;
    v = only.get();  // the child lives in its parent, which the root holds
  }
  return nullptr;
}

std::optional<Scroll_position> main_scroll(const Root &root) {
  const Scroll_record *scroll = main_scroll_view(root);
  if (!scroll) return std::nullopt;
  return scroll_position(*scroll);
}

Root scrolled_to(const Root &root, double offset) {
  const Scroll_record *main = main_scroll_view(root);
  if (!main) return root;
  // The update finds the view again by id, not by pointer.
  const Id target = main->common.id;
  return apply_root(
      [&](Visited_view top) {
        auto moved = update_descendant(top, target,
                                       [&](Visited_view scroll) { return Scroll::update(offset, nullptr, scroll); });
        return moved ? std::move(*moved) : top;
      },
      root);
}

}  // namespace penlark::ui
