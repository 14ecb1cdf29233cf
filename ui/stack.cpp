#include "ui/stack.h"

#include "std/error.h"
#include "ui/paragraph_bytes.h"
#include "ui/view.h"

namespace penlark::ui::Stack {

View create(std::vector<Stack_child> children, Create_args args) { return of_children(std::move(children), args); }

View of_children(Children children, Create_args args) {
  With::Stack_args with;
  with.orientation = args.orientation;
  with.leading_space = args.leading_space;
  with.trailing_space = args.trailing_space;
  with.spacing = args.spacing;
  with.cross_space_before = args.cross_space_before;
  with.cross_space_after = args.cross_space_after;
  with.children = std::move(children);
  return make_view(With::stack(Default::stack(), std::move(with)));
}

Stack_record shell(const Stack_record &r) {
  Stack_record s;
  s.common = r.common;
  s.orientation = r.orientation;
  s.spaces = r.spaces;
  return s;
}

Stack_record with_children(const Stack_record &r, Children children) {
  With::Stack_args args;
  args.children = std::move(children);
  return With::stack(shell(r), std::move(args));
}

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
  return {make_view(with_children(rec, std::move(children))), std::move(ctx)};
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
  return {make_view(with_children(rec, rec.children.set(n, {std::move(v), old_child.stack_override}))), std::move(ctx)};
}

namespace {

// Children [start, stop) of the stack leave the parent map, and `insert(children, map)` makes
// the stack's new sequence of children, adding the new ones' entries to the map; the field's
// selections follow the text positions replaced.
template <class Insert>
Visited_view replace_range(const Visited_view &stack, std::size_t start, std::size_t stop, const Insert &insert) {
  const Stack_record &rec = stack_val_exn(stack.view);
  if (start > stop || stop > rec.children.size()) {
    throw Error("Stack.replace: range outside the children",
                {{"start", sexp::of_int(static_cast<std::int64_t>(start))},
                 {"stop", sexp::of_int(static_cast<std::int64_t>(stop))},
                 {"length", sexp::of_int(static_cast<std::int64_t>(rec.children.size()))}});
  }
  Context ctx = stack.ctx;
  Parent_map m = ctx.root.parent_map;
  const Index before = rec.children.prefix(start).text_positions;
  const Index removed = rec.children.prefix(stop).text_positions - before;
  // Paragraphs of runs leave without their nodes being made.
  rec.children.for_each_in(
      start, stop, [&](const Stack_child &c) { m = remove_subtree(std::move(m), c.view); },
      [&](const Paragraph_run &run) { m = m.remove_parent_range(run.id(0), static_cast<std::int64_t>(run.size())); });
  Children children = insert(rec, m);
  const Index inserted = children.metrics().text_positions - (rec.children.metrics().text_positions - removed);
  const Index offset = ctx.env.prefix.text_positions + before;
  if (ctx.text_selections) ctx.text_selections = ui::replace(offset, offset + removed, inserted, *ctx.text_selections);
  ctx.root.parent_map = std::move(m);
  With::Stack_args args;
  args.children = std::move(children);
  return {make_view(With::stack(rec, std::move(args))), std::move(ctx)};
}

}  // namespace

Visited_view replace(const Visited_view &stack, std::size_t start, std::size_t stop,
                     std::vector<Stack_child> new_children) {
  return replace_range(stack, start, stop, [&](const Stack_record &rec, Parent_map &m) {
    std::vector<Stack_child> instances;
    instances.reserve(new_children.size());
    for (Stack_child &c : new_children) {
      auto [v, m2] = instantiate_template(std::move(m), rec.common.id, c.view);
      m = std::move(m2);
      instances.push_back({std::move(v), std::move(c.stack_override)});
    }
    return rec.children.splice(start, stop, std::move(instances));
  });
}

Visited_view replace_with_paragraphs(const Visited_view &stack, std::size_t start, std::size_t stop,
                                     const std::shared_ptr<const Paragraph_bytes> &paragraphs) {
  return replace_range(stack, start, stop, [&](const Stack_record &rec, Parent_map &m) {
    const auto n = static_cast<std::int64_t>(paragraphs->size());
    if (n == 0) return rec.children.splice(start, stop, std::vector<Stack_child>{});
    // One block of identifiers, handed out run by run in order.
    const Id first = Id::make_block(n);
    m = m.with_parent_ranges({Parent_range{first, n, rec.common.id}});
    return rec.children.splice_sequence(start, stop, Children(Paragraph_run::of_table(paragraphs, first.value)));
  });
}

}  // namespace penlark::ui::Stack
