// Creating view trees from templates, walking to a descendant, and the child visitors of the
// kinds that hold one or two children.
#include "ui/view.h"

#include "std/error.h"
#include "std/overloaded.h"

namespace penlark::ui {

namespace {

// Visits only child k (the others are left as they are, which is what a visit with the
// identity would give) and rebuilds v.
Visited_view update_child_at(const Visited_view &v, std::size_t k, const Visit_fn &f) {
  // k counts only for Stack, which may hold many children, and Overlay, where 0 is main and any
  // other value the observer. The single-child kinds ignore it. Text and Empty hold no child to
  // step into, so a path that leads through one raises.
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

// Takes one step of path per level: path[i] is a child of v, and the visit of that child continues
// with i + 1. With path {a, b}, the call for v visits a, the call for a visits b, and the call for
// b has i == 2 and applies f. The nodes are rebuilt on the way back up, b's new form inside a's
// and a's inside v's.
Visited_view descend(const Visited_view &v, const std::vector<Id> &path, std::size_t i, const Visit_fn &f) {
  if (i == path.size()) return f(v);
  auto k = child_index(v.view, path[i]);
  // The path comes from the parent map and the index from the tree itself, so a step without a
  // matching child means the two disagree. Raising here keeps f from being applied to the wrong
  // node.
  if (!k) raise_missing_child();
  // next holds path, i and f by reference, so it may be called only while this call is running.
  Visit_fn next = [&](Visited_view c) { return descend(c, path, i + 1, f); };
  return update_child_at(v, *k, next);
}

}  // namespace

// ---- Creation --------------------------------------------------------------------------------

namespace {

// Children first, ..., first + count - 1 under `parent`, joined to the last entry when they
// follow it under the same parent (a document's paragraphs become one entry).
void add_children(std::vector<Parent_range> &entries, Id first, std::int64_t count, Id parent) {
  // Only the last entry is looked at, so joining depends on the order of calls. After {10, 3, P},
  // adding 13 with count 2 under P gives {10, 5, P}; adding 14, or 13 under another parent, starts
  // a new entry.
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
  // The identifier is made before the children are instantiated, because they need it as their
  // parent. This also puts a view's own entry ahead of those of its descendants.
  const Id id = Id::make();
  if (parent) add_children(entries, id, 1, *parent);
  // All common fields but the identifier come from the template, its size, constraint and origin
  // included.
  Common c = common(t);
  c.id = id;
  auto inst = [&](const View &child) { return instantiate_into(entries, id, child); };
  // Each branch gives the builder only the new common record and the new children. What the args
  // leave out, such as callbacks, selections and an offset, stays as in the template's record.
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
          // Single nodes are instantiated one by one, with their stack override kept. A run takes
          // the second function, which makes no node for its paragraphs.
          a.children = rec.children.map_items(
              [&](const Stack_child &ch) {
                return Stack_child{inst(ch.view), ch.stack_override};
              },
              [&](const Paragraph_run &run) {
                const auto n = static_cast<std::int64_t>(run.size());
                // One block keeps the run's identifiers consecutive, which is what lets a single
                // range describe them: 1000 paragraphs from 50 on are the entry {50, 1000, id}, or
                // lengthen the entry before it.
                const Id first = Id::make_block(n);
                add_children(entries, first, n, id);
                return run.with_ids(first.value);
              });
          // The builder takes the children from a.children, so the shell supplies only the stack's
          // other fields. The metrics are then read from the new children.
          return make_view(With::stack(Stack::shell(rec), std::move(a)));
        } else if constexpr (std::is_same_v<R, Responsive_record>) {
          With::Responsive_args a;
          a.common = c;
          a.child = inst(rec.child);
          return make_view(With::responsive(rec, std::move(a)));
        } else if constexpr (std::is_same_v<R, Overlay_record>) {
          With::Overlay_args a;
          a.common = c;
          // main is instantiated in a statement before observer, so its identifiers are made first
          // and the entries keep that order.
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

// The entries are gathered for the whole tree and put into the map in one call at the end. The
// returned view and map belong together: the map passed in does not know the new identifiers.
std::pair<View, Parent_map> instantiate_template(Parent_map m, std::optional<Id> parent, View t) {
  std::vector<Parent_range> entries;
  View out = instantiate_into(entries, parent, t);
  return {std::move(out), m.with_parent_ranges(entries)};
}

Parent_map remove_subtree(Parent_map m, const View &v) {
  m = m.remove_parent(id(v));
  // Stacks are walked through for_each_in so that a run's entries go as one range, without making
  // its paragraphs into views. Other kinds use the indexed loop below.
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
  // The path runs from the view upwards, so its front is the direct parent. An empty path means
  // that v is the root, and the new view becomes one too.
  const auto &path = v.ctx.env.reverse_path;
  std::optional<Id> parent = path.empty() ? std::nullopt : std::optional<Id>(path.front());
  // The old subtree's entries are dropped before the new ones are added, so the map does not keep
  // identifiers that have left the tree. The new view has its own identifier; the old one no
  // longer finds it.
  auto [view, m] = instantiate_template(remove_subtree(v.ctx.root.parent_map, v.view), parent, template_);
  Visited_view out{std::move(view), v.ctx};
  out.ctx.root.parent_map = std::move(m);
  return out;
}

// ---- Generic walks ---------------------------------------------------------------------------

Visited_view map_children(const Visited_view &v, const Visit_fn &f) {
  // For an Overlay the result of visiting main, context included, is the input for visiting the
  // observer. Visiting both from v and merging afterwards would lose one of the two contexts. Text
  // and Empty come back as they are, without a call of f.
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

// The result is v rebuilt around what f returned, not the target alone. Without a path f is not
// called.
std::optional<Visited_view> update_descendant(const Visited_view &v, Id target, const Visit_fn &f) {
  auto path = v.ctx.root.parent_map.path(id(v.view), target);
  if (!path) return std::nullopt;
  return descend(v, *path, 0, f);
}

std::optional<View> descendant(const Visited_view &v, Id target) {
  auto path = v.ctx.root.parent_map.path(id(v.view), target);
  if (!path) return std::nullopt;
  // cur points either into the tree that v keeps alive or at made. made is declared outside the
  // loop so that a paragraph stored there is still alive when the loop ends.
  const View *cur = &v.view;
  View made;  // a paragraph of a run, made for the call
  for (Id step : *path) {
    auto k = child_index(*cur, step);
    if (!k) raise_missing_child();
    const Stack_record *s = stack_val(*cur);
    // A stack's child may lie in a run and have no stored node, so node_at is asked first and may
    // give null. The other kinds store their children as views, which can be pointed at directly.
    if (!s) {
      cur = &held_child(*cur, *k);
    } else if (const Stack_child *node = s->children.node_at(*k)) {
      cur = &node->view;
    } else {
      made = s->children[*k].view;
      cur = &made;
    }
  }
  // Returns a copy of the shared pointer, so the view outlives made.
  return *cur;
}

Id parent(const Visited_view &v, Id child) {
  const Parent_map &m = v.ctx.root.parent_map;
  // The check is made against v, so a child elsewhere in the same tree raises too, although the
  // map has a parent for it.
  if (!m.contains(id(v.view), child)) throw Error("parent called but child was not a descendant of parent");
  return value_exn(m.parent(child));
}

Id id(const View &v) { return common(v).id; }

// ---- Child visitors --------------------------------------------------------------------------
namespace Overlay {

// The context is copied because overlay is const; the visit works with the copy, and the result
// carries it on. Only main is given to the builder, so observer, tag and callback stay, and the
// metrics are read again from the new main.
Visited_view update_main(const Visited_view &overlay, const Visit_fn &f) {
  const Overlay_record &rec = overlay_val_exn(overlay.view);
  Context ctx = overlay.ctx;
  With::Overlay_args args;
  args.main = visit_in(ctx, inherited_env(overlay), f, rec.main);
  return {make_view(With::overlay(rec, std::move(args))), std::move(ctx)};
}

// Works as update_main does, but leaves the metrics as they were, since an overlay's metrics come
// from main alone.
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

// callback has two levels of absence: nullopt keeps the present one, while a null pointer inside
// the optional removes it. The walks above pass nullopt and a visitor; with f null the child and
// the context stay unchanged.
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

// A nullopt offset keeps the present one, as when a walk only passes through to the child. A given
// offset is stored as it is.
Visited_view update(std::optional<double> offset, const Visit_fn *f, const Visited_view &scroll) {
  const Scroll_record &rec = scroll_val_exn(scroll.view);
  Context ctx = scroll.ctx;
  With::Scroll_args args;
  if (f) args.child = visit_in(ctx, inherited_env(scroll), *f, rec.child);
  args.offset = offset;
  return {make_view(With::scroll(rec, std::move(args))), std::move(ctx)};
}

}  // namespace Scroll

}  // namespace penlark::ui
