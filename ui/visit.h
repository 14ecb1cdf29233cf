// Visiting view trees. A walk hands each child a context computed from its parent's: the
// environment (ancestors, metrics before and after it inside the nearest text field, the
// parent's origin from the root) is never stored, and whatever else the child's visit changes
// flows back to the parent.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "ui/view_kinds.h"

namespace penlark::ui {

// A visit callback: receives a node with its context, returns the (possibly rebuilt) node and
// the context it leaves behind.
using Visit_fn = std::function<Visited_view(Visited_view)>;

// Visits `child` with the parent's context and the given environment; returns the new child and
// the parent's context updated with what the visit changed (its own env kept).
std::pair<View, Context> apply(const Context &parent, Env child_env, const Visit_fn &f, const View &child);
// Runs f on the top view of a live tree. Raises "splices were not empty" (inflight_splices) when
// a text splice taken out during the walk was not put back.
Root apply_root(const Visit_fn &f, const Root &root);

// ---- Handing a child to a visit (the kinds' child visitors and the queries) --------------------

// The environment a parent gives one of its children.
Env child_env(const Visited_view &parent, const Metrics &prefix, const Metrics &suffix);
// The environment of a child that sits where its parent sits in the text (every kind but
// Text_field and Stack).
Env inherited_env(const Visited_view &parent);
// Visits `child` with `ctx`, its env swapped with `env` for the visit. Afterwards `ctx` holds the
// context the visit left with its own env back, and `env` the env the visit left (whose storage
// the next child's may reuse).
View visit_swapping(Context &ctx, Env &env, const Visit_fn &f, const View &child);
// Visits `child` with `ctx` (its env replaced by `env` for the visit). Afterwards `ctx` holds the
// context the visit left, with its own env restored.
View visit_in(Context &ctx, Env env, const Visit_fn &f, const View &child);

std::size_t child_count(const View &v);
// Child k of a view that is not a stack, in `children` order.
const View &held_child(const View &v, std::size_t k);
std::optional<std::size_t> child_index(const View &v, Id target);
// A child of a stack as its parent would visit it, given the metrics of the children before it.
Visited_view stack_child(const Visited_view &stack, const Stack_record &rec, const View &child, const Metrics &prefix);
// Child k of v as its parent would visit it: the context the matching child update hands to
// its callback.
Visited_view visited_child(const Visited_view &v, std::size_t k);
// Raises "expected child but couldn't find it this is a bug".
[[noreturn]] void raise_missing_child();

}  // namespace penlark::ui
