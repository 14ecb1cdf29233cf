#include "ui/scroll_position.h"

#include <algorithm>

namespace penlark::ui {

double Scroll_position::overflow() const { return std::max(0.0, extent - page); }

Scroll_position scroll_position(const Scroll_record &scroll) {
  return {scroll.offset, scroll.common.size.height, scroll.child ? common(scroll.child).size.height : 0.0,
          scroll.top_inset};
}

const Scroll_record *main_scroll_view(const Root &root) {
  const Node *v = root.view.get();
  while (v) {
    if (const auto *scroll = std::get_if<Scroll_record>(&v->kind)) return scroll;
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

namespace {

// The root with its main scroll view changed by `change` (a visited view to a visited view).
template <class Change>
Root with_main_scroll(const Root &root, const Change &change) {
  const Scroll_record *main = main_scroll_view(root);
  if (!main) return root;
  const Id target = main->common.id;
  return apply_root(
      [&](Visited_view top) {
        auto moved = update_descendant(top, target, change);
        return moved ? std::move(*moved) : top;
      },
      root);
}

}  // namespace

Root scrolled_to(const Root &root, double offset) {
  return with_main_scroll(root, [&](Visited_view scroll) { return Scroll::update(offset, nullptr, scroll); });
}

Root with_top_inset(const Root &root, double inset) {
  const Scroll_record *main = main_scroll_view(root);
  if (!main || main->top_inset == inset) return root;
  return with_main_scroll(root, [&](Visited_view scroll) {
    With::Scroll_args args;
    args.top_inset = inset;
    return Visited_view{make_view(With::scroll(scroll_val_exn(scroll.view), std::move(args))), scroll.ctx};
  });
}

}  // namespace penlark::ui
