/*
 * Runs a callback over views, giving it a context whose environment comes from the parent and
 * taking back what the callback changed. apply builds a new context and returns it beside the
 * child, while visit_swapping moves one context through the callback; both put the parent's own
 * env back afterwards. The rest numbers a view's children and builds, without a callback, the
 * context a given child would be visited with. child_count and held_child have to agree on that
 * numbering, since child_index and visited_child count on it.
 */
#include "ui/visit.h"

#include "std/error.h"
#include "std/overloaded.h"

namespace penlark::ui {

std::pair<View, Context> apply(const Context &parent, Env child_env, const Visit_fn &f, const View &child) {
  Visited_view r = f(Visited_view{child, Context::for_child(parent, std::move(child_env))});
  // Context::merge (what the visit left, the parent's env), without copying the former.
  r.ctx.env = parent.env;
  return {std::move(r.view), std::move(r.ctx)};
}

Root apply_root(const Visit_fn &f, const Root &root) {
  auto [view, ctx] = apply(Context::of_root(root.ctx), Env::default_(), f, root.view);
  // Only ctx.root goes into the new Root, so splices still held by the context would be lost past
  // this point.
  if (!ctx.inflight_splices.empty())
    throw Error("splices were not empty", {{"inflight_splices", to_sexp(ctx.inflight_splices)}});
  return Root{std::move(view), std::move(ctx.root)};
}

void raise_missing_child() { throw Error("expected child but couldn't find it this is a bug"); }

Env child_env(const Visited_view &parent, const Metrics &prefix, const Metrics &suffix) {
  const Env &own = parent.ctx.env;
  Env e;
  e.reverse_path.reserve(own.reverse_path.size() + 1);
  // The path runs from the nearest ancestor outwards: parent 7 with own path [3, 1] gives its
  // child [7, 3, 1].
  e.reverse_path.push_back(common(parent.view).id);
  e.reverse_path.insert(e.reverse_path.end(), own.reverse_path.begin(), own.reverse_path.end());
  e.prefix = prefix;
  e.suffix = suffix;
  e.parent_origin_from_root = own.parent_origin_from_root + common(parent.view).origin;
  return e;
}

Env inherited_env(const Visited_view &parent) {
  return child_env(parent, parent.ctx.env.prefix, parent.ctx.env.suffix);
}

View visit_swapping(Context &ctx, Env &env, const Visit_fn &f, const View &child) {
  // From here until the second swap `env` keeps the parent's environment. A visit that throws
  // leaves `ctx` moved from, so it can't be used for the next child.
  std::swap(ctx.env, env);
  Visited_view r = f(Visited_view{child, std::move(ctx)});
  ctx = std::move(r.ctx);
  std::swap(ctx.env, env);
  return std::move(r.view);
}

View visit_in(Context &ctx, Env env, const Visit_fn &f, const View &child) {
  return visit_swapping(ctx, env, f, child);
}

// Kinds not named here count as one child, so a new kind with none or several needs its own case,
// and one in held_child.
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

std::optional<std::size_t> child_index(const View &v, Id target) {
  if (const Stack_record *s = stack_val(v)) return s->children.index_of_id(target.value);
  const std::size_t n = child_count(v);
  for (std::size_t k = 0; k < n; ++k)
    if (common(held_child(v, k)).id == target) return k;
  return std::nullopt;
}

Visited_view stack_child(const Visited_view &stack, const Stack_record &rec, const View &child, const Metrics &prefix) {
  Visited_view out{child, stack.ctx};
  // The suffix is what remains of the stack: total 10, prefix 4 and child 3 leave 3.
  out.ctx.env = child_env(stack, prefix, rec.metrics - prefix - metrics(child));
  return out;
}

Visited_view visited_child(const Visited_view &v, std::size_t k) {
  if (const auto *field = text_field_val(v.view)) {
    Visited_view out{field->child, v.ctx};
    out.ctx.text_selections = Text_selections{field->selections, field->needs_inset_update};
    out.ctx.nearest_text_field = field->common.id;
    // Metrics are counted inside the nearest text field, so they start again at zero here.
    out.ctx.env = child_env(v, Metrics::zero(), Metrics::zero());
    return out;
  }
  // k is not checked and must be below child_count.
  if (const auto *s = stack_val(v.view)) return stack_child(v, *s, s->children[k].view, s->children.prefix(k));
  Visited_view out{held_child(v.view, k), v.ctx};
  out.ctx.env = inherited_env(v);
  return out;
}

}  // namespace penlark::ui
