/*
 * Makes view records, wraps them into shared nodes and reads them back by kind. A record starts as
 * a default or a copy of an existing one, and a With builder overwrites the given fields and then
 * works out the metrics; make_view turns the result into a node. Container metrics are read from
 * finished children, so trees are built from the leaves up. For reading, the generic functions
 * visit whichever record is there, while the typed ones give null or raise when the kind differs.
 */
#include "ui/view_kinds.h"

#include <iterator>

#include "std/error.h"

namespace penlark::ui {

// Made non-const and handed out as const: the layout pass may move the record out of a stack
// node that nothing else holds (see Layout's take_stack_record).
View make_view(Kind record) { return std::make_shared<Node>(std::move(record)); }

namespace {

// One shared empty view for the default children; views are immutable, so sharing is safe.
const View &empty_view() {
  // Built on first use. Its holders see one node with one identifier; instantiate_template gives
  // each place its own.
  static const View v = make_view(With::empty(Empty_record{Common::default_(), Metrics::zero()}, {}));
  return v;
}

// An absent argument leaves the field alone. Where the field is itself optional, as layout_data
// is, a present argument holding an empty optional clears it.
template <class T>
void take(T &field, std::optional<T> &&arg) {
  if (arg) field = std::move(*arg);
}

}  // namespace

// ---- Defaults --------------------------------------------------------------------------------

namespace Default {

// The 10 is the nominal size. The metrics given here are only a placeholder, which the builder
// overwrites.
Text_record text() { return With::text(Text_record{Common::default_(), {}, "", std::nullopt, 10}, {}); }

Text_field_record text_field() {
  Text_field_record r;
  r.common = Common::default_();
  // A default View is a null pointer, and the functions that inspect a view dereference it without
  // a test, so child slots are filled with a real view.
  r.child = empty_view();
  return With::text_field(std::move(r), {});
}

// A default stack has no children, and its null spaces pointer stands for all zero.
Stack_record stack() {
  Stack_record r;
  r.common = Common::default_();
  return With::stack(std::move(r), {});
}

Responsive_record responsive() {
  // Returns the child unchanged, so a default responsive view has a callback to call and its users
  // need no null test. Being static, it is one object shared by the default records.
  static const auto identity = std::make_shared<const Responsive_callback>(
      [](const Visited_view &child, const Size_constraint &) { return child; });
  Responsive_record r;
  r.common = Common::default_();
  r.child = empty_view();
  r.callback = identity;
  return With::responsive(std::move(r), {});
}

Overlay_record overlay() {
  // Returns its first argument, the observer, and ignores main.
  static const auto identity = std::make_shared<const Overlay_callback>(
      [](const Visited_view &observer, const Visited_view &) { return observer; });
  Overlay_record r;
  r.common = Common::default_();
  r.main = empty_view();
  r.observer = empty_view();
  r.callback = identity;
  return With::overlay(std::move(r), {});
}

Button_record button() {
  Button_record r;
  r.common = Common::default_();
  r.child = empty_view();
  return With::button(std::move(r), {});
}

Scroll_record scroll() {
  Scroll_record r;
  r.common = Common::default_();
  r.child = empty_view();
  return With::scroll(std::move(r), {});
}

Empty_record empty() { return With::empty(Empty_record{Common::default_(), Metrics::zero()}, {}); }

}  // namespace Default

// ---- Builders --------------------------------------------------------------------------------

namespace With {

Text_record text(Text_record base, Text_args args) {
  take(base.text, std::move(args.text));
  take(base.layout_data, std::move(args.layout_data));
  take(base.nominal_size, std::move(args.nominal_size));
  take(base.common, std::move(args.common));
  // Computed after the fields are taken, so that it describes the new text. Typeset data decides
  // the line count first, then an estimate, then 0: layout data of 4 lines gives 4 whatever the
  // source says, and with no layout data a source estimating 3 gives 3. New text alone does not
  // clear layout_data or layout_source.
  base.metrics = Metrics{index::of_paragraph(base.text),
                         base.layout_data     ? static_cast<std::int64_t>(base.layout_data->line_count())
                         : base.layout_source ? base.layout_source->estimated_lines
                                              : 0};
  return base;
}

Text_field_record text_field(Text_field_record base, Text_field_args args) {
  take(base.child, std::move(args.child));
  take(base.selections, std::move(args.selections));
  take(base.needs_inset_update, std::move(args.needs_inset_update));
  take(base.edit_handler, std::move(args.edit_handler));
  take(base.common, std::move(args.common));
  // A text field hides its content's text from its ancestors.
  base.metrics = Metrics::zero();
  return base;
}

Stack_record stack(Stack_record base, Stack_args args) {
  take(base.orientation, std::move(args.orientation));
  if (args.leading_space || args.trailing_space || args.spacing || args.cross_space_before || args.cross_space_after) {
    // Starts from the present spaces, so setting one length keeps the other four. If spacing is
    // the only nonzero length and is set to zero, the pointer goes back to null; setting it to its
    // present value keeps the shared object.
    Stack_spaces spaces = base.spaces_or_zero();
    take(spaces.leading_space, std::move(args.leading_space));
    take(spaces.trailing_space, std::move(args.trailing_space));
    take(spaces.spacing, std::move(args.spacing));
    take(spaces.cross_space_before, std::move(args.cross_space_before));
    take(spaces.cross_space_after, std::move(args.cross_space_after));
    // Unchanged spaces stay shared.
    if (!(spaces == base.spaces_or_zero()))
      base.spaces = spaces == Stack_spaces{} ? nullptr : std::make_shared<const Stack_spaces>(spaces);
  }
  take(base.children, std::move(args.children));
  take(base.common, std::move(args.common));
  // The children's tree keeps their sum.
  base.metrics = base.children.metrics();
  // The children must be taken before their sum is read, or the metrics would describe the old
  // ones.
  return base;
}

Responsive_record responsive(Responsive_record base, Responsive_args args) {
  take(base.child, std::move(args.child));
  take(base.callback, std::move(args.callback));
  take(base.common, std::move(args.common));
  base.metrics = metrics(base.child);
  return base;
}

Overlay_record overlay(Overlay_record base, Overlay_args args) {
  take(base.main, std::move(args.main));
  take(base.observer, std::move(args.observer));
  take(base.tag, std::move(args.tag));
  take(base.callback, std::move(args.callback));
  take(base.common, std::move(args.common));
  // Only main counts, so text in the observer adds nothing to what ancestors see.
  base.metrics = metrics(base.main);
  return base;
}

Button_record button(Button_record base, Button_args args) {
  take(base.child, std::move(args.child));
  take(base.callback, std::move(args.callback));
  take(base.common, std::move(args.common));
  base.metrics = metrics(base.child);
  return base;
}

Scroll_record scroll(Scroll_record base, Scroll_args args) {
  take(base.child, std::move(args.child));
  take(base.offset, std::move(args.offset));
  take(base.top_inset, std::move(args.top_inset));
  take(base.common, std::move(args.common));
  // These are the child's metrics in full, not those of the visible part, so a change of offset
  // does not alter them.
  base.metrics = metrics(base.child);
  return base;
}

Empty_record empty(Empty_record base, Empty_args args) {
  take(base.common, std::move(args.common));
  base.metrics = Metrics::zero();
  return base;
}

}  // namespace With

// ---- Inspecting ------------------------------------------------------------------------------

const char *kind_string(const View &v) {
  static constexpr const char *names[] = {"Text",    "Text_field", "Stack",  "Responsive",
                                          "Overlay", "Button",     "Scroll", "Empty"};
  // This checks the number of names, not their order; a change of order in Kind must be repeated
  // in the list.
  static_assert(std::size(names) == std::variant_size_v<Kind>, "one name per view kind, in Kind's order");
  return names[v->kind.index()];
}

// The reference points into the node, so it holds only while something keeps the view alive. The
// written return type matters: without it the lambda would return a copy, and the reference would
// dangle.
const Common &common(const View &v) {
  return std::visit([](const auto &r) -> const Common & { return r.common; }, v->kind);
}

const Metrics &metrics(const View &v) {
  return std::visit([](const auto &r) -> const Metrics & { return r.metrics; }, v->kind);
}

// Fills a new vector on each call, as long as the stack has children.
std::vector<View> children(const View &v) {
  if (const auto *s = stack_val(v)) {
    std::vector<View> out;
    out.reserve(s->children.size());
    for (const Stack_child &c : s->children) out.push_back(c.view);
    return out;
  }
  // The order matches the indices used when stepping to one child: 0 for main, 1 for the observer.
  if (const auto *o = overlay_val(v)) return {o->main, o->observer};
  if (const auto *f = text_field_val(v)) return {f->child};
  if (const auto *r = responsive_val(v)) return {r->child};
  if (const auto *b = button_val(v)) return {b->child};
  if (const auto *s = scroll_val(v)) return {s->child};
  return {};
}

// This and the accessors below return pointers into the node. They need a non-null view and hold
// only while the node lives.
const Text_record *text_val(const View &v) { return std::get_if<Text_record>(&v->kind); }
const Text_field_record *text_field_val(const View &v) { return std::get_if<Text_field_record>(&v->kind); }
const Stack_record *stack_val(const View &v) { return std::get_if<Stack_record>(&v->kind); }
const Responsive_record *responsive_val(const View &v) { return std::get_if<Responsive_record>(&v->kind); }
const Overlay_record *overlay_val(const View &v) { return std::get_if<Overlay_record>(&v->kind); }
const Empty_record *empty_val(const View &v) { return std::get_if<Empty_record>(&v->kind); }
const Button_record *button_val(const View &v) { return std::get_if<Button_record>(&v->kind); }
const Scroll_record *scroll_val(const View &v) { return std::get_if<Scroll_record>(&v->kind); }

namespace {
// For callers that already know the kind: a mismatch raises instead of giving a null to test. The
// reference lives as long as the node.
template <class R>
const R &val_exn(const View &v) {
  if (const R *r = std::get_if<R>(&v->kind)) return *r;
  throw Error("view did not match expected type");
}
}  // namespace

const Text_record &text_val_exn(const View &v) { return val_exn<Text_record>(v); }
const Text_field_record &text_field_val_exn(const View &v) { return val_exn<Text_field_record>(v); }
const Stack_record &stack_val_exn(const View &v) { return val_exn<Stack_record>(v); }
const Responsive_record &responsive_val_exn(const View &v) { return val_exn<Responsive_record>(v); }
const Overlay_record &overlay_val_exn(const View &v) { return val_exn<Overlay_record>(v); }
const Empty_record &empty_val_exn(const View &v) { return val_exn<Empty_record>(v); }
const Button_record &button_val_exn(const View &v) { return val_exn<Button_record>(v); }
const Scroll_record &scroll_val_exn(const View &v) { return val_exn<Scroll_record>(v); }

}  // namespace penlark::ui
