// Text fields, responsive, overlay and button views: each lays its child (or main view) out
// under its own constraint.
#include <utility>

#include "ui/layout_pass.h"
#include "ui/view_for_layout.h"

namespace penlark::ui::Layout {

Pass::Laid_out Pass::text_field_layout(const Size_constraint &constraint, const Visited_view &v) {
  // The field's selections say which paragraphs of a long document are typeset whatever the
  // window shows.
  std::vector<std::int64_t> outer = std::exchange(selection_ids_, selection_paragraphs(text_field_val_exn(v.view)));
  Visited_view out = For_layout::update_inset_if_needed(Text_field::update_child(v, layout_with(constraint)));
  selection_ids_ = std::move(outer);
  return {For_layout::size(out.view), std::move(out)};
}

Pass::Laid_out Pass::responsive_layout(const Size_constraint &constraint, const Visited_view &v) {
  Visited_view shown = For_layout::responsive_apply_callback(v);
  Visited_view out = Responsive::update_child(shown, layout_with(constraint));
  return {For_layout::size(out.view), std::move(out)};
}

Pass::Laid_out Pass::overlay_layout(const Size_constraint &constraint, const Visited_view &v) {
  Visited_view out = Overlay::update_main(v, layout_with(constraint));
  return {For_layout::size(out.view), std::move(out)};
}

Pass::Laid_out Pass::button_layout(const Size_constraint &constraint, const Visited_view &v) {
  Visit_fn f = layout_with(constraint);
  Visited_view out = Button::update(std::nullopt, &f, v);
  return {For_layout::size(out.view), std::move(out)};
}

}  // namespace penlark::ui::Layout
