// Walking, creating and searching view trees. Text operations live in view_text.cpp.
//
// A walk hands each child a context computed from its parent's: the environment (ancestors,
// metrics before and after it inside the nearest text field, the parent's origin from the root)
// is never stored, and whatever else the child's visit changes flows back to the parent.
#include "ui/view.h"

#include "std/error.h"
#include "std/overloaded.h"

namespace penlark::ui {

namespace {

[[noreturn]] void raise_missing_child() { throw Error("expected child but couldn't find it this is a bug"); }

// The environment a parent gives one of its children.
Env child_env(const Visited_view &parent, const Metrics &prefix, const Metrics &suffix) {
  const Env &own = parent.ctx.env;
  Env e;
  e.reverse_path.reserve(own.reverse_path.size() + 1);
  e.reverse_path.push_back(id(parent.view));
  e.reverse_path.insert(e.reverse_path.end(), own.reverse_path.begin(), own.reverse_path.end());
  e.prefix = prefix;
  e.suffix = suffix;
  e.parent_origin_from_root = own.parent_origin_from_root + common(parent.view).origin;
  return e;
}

// The environment of a child that sits where its parent sits in the text (every kind but
// Text_field and Stack).
Env inherited_env(const Visited_view &parent) {
  return child_env(parent, parent.ctx.env.prefix, parent.ctx.env.suffix);
}

// Visits `child` with `ctx`, its env swapped with `env` for the visit. Afterwards `ctx` holds the
// context the visit left with its own env back, and `env` the env the visit left (whose storage
// the next child's may reuse).
View visit_swapping(Context &ctx, Env &env, const Visit_fn &f, const View &child) {
  std::swap(ctx.env, env);
  Visited_view r = f(Visited_view{child, std::move(ctx)});
  ctx = std::move(r.ctx);
  std::swap(ctx.env, env);
  return std::move(r.view);
}

// Visits `child` with `ctx` (its env replaced by `env` for the visit). Afterwards `ctx` holds the
// context the visit left, with its own env restored.
View visit_in(Context &ctx, Env env, const Visit_fn &f, const View &child) {
  return visit_swapping(ctx, env, f, child);
}

// A stack record with every field but the children.
Stack_record stack_shell(const Stack_record &r) {
  Stack_record s;
  s.common = r.common;
  s.orientation = r.orientation;
  s.spaces = r.spaces;
  return s;
}

Stack_record rebuild_stack(const Stack_record &r, Children children) {
  With::Stack_args args;
  args.children = std::move(children);
  return With::stack(stack_shell(r), std::move(args));
}

std::size_t child_count(const View &v) {
  return std::visit(overloaded{
                        [](const Stack_record &s) { return s.children.size(); },
                        [](const Overlay_record &) { return std::size_t{2}; },
                        [](const Text_record &) { return std::size_t{0}; },
                        [](const Empty_record &) { return std::size_t{0}; },
                        [](const auto &) { return std::size_t{1}; },
                    },
                    v->kind);
}

// Child k of a view that is not a stack, in `children` order.
const View &held_child(const View &v, std::size_t k) {
  return std::visit(overloaded{
                        [](const Text_field_record &r) -> const View & { return r.child; },
                        [](const Responsive_record &r) -> const View & { return r.child; },
                        [k](const Overlay_record &r) -> const View & { return k == 0 ? r.main : r.observer; },
                        [](const Button_record &r) -> const View & { return r.child; },
                        [](const Scroll_record &r) -> const View & { return r.child; },
                        [](const auto &) -> const View & { raise_missing_child(); },
                    },
                    v->kind);
}

// Child k in `children` order (a stack's made for the call when a run of paragraphs holds it).
View child_at(const View &v, std::size_t k) {
  if (const Stack_record *s = stack_val(v)) return s->children[k].view;
  return held_child(v, k);
}

std::optional<std::size_t> child_index(const View &v, Id target) {
  if (const Stack_record *s = stack_val(v)) return s->children.index_of_id(target.value);
  const std::size_t n = child_count(v);
  for (std::size_t k = 0; k < n; ++k)
    if (common(held_child(v, k)).id == target) return k;
  return std::nullopt;
}

// A child of a stack as its parent would visit it, given the metrics of the children before it.
Visited_view stack_child(const Visited_view &stack, const Stack_record &rec, const View &child, const Metrics &prefix) {
  Visited_view out{child, stack.ctx};
  out.ctx.env = child_env(stack, prefix, rec.metrics - prefix - metrics(child));
  return out;
}

// Child k of v as its parent would visit it: the context the matching child update hands to
// its callback.
Visited_view visited_child(const Visited_view &v, std::size_t k) {
  if (const auto *field = text_field_val(v.view)) {
    Visited_view out{field->child, v.ctx};
    out.ctx.text_selections = Text_selections{field->selections, field->needs_inset_update};
    out.ctx.nearest_text_field = field->common.id;
    out.ctx.env = child_env(v, Metrics::zero(), Metrics::zero());
    return out;
  }
  if (const auto *s = stack_val(v.view)) return stack_child(v, *s, s->children[k].view, s->children.prefix(k));
  Visited_view out{held_child(v.view, k), v.ctx};
  out.ctx.env = inherited_env(v);
  return out;
}

// Visits only child k (the others are left as they are, which is what a visit with the
// identity would give) and rebuilds v.
Visited_view update_child_at(const Visited_view &v, std::size_t k, const Visit_fn &f) {
  return std::visit(
      overloaded{
          [&](const Text_field_record &) { return Text_field::update_child(v, f); },
          [&](const Stack_record &) { return Stack::update_nth(v, k, f); },
          [&](const Responsive_record &) { return Responsive::update_child(v, f); },
          [&](const Overlay_record &) { return k == 0 ? Overlay::update_main(v, f) : Overlay::update_observer(v, f); },
          [&](const Button_record &) { return Button::update(std::nullopt, &f, v); },
          [&](const Scroll_record &) { return Scroll::update(std::nullopt, &f, v); },
          [](const Text_record &) -> Visited_view { raise_missing_child(); },
          [](const Empty_record &) -> Visited_view { raise_missing_child(); },
      },
      v.view->kind);
}

Visited_view descend(const Visited_view &v, const std::vector<Id> &path, std::size_t i, const Visit_fn &f) {
  if (i == path.size()) return f(v);
  auto k = child_index(v.view, path[i]);
  if (!k) raise_missing_child();
  Visit_fn next = [&](Visited_view c) { return descend(c, path, i + 1, f); };
  return update_child_at(v, *k, next);
}

}  // namespace

// ---- Walking ---------------------------------------------------------------------------------

std::pair<View, Context> apply(const Context &parent, Env child_env, const Visit_fn &f, const View &child) {
  Visited_view r = f(Visited_view{child, Context::for_child(parent, std::move(child_env))});
  // Context::merge (what the visit left, the parent's env), without copying the former.
  r.ctx.env = parent.env;
  return {std::move(r.view), std::move(r.ctx)};
}

Root apply_root(const Visit_fn &f, const Root &root) {
  auto [view, ctx] = apply(Context::of_root(root.ctx), Env::default_(), f, root.view);
  if (!ctx.inflight_splices.empty())
    throw Error("splices were not empty", {{"inflight_splices", to_sexp(ctx.inflight_splices)}});
  return Root{std::move(view), std::move(ctx.root)};
}

// ---- Creation --------------------------------------------------------------------------------

namespace {

// Children first, ..., first + count - 1 under `parent`, joined to the last entry when they
// follow it under the same parent (a document's paragraphs become one entry).
void add_children(std::vector<Parent_range> &entries, Id first, std::int64_t count, Id parent) {
  if (!entries.empty()) {
    Parent_range &last = entries.back();
    if (last.parent == parent && last.first.value + last.count == first.value) {
      last.count += count;
      return;
    }
  }
  entries.push_back({first, count, parent});
}

// The template's copy with new identifiers; each new child's parent is added to `entries`, in
// the order the identifiers were made. The copy shares the template's texts; a run of paragraphs
// not yet made into nodes takes a block of identifiers and one entry for all of them.
View instantiate_into(std::vector<Parent_range> &entries, std::optional<Id> parent, const View &t) {
  const Id id = Id::make();
  if (parent) add_children(entries, id, 1, *parent);
  Common c = common(t);
  c.id = id;
  auto inst = [&](const View &child) { return instantiate_into(entries, id, child); };
  View out = std::visit(
      [&](const auto &rec) -> View {
        using R = std::decay_t<decltype(rec)>;
        if constexpr (std::is_same_v<R, Text_record>) {
          With::Text_args a;
          a.common = c;
          return make_view(With::text(rec, std::move(a)));
        } else if constexpr (std::is_same_v<R, Text_field_record>) {
          With::Text_field_args a;
          a.common = c;
          a.child = inst(rec.child);
          return make_view(With::text_field(rec, std::move(a)));
        } else if constexpr (std::is_same_v<R, Stack_record>) {
          With::Stack_args a;
          a.common = c;
          a.children = rec.children.map_items(
              [&](const Stack_child &ch) {
                return Stack_child{inst(ch.view), ch.stack_override};
              },
              [&](const Paragraph_run &run) {
                const auto n = static_cast<std::int64_t>(run.size());
                const Id first = Id::make_block(n);
                add_children(entries, first, n, id);
                return run.with_ids(first.value);
              });
          return make_view(With::stack(stack_shell(rec), std::move(a)));
        } else if constexpr (std::is_same_v<R, Responsive_record>) {
          With::Responsive_args a;
          a.common = c;
          a.child = inst(rec.child);
          return make_view(With::responsive(rec, std::move(a)));
        } else if constexpr (std::is_same_v<R, Overlay_record>) {
          With::Overlay_args a;
          a.common = c;
          a.main = inst(rec.main);
          a.observer = inst(rec.observer);
          return make_view(With::overlay(rec, std::move(a)));
        } else if constexpr (std::is_same_v<R, Button_record>) {
          With::Button_args a;
          a.common = c;
          a.child = inst(rec.child);
          return make_view(With::button(rec, std::move(a)));
        } else if constexpr (std::is_same_v<R, Scroll_record>) {
          With::Scroll_args a;
          a.common = c;
          a.child = inst(rec.child);
          return make_view(With::scroll(rec, std::move(a)));
        } else {
          With::Empty_args a;
          a.common = c;
          return make_view(With::empty(rec, std::move(a)));
        }
      },
      t->kind);
  return out;
}

}  // namespace

std::pair<View, Parent_map> instantiate_template(Parent_map m, std::optional<Id> parent, View t) {
  std::vector<Parent_range> entries;
  View out = instantiate_into(entries, parent, t);
  return {std::move(out), m.with_parent_ranges(entries)};
}

Parent_map remove_subtree(Parent_map m, const View &v) {
  m = m.remove_parent(id(v));
  if (const Stack_record *s = stack_val(v)) {
    s->children.for_each_in(
        0, s->children.size(), [&](const Stack_child &c) { m = remove_subtree(std::move(m), c.view); },
        [&](const Paragraph_run &run) { m = m.remove_parent_range(run.id(0), static_cast<std::int64_t>(run.size())); });
    return m;
  }
  const std::size_t n = child_count(v);
  for (std::size_t k = 0; k < n; ++k) m = remove_subtree(std::move(m), held_child(v, k));
  return m;
}

Visited_view replace(const Visited_view &v, const View &template_) {
  const auto &path = v.ctx.env.reverse_path;
  std::optional<Id> parent = path.empty() ? std::nullopt : std::optional<Id>(path.front());
  auto [view, m] = instantiate_template(remove_subtree(v.ctx.root.parent_map, v.view), parent, template_);
  Visited_view out{std::move(view), v.ctx};
  out.ctx.root.parent_map = std::move(m);
  return out;
}

// ---- Generic walks ---------------------------------------------------------------------------

Visited_view map_children(const Visited_view &v, const Visit_fn &f) {
  return std::visit(overloaded{
                        [&](const Text_field_record &) { return Text_field::update_child(v, f); },
                        [&](const Stack_record &) { return Stack::map(v, f); },
                        [&](const Responsive_record &) { return Responsive::update_child(v, f); },
                        [&](const Overlay_record &) { return Overlay::update_observer(Overlay::update_main(v, f), f); },
                        [&](const Button_record &) { return Button::update(std::nullopt, &f, v); },
                        [&](const Scroll_record &) { return Scroll::update(std::nullopt, &f, v); },
                        [&](const Text_record &) { return v; },
                        [&](const Empty_record &) { return v; },
                    },
                    v.view->kind);
}

std::optional<Visited_view> update_descendant(const Visited_view &v, Id target, const Visit_fn &f) {
  auto path = v.ctx.root.parent_map.path(id(v.view), target);
  if (!path) return std::nullopt;
  return descend(v, *path, 0, f);
}

std::optional<View> descendant(const Visited_view &v, Id target) {
  auto path = v.ctx.root.parent_map.path(id(v.view), target);
  if (!path) return std::nullopt;
  const View *cur = &v.view;
  View made;  // a paragraph of a run, made for the call
  for (Id step : *path) {
    auto k = child_index(*cur, step);
    if (!k) raise_missing_child();
    const Stack_record *s = stack_val(*cur);
    if (!s) {
      cur = &held_child(*cur, *k);
    } else if (const Stack_child *node = s->children.node_at(*k)) {
      cur = &node->view;
    } else {
      made = s->children[*k].view;
      cur = &made;
    }
  }
  return *cur;
}

Id parent(const Visited_view &v, Id child) {
  const Parent_map &m = v.ctx.root.parent_map;
  if (!m.contains(id(v.view), child)) throw Error("parent called but child was not a descendant of parent");
  return value_exn(m.parent(child));
}

Id id(const View &v) { return common(v).id; }

// ---- Child visitors --------------------------------------------------------------------------

namespace Text_field {

Visited_view update_child(const Visited_view &field, const Visit_fn &f) {
  const Text_field_record &rec = text_field_val_exn(field.view);
  Context ctx = field.ctx;
  std::optional<Text_selections> outer =
      std::exchange(ctx.text_selections, Text_selections{rec.selections, rec.needs_inset_update});
  ctx.nearest_text_field = rec.common.id;
  View child = visit_in(ctx, child_env(field, Metrics::zero(), Metrics::zero()), f, rec.child);
  Text_selections inner = value_exn(std::exchange(ctx.text_selections, std::move(outer)));
  With::Text_field_args args;
  args.child = std::move(child);
  args.selections = std::move(inner.selections);
  args.needs_inset_update = inner.needs_inset_update;
  Text_field_record out = With::text_field(rec, std::move(args));
  return {make_view(std::move(out)), std::move(ctx)};
}

}  // namespace Text_field

namespace Overlay {

Visited_view update_main(const Visited_view &overlay, const Visit_fn &f) {
  const Overlay_record &rec = overlay_val_exn(overlay.view);
  Context ctx = overlay.ctx;
  With::Overlay_args args;
  args.main = visit_in(ctx, inherited_env(overlay), f, rec.main);
  return {make_view(With::overlay(rec, std::move(args))), std::move(ctx)};
}

Visited_view update_observer(const Visited_view &overlay, const Visit_fn &f) {
  const Overlay_record &rec = overlay_val_exn(overlay.view);
  Context ctx = overlay.ctx;
  With::Overlay_args args;
  args.observer = visit_in(ctx, inherited_env(overlay), f, rec.observer);
  return {make_view(With::overlay(rec, std::move(args))), std::move(ctx)};
}

void set_callback(const Visited_view &, std::shared_ptr<const Overlay_callback>) { throw Error("unimplemented"); }

}  // namespace Overlay

namespace Responsive {

Visited_view update_child(const Visited_view &responsive, const Visit_fn &f) {
  const Responsive_record &rec = responsive_val_exn(responsive.view);
  Context ctx = responsive.ctx;
  With::Responsive_args args;
  args.child = visit_in(ctx, inherited_env(responsive), f, rec.child);
  return {make_view(With::responsive(rec, std::move(args))), std::move(ctx)};
}

void set_callback(const Visited_view &, std::shared_ptr<const Responsive_callback>) { throw Error("unimplemented"); }

}  // namespace Responsive

namespace Button {

Visited_view update(std::optional<std::shared_ptr<const Button_callback>> callback, const Visit_fn *f,
                    const Visited_view &button) {
  const Button_record &rec = button_val_exn(button.view);
  Context ctx = button.ctx;
  With::Button_args args;
  if (f) args.child = visit_in(ctx, inherited_env(button), *f, rec.child);
  args.callback = std::move(callback);
  return {make_view(With::button(rec, std::move(args))), std::move(ctx)};
}

}  // namespace Button

namespace Scroll {

Visited_view update(std::optional<double> offset, const Visit_fn *f, const Visited_view &scroll) {
  const Scroll_record &rec = scroll_val_exn(scroll.view);
  Context ctx = scroll.ctx;
  With::Scroll_args args;
  if (f) args.child = visit_in(ctx, inherited_env(scroll), *f, rec.child);
  args.offset = offset;
  return {make_view(With::scroll(rec, std::move(args))), std::move(ctx)};
}

}  // namespace Scroll

namespace Stack {

namespace {

// Visits every child in order with the callback get(i, child) names; shared by the maps so
// that map hands out its one callback without copying it per child.
template <class Get>
Visited_view map_stack(const Visited_view &stack, const Get &get,
                       const std::function<bool(const Children::Group &)> &pass_over = {},
                       const Run_layout_fn &lay_out_run = {}) {
  const Stack_record &rec = stack_val_exn(stack.view);
  Context ctx = stack.ctx;
  // A child's prefix counts the earlier children as their visits left them (the selections in
  // the context already speak of that text); its suffix counts the later, unvisited children.
  Metrics before;
  Metrics remaining = rec.metrics;
  // Every child's environment but its metrics is the same: one is made, and the one a visit
  // leaves is reused for the next child (its path is set again, which allocates nothing).
  const Env each = child_env(stack, Metrics::zero(), Metrics::zero());
  Env env = each;
  Children children = rec.children.map(
      [&](std::size_t i, const Stack_child &c) -> View {
        const Metrics own = metrics(c.view);
        remaining = remaining - own;
        const Visit_fn &f = get(i, c);
        if (!f) {
          // Visiting with the identity changes neither the child nor the context.
          before = before + own;
          return c.view;
        }
        env.reverse_path = each.reverse_path;
        env.parent_origin_from_root = each.parent_origin_from_root;
        env.prefix = before;
        env.suffix = remaining;
        View v = visit_swapping(ctx, env, f, c.view);
        before = before + metrics(v);
        return v;
      },
      pass_over ? [&](const Children::Group &g) {
        if (!pass_over(g)) return false;
        before = before + g.metrics;
        remaining = remaining - g.metrics;
        return true;
      } : std::function<bool(const Children::Group &)>{},
      // A run laid out without a visit counts as the others: what it held before, what it holds after.
      lay_out_run ? [&](std::size_t first, const Paragraph_run &run) {
        std::optional<Paragraph_run> laid = lay_out_run(first, run);
        if (laid) {
          remaining = remaining - run.summary().metrics;
          before = before + laid->summary().metrics;
        }
        return laid;
      } : Run_layout_fn{});
  return {make_view(rebuild_stack(rec, std::move(children))), std::move(ctx)};
}

}  // namespace

Visited_view mapi(const Visited_view &stack, const std::function<Visit_fn(std::size_t, const Stack_override &)> &g) {
  return map_stack(stack, [&g](std::size_t i, const Stack_child &c) { return g(i, c.stack_override); });
}

Visited_view map_children(const Visited_view &stack, const std::function<Visit_fn(std::size_t, const Stack_child &)> &g,
                          const std::function<bool(const Children::Group &)> &pass_over,
                          const Run_layout_fn &lay_out_run) {
  return map_stack(stack, g, pass_over, lay_out_run);
}

Visited_view map(const Visited_view &stack, const Visit_fn &f) {
  return map_stack(stack, [&f](std::size_t, const Stack_child &) -> const Visit_fn & { return f; });
}

Visited_view update_nth(const Visited_view &stack, std::size_t n, const Visit_fn &f) {
  const Stack_record &rec = stack_val_exn(stack.view);
  if (n >= rec.children.size())
    throw Error("View.Update.stack: index out of bounds", {{"idx", sexp::of_int(static_cast<std::int64_t>(n))}});
  const Metrics prefix = rec.children.prefix(n);
  const Stack_child old_child = rec.children[n];
  const View &old = old_child.view;
  Context ctx = stack.ctx;
  // Every other child would be visited with the identity, which changes neither the child nor
  // the context: only child n is visited.
  const Metrics suffix = rec.metrics - prefix - metrics(old);
  View v = visit_in(ctx, child_env(stack, prefix, suffix), f, old);
  return {make_view(rebuild_stack(rec, rec.children.set(n, {std::move(v), old_child.stack_override}))), std::move(ctx)};
}

}  // namespace Stack

// ---- Queries on visited views ----------------------------------------------------------------

namespace Visited {

Visited_view of_root(const Root &root) { return {root.view, Context::of_root(root.ctx)}; }
Size size(const Visited_view &v) { return common(v.view).size; }
Point origin(const Visited_view &v) { return common(v.view).origin; }
Point origin_from_root(const Visited_view &v) { return common(v.view).origin + v.ctx.env.parent_origin_from_root; }

std::vector<Visited_view> children(const Visited_view &v) {
  if (stack_val(v.view)) return stack_children(v);
  std::vector<Visited_view> out;
  const std::size_t n = child_count(v.view);
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) out.push_back(visited_child(v, k));
  return out;
}

std::vector<Visited_view> stack_children(const Visited_view &stack) {
  const Stack_record &rec = stack_val_exn(stack.view);
  std::vector<Visited_view> out;
  out.reserve(rec.children.size());
  Metrics prefix;
  for (const Stack_child &c : rec.children) {
    out.push_back(stack_child(stack, rec, c.view, prefix));
    prefix = prefix + metrics(c.view);
  }
  return out;
}

Visited_view overlay_main(const Visited_view &overlay) {
  overlay_val_exn(overlay.view);
  return visited_child(overlay, 0);
}
Visited_view overlay_observer(const Visited_view &overlay) {
  overlay_val_exn(overlay.view);
  return visited_child(overlay, 1);
}
Visited_view text_field_child(const Visited_view &field) {
  text_field_val_exn(field.view);
  return visited_child(field, 0);
}
Visited_view responsive_child(const Visited_view &responsive) {
  responsive_val_exn(responsive.view);
  return visited_child(responsive, 0);
}
Visited_view scroll_child(const Visited_view &scroll) {
  scroll_val_exn(scroll.view);
  return visited_child(scroll, 0);
}

std::optional<std::vector<Visited_view>> path_views(const Visited_view &v, Id target) {
  auto path = v.ctx.root.parent_map.path(id(v.view), target);
  if (!path) return std::nullopt;
  std::vector<Visited_view> out;
  out.reserve(path->size() + 1);
  out.push_back(v);
  for (Id step : *path) {
    auto k = child_index(out.back().view, step);
    if (!k) raise_missing_child();
    out.push_back(visited_child(out.back(), *k));
  }
  return out;
}

std::optional<Visited_view> descendant(const Visited_view &v, Id target) {
  auto path = path_views(v, target);
  if (!path) return std::nullopt;
  return std::move(path->back());
}

std::optional<os::Text> layout_data(const Text_record &text) {
  if (text.layout_data || !estimated(text)) return text.layout_data;
  // A paragraph far from the window holds an estimate: it is typeset for the question asked.
  return os::Text::create(text.layout_source->style, text.layout_source->max_size, 0, text.text);
}
Metrics prefix(const Visited_view &v) { return v.ctx.env.prefix; }

std::optional<Visited_view> hit_test(const Visited_view &v, Point point) {
  // Every rectangle and the point are in root coordinates.
  const Point at = origin_from_root(v);
  if (!Rect::of_point_and_size(at, size(v)).contains(point)) return std::nullopt;
  const Stack_record *stack = stack_val(v.view);
  if (stack) {
    // A stack's children in order, passing over every run whose band along y leaves the point
    // out: a long document costs a descent, not a walk (a drag of text asks at every motion).
    std::optional<Visited_view> found;
    Metrics prefix;
    stack->children.for_each(
        [&](std::size_t, const Stack_child &child) {
          const Common &c = common(child.view);
          if (!found && Rect::of_point_and_size(at + c.origin, c.size).contains(point))
            found = hit_test(stack_child(v, *stack, child.view, prefix), point);
          prefix = prefix + metrics(child.view);
        },
        [&](const Children::Group &g) {
          const double y = point.y - at.y;
          if (!found && g.layout.span_top <= y && y < g.layout.span_bottom) return false;
          prefix = prefix + g.metrics;
          return true;
        });
    return found ? found : v;
  }
  const std::size_t n = child_count(v.view);
  for (std::size_t k = 0; k < n; ++k) {
    const Common &c = common(held_child(v.view, k));
    // Children that do not contain the point cannot answer; skip building their context.
    if (Rect::of_point_and_size(at + c.origin, c.size).contains(point)) {
      if (auto hit = hit_test(visited_child(v, k), point)) return hit;
    }
  }
  return v;
}

}  // namespace Visited

}  // namespace penlark::ui
