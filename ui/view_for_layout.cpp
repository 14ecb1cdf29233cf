/*
 * Reads and writes the layout results held in views, and runs the callbacks that depend on them.
 * Sizes, constraints and origins sit in the common record and typeset data in the paragraph's own
 * fields. Writes go through the With builders and give new records, so metrics follow and the old
 * views stay as they were. The callback functions use what the view already holds: a responsive
 * view's constraint, and an overlay's main, must be up to date before they are called.
 */
#include "ui/view_for_layout.h"

namespace penlark::ui::For_layout {

namespace {
// Builder arguments that replace only the common record.
template <class Args>
Args args_with(const Common &c) {
  Args a;
  a.common = c;
  return a;
}
}  // namespace

// The root's size is kept in its context, apart from the size in the top view's common record.
Size root_size(const Root &root) { return root.ctx.size; }
Size size(const View &v) { return common(v).size; }
Size_constraint size_constraint(const View &v) { return common(v).size_constraint; }
Point origin(const View &v) { return common(v).origin; }

const std::optional<os::Text> &layout_data(const Text_record &text) { return text.layout_data; }

Text_record set_layout_data(const Text_record &text, os::Text layout) {
  With::Text_args args;
  args.layout_data = std::optional<os::Text>(std::move(layout));
  return With::text(text, std::move(args));
}

// The source is set before the builder runs, because the builder takes the line count from it once
// layout_data is empty: an estimate of 3 lines gives metrics of 3 lines.
Text_record set_estimate(const Text_record &text, std::shared_ptr<const Typeset_source> source) {
  Text_record out = text;
  out.layout_source = std::move(source);
  With::Text_args args;
  // A present optional holding an empty one clears the field. Leaving the argument out would keep
  // the old layout data, and the paragraph would not count as estimated.
  args.layout_data = std::optional<os::Text>();
  return With::text(std::move(out), std::move(args));
}

View update_layout(std::optional<Size> size, std::optional<Size_constraint> constraint, std::optional<Point> origin,
                   const View &v) {
  // Starts from a copy of the present common record, so absent arguments and the identifier carry
  // over.
  Common c = common(v);
  if (size) c.size = *size;
  if (constraint) c.size_constraint = *constraint;
  if (origin) c.origin = *origin;
  return std::visit(
      [&](const auto &rec) -> View {
        using R = std::decay_t<decltype(rec)>;
        if constexpr (std::is_same_v<R, Text_record>)
          return make_view(With::text(rec, args_with<With::Text_args>(c)));
        else if constexpr (std::is_same_v<R, Text_field_record>)
          return make_view(With::text_field(rec, args_with<With::Text_field_args>(c)));
        else if constexpr (std::is_same_v<R, Stack_record>)
          return make_view(With::stack(rec, args_with<With::Stack_args>(c)));
        else if constexpr (std::is_same_v<R, Responsive_record>)
          return make_view(With::responsive(rec, args_with<With::Responsive_args>(c)));
        else if constexpr (std::is_same_v<R, Overlay_record>)
          return make_view(With::overlay(rec, args_with<With::Overlay_args>(c)));
        else if constexpr (std::is_same_v<R, Button_record>)
          return make_view(With::button(rec, args_with<With::Button_args>(c)));
        else if constexpr (std::is_same_v<R, Scroll_record>)
          return make_view(With::scroll(rec, args_with<With::Scroll_args>(c)));
        else
          return make_view(With::empty(rec, args_with<With::Empty_args>(c)));
      },
      v->kind);
}

Visited_view responsive_apply_callback(const Visited_view &responsive) {
  const Responsive_record &rec = responsive_val_exn(responsive.view);
  const auto callback = rec.callback;
  // The constraint is the responsive view's own, not the child's. What the callback returns
  // becomes the new child.
  const Size_constraint constraint = rec.common.size_constraint;
  return Responsive::update_child(responsive, [&](Visited_view child) { return (*callback)(child, constraint); });
}

Visited_view overlay_apply_callback(const Visited_view &overlay) {
  const Overlay_record &rec = overlay_val_exn(overlay.view);
  const auto callback = rec.callback;
  // main is taken before the observer is visited and is only read by the callback; the observer is
  // what gets replaced.
  const Visited_view main = Visited::overlay_main(overlay);
  return Overlay::update_observer(overlay, [&](Visited_view observer) { return (*callback)(observer, main); });
}

Visited_view update_inset_if_needed(const Visited_view &field) {
  const Text_field_record &rec = text_field_val_exn(field.view);
  if (!rec.needs_inset_update) return field;
  Selection_map updated;
  for (const auto &[sid, s] : rec.selections) {
    Selection n = s;
    // A caret in a paragraph holding an estimate would have it typeset for the question alone.
    n.inset = Visited::inset_if_typeset(field, s.extent);
    // The end hint saves a search per entry when the old map yields its keys in ascending order.
    updated.emplace_hint(updated.end(), sid, std::move(n));
  }
  With::Text_field_args args;
  args.selections = std::move(updated);
  // Cleared in the same record that gets the new insets, so a second call returns the field at
  // once.
  args.needs_inset_update = false;
  return {make_view(With::text_field(rec, std::move(args))), field.ctx};
}

}  // namespace penlark::ui::For_layout
