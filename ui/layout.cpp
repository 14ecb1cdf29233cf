// The layout pass: every view gets its constraint, its size and, where its parent places it, its
// origin; every paragraph is typeset at the width it is offered, or, far from the window of a
// long document, given an estimated size.
//
// The pass walks visited views (so that text fields, responsive and overlay callbacks see their
// context): a view is laid out by its kind (ui/layout_pass.h names the file of each), then the
// overlays see what their main views became.
#include "ui/layout.h"

#include <utility>

#include "std/error.h"
#include "std/overloaded.h"
#include "ui/layout_pass.h"
#include "ui/view_for_layout.h"

namespace penlark::ui::Layout {

double clamp_exn(double v, double lo, double hi, const char *axis) {
  if (lo > hi) {
    throw Error("stack layout: minimum greater than maximum",
                {{"axis", sexp::atom(axis)}, {"min", sexp::of_double(lo)}, {"max", sexp::of_double(hi)}});
  }
  if (v < lo) return lo;
  if (hi < v) return hi;
  return v;
}

Visited_view Pass::apply(const Size_constraint &constraint, const Visited_view &v) {
  return update_overlays(layout(constraint, v));
}

Visit_fn Pass::layout_with(const Size_constraint &constraint) {
  return [this, constraint](Visited_view child) { return layout(constraint, child); };
}

Visit_fn Pass::layout_unless_settled(const View &child, const Size_constraint &constraint) {
  if (settled(child, constraint)) return identity();
  return layout_with(constraint);
}

Visited_view Pass::layout(const Size_constraint &constraint, const Visited_view &v, bool may_keep) {
  // The band is the scroll view's child's alone.
  const std::optional<Band> band = std::exchange(band_, std::nullopt);
  if (may_keep && settled(v.view, constraint) && !estimates_wanted(v.view, band)) return v;
  // A stack is made once, its constraint and size set together with its children's origins.
  if (is<Stack_record>(v.view)) return stack_layout(constraint, v, band);
  Visited_view in{For_layout::update_layout(std::nullopt, constraint, std::nullopt, v.view), v.ctx};
  Laid_out r = std::visit(overloaded{
                              [&](const Text_record &) { return typeset_paragraph(in); },
                              [&](const Text_field_record &) { return text_field_layout(constraint, in); },
                              [&](const Responsive_record &) { return responsive_layout(constraint, in); },
                              [&](const Overlay_record &) { return overlay_layout(constraint, in); },
                              [&](const Button_record &) { return button_layout(constraint, in); },
                              [&](const Scroll_record &) { return scroll_layout(constraint, in); },
                              [&](const Empty_record &) { return Laid_out{Size::zero(), in}; },
                              // Stacks are laid out above.
                              [&](const Stack_record &) { return Laid_out{Size::zero(), in}; },
                          },
                          in.view->kind);
  r.view.view = sized(r.view.view, constraint.clamp(r.natural), std::nullopt, constraint);
  return std::move(r.view);
}

Visited_view Pass::update_overlays(const Visited_view &v) {
  if (no_overlays(v.view)) return v;
  if (!overlay_val(v.view)) return map_children(v, [this](Visited_view child) { return update_overlays(child); });
  Visited_view out = For_layout::overlay_apply_callback(
      Overlay::update_main(v, [this](Visited_view main) { return update_overlays(main); }));
  const Size main_size = For_layout::size(overlay_val_exn(out.view).main);
  return Overlay::update_observer(
      out, [this, main_size](Visited_view observer) { return apply(Size_constraint::exactly(main_size), observer); });
}

Root apply_root(const Root &root, Reuse reuse) {
  const Size size = For_layout::root_size(root);
  const Text_style style = root.ctx.text_style;
  Pass pass(reuse, style, root.ctx.laid_out_style && *root.ctx.laid_out_style != style);
  Root out =
      ui::apply_root([&pass, size](Visited_view v) { return pass.apply(Size_constraint::exactly(size), v); }, root);
  out.ctx.laid_out_style = style;
  return out;
}

}  // namespace penlark::ui::Layout
