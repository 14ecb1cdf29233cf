// What earlier passes laid out.
//
// Layout is idempotent: a subtree that a pass returned, laid out again under the same
// constraint, comes out with the same values. So a view this pass meets that an earlier pass
// returned (the very node: views are immutable) under the same constraint is kept as it is.
// Responsive and overlay views run callbacks on every pass, so a subtree holding one is never
// kept. Nothing in a view's context changes what layout makes of it, except through those
// callbacks. The pass says so of each node it returns when it makes it (Node::settled), and the
// children's summaries say it of every group of them at once (Layout_summary::all_settled and
// settled_under).
#include <variant>

#include "ui/layout_pass.h"

namespace penlark::ui::Layout {

bool settles(const Node &node, const Size_constraint &constraint) {
  if (std::holds_alternative<Responsive_record>(node.kind) || std::holds_alternative<Overlay_record>(node.kind))
    return false;
  if (std::visit([](const auto &rec) { return rec.common.size_constraint; }, node.kind) != constraint) return false;
  if (const Stack_record *s = std::get_if<Stack_record>(&node.kind)) {
    // The children's summary says it for all of them at once.
    return s->children.empty() || s->children.layout_summary()->all_settled;
  }
  // A text or spacer child has nothing inside that runs again.
  return std::visit(
      [](const auto &rec) {
        using R = std::decay_t<decltype(rec)>;
        auto fine = [](const View &child) { return is<Text_record>(child) || is<Empty_record>(child) || child->settled; };
        if constexpr (std::is_same_v<R, Text_field_record> || std::is_same_v<R, Button_record> ||
                      std::is_same_v<R, Scroll_record>)
          return fine(rec.child);
        else
          return true;
      },
      node.kind);
}

bool Pass::settled(const View &v, const Size_constraint &constraint) const {
  return reuse_on && !restyle_ && v->settled && common(v).size_constraint == constraint;
}

bool Pass::group_settled(const Layout_summary &g, const Size_constraint &constraint) const {
  return !restyle_ && g.settled_under == constraint;
}

bool Pass::no_overlays(const View &v) const { return reuse_on && v->settled; }

View Pass::sized(const View &v, Size size, std::optional<Point> origin, const Size_constraint &constraint) const {
  auto node = std::make_shared<Node>(v->kind);
  std::visit(
      [&](auto &rec) {
        rec.common.size = size;
        if (origin) rec.common.origin = *origin;
      },
      node->kind);
  node->settled = reuse_on && settles(*node, constraint);
  return node;
}

View Pass::with_origin(const View &v, Point origin) const {
  if (common(v).origin == origin) return v;
  auto moved = std::make_shared<Node>(*v);
  std::visit([&origin](auto &rec) { rec.common.origin = origin; }, moved->kind);
  if (!reuse_on) moved->settled = false;
  return moved;
}

}  // namespace penlark::ui::Layout
