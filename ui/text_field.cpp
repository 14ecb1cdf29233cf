/*
 * Keeps a field's selections in step with edits below it and finds paragraphs by position or
 * visual line. While the child is visited, the field's selections are lent to the context, where
 * paragraph edits move them, and are then taken back into a new field record. Lookups walk down
 * from the field's child, subtracting what lies before the chosen view at each level, until a
 * paragraph is reached.
 */
#include "ui/text_field.h"

#include <algorithm>

#include "std/error.h"

namespace penlark::ui::Text_field {

namespace {

std::int64_t text_positions_of(const View &v) { return metrics(v).text_positions; }
std::int64_t softwrap_lines_of(const View &v) { return metrics(v).softwrap_lines; }

// Walks from `start` down to the paragraph that holds target t of the metric `field` and gives
// its identifier; a stack finds its child from its children's summaries. With `span`, where the
// paragraph's own count starts and how far it goes.
Id lookup(const View &start, std::int64_t target, std::int64_t Metrics::*field,
          std::pair<std::int64_t, std::int64_t> *span = nullptr) {
  auto m = [field](const View &v) { return metrics(v).*field; };
  const View *v = &start;
  View made;  // a paragraph of a run, made for the walk
  // Always relative to the start of *v, so target - t is the amount of the metric passed over so
  // far.
  std::int64_t t = target;
  for (;;) {
    if (const Text_record *text = text_val(*v)) {
      if (span) *span = {target - t, m(*v)};
      // When the field's child is itself the paragraph, no parent has bounded t: a target equal to
      // the paragraph's count is still accepted here, and a larger one raises.
      if (m(*v) >= t) return text->common.id;
      throw Error("got to text but metric was outside the bounds of the text");
    }
    const View *next = nullptr;
    std::int64_t a = 0;
    auto consider = [&](const View &child) {
      if (next) return;
      std::int64_t value = m(child);
      // A target on the boundary belongs to the later child. With an overlay whose main view
      // counts 10 and observer 5, target 10 goes to the observer with a = 10, and 15 finds
      // neither.
      if (a + value <= t)
        a += value;
      else
        next = &child;
    };
    if (const Stack_record *s = stack_val(*v)) {
      if (const auto found = s->children.find(field, t)) {
        if (const Stack_child *node = s->children.node_at(found->index)) {
          next = &node->view;
        } else {
          // The paragraph has no node to point at, so the view is held in a variable that outlives
          // this pass of the loop; v points to it in the next one.
          made = s->children[found->index].view;
          next = &made;
        }
        a = found->before.*field;
      }
    } else if (const Overlay_record *o = overlay_val(*v)) {
      consider(o->main);
      consider(o->observer);
    } else if (const Text_field_record *f = text_field_val(*v)) {
      consider(f->child);
    } else if (const Responsive_record *r = responsive_val(*v)) {
      consider(r->child);
    } else if (const Button_record *b = button_val(*v)) {
      consider(b->child);
    } else if (const Scroll_record *sc = scroll_val(*v)) {
      consider(sc->child);
    }
    if (!next) throw Error("attempted lookup but failed to find target");
    // In the overlay above, target 12 continues in the observer as 2; if that is a paragraph, its
    // span is {10, 5}.
    t -= a;
    v = next;
  }
}

}  // namespace

View create(const std::vector<Selection> &selections, std::shared_ptr<const Edit_handler> edit_handler,
            const View &child) {
  // Keyed by fresh identifiers, equal selections stay separate entries, and the first in the list
  // gets the smallest identifier, which makes it the main one.
  Selection_map map;
  // Identifiers in increasing order: each goes at the end.
  for (const Selection &s : selections) map.emplace_hint(map.end(), Selection::Id::create(), s);
  With::Text_field_args args;
  args.child = child;
  args.selections = std::move(map);
  args.edit_handler = std::move(edit_handler);
  return make_view(With::text_field(Default::text_field(), std::move(args)));
}

Visited_view update_child(const Visited_view &field, const Visit_fn &f) {
  const Text_field_record &rec = text_field_val_exn(field.view);
  Context ctx = field.ctx;
  // The enclosing selections are set aside so that edits below move this field's own. This has to
  // come before the visit, since Text::replace and the splices act on whatever selections the
  // context holds.
  std::optional<Text_selections> outer =
      std::exchange(ctx.text_selections, Text_selections{rec.selections, rec.needs_inset_update});
  ctx.nearest_text_field = rec.common.id;
  View child = visit_in(ctx, child_env(field, Metrics::zero(), Metrics::zero()), f, rec.child);
  // Takes back the selections as the visit left them and restores the enclosing ones in one step;
  // a visit that leaves the context without selections raises.
  Text_selections inner = value_exn(std::exchange(ctx.text_selections, std::move(outer)));
  With::Text_field_args args;
  args.child = std::move(child);
  args.selections = std::move(inner.selections);
  args.needs_inset_update = inner.needs_inset_update;
  Text_field_record out = With::text_field(rec, std::move(args));
  return {make_view(std::move(out)), std::move(ctx)};
}

Visited_view update(const Visited_view &field, std::optional<Selection_map> selections,
                    std::optional<std::shared_ptr<const Edit_handler>> edit_handler, const Visit_fn *f) {
  // The child goes first, so selections given by the caller replace those the visit moved. The
  // record below is read from the visited view, as the one in `field` would still have the old
  // child.
  Visited_view v = f ? update_child(field, *f) : field;
  const Text_field_record &rec = text_field_val_exn(v.view);
  With::Text_field_args args;
  args.selections = std::move(selections);
  args.edit_handler = std::move(edit_handler);
  return {make_view(With::text_field(rec, std::move(args))), std::move(v.ctx)};
}

const Selection_map &selections(const Text_field_record &field) { return field.selections; }

Visited_view focus(const Visited_view &field) {
  Visited_view out = field;
  out.ctx.root.focus = text_field_val_exn(field.view).common.id;
  return out;
}

std::int64_t text_positions(const Text_field_record &field) { return text_positions_of(field.child); }
std::int64_t softwrap_lines(const Text_field_record &field) { return softwrap_lines_of(field.child); }

Id lookup_by_text_position(const Text_field_record &field, Index index) {
  return lookup(field.child, index, &Metrics::text_positions);
}

Id lookup_by_softwrap_line(const Text_field_record &field, std::int64_t line) {
  return lookup(field.child, line, &Metrics::softwrap_lines);
}

std::vector<Id> lookup_all_by_text_position(const Text_field_record &field, std::vector<Index> positions) {
  // The loop compares a position only with the paragraph found last, so it needs increasing order;
  // input already sorted costs one linear check.
  if (!std::is_sorted(positions.begin(), positions.end())) std::sort(positions.begin(), positions.end());
  std::vector<Id> out;
  std::pair<std::int64_t, std::int64_t> span{0, 0};
  for (const Index p : positions) {
    // After a paragraph with span {10, 5}, positions 12 and 14 are skipped and 15 starts a new
    // descent. Duplicate positions are dropped the same way.
    if (!out.empty() && p < span.first + span.second) continue;  // in the paragraph found last
    out.push_back(lookup(field.child, p, &Metrics::text_positions, &span));
  }
  return out;
}

}  // namespace penlark::ui::Text_field
