// Text in the tree: paragraphs, stacks of paragraphs and text fields; editing a paragraph and
// moving text between paragraphs with the nearest text field's selections following; lookups
// of the paragraph holding a position or a visual line; points to positions and back.
#include <algorithm>
#include <cmath>
#include <limits>

#include "std/error.h"
#include "std/overloaded.h"
#include "ui/paragraph_bytes.h"
#include "ui/selection_index.h"
#include "ui/view.h"
#include "ui/view_for_layout.h"

namespace penlark::ui {

namespace {

// Raises unless [start, stop) is a valid byte range of a string of `length` bytes.
void check_range(const char *what, Index start, Index stop, std::size_t length) {
  // Both ends may equal the length, so with 5 bytes [5, 5) passes as an insertion point at the end
  // and [2, 6) raises. Callers check before casting to size_t, where a negative start would turn
  // into a huge offset.
  if (start < 0 || start > stop || stop > static_cast<Index>(length)) {
    throw Error(std::string(what) + ": range outside the paragraph",
                {{"start", sexp::of_int(start)},
                 {"stop", sexp::of_int(stop)},
                 {"length", sexp::of_int(static_cast<std::int64_t>(length))}});
  }
}

// Puts new text in a paragraph whose id and other common fields stay the same; the context is
// passed in already adjusted by the caller.
Visited_view with_text(const Text_record &rec, Shared_text text, Context ctx) {
  With::Text_args args;
  args.text = std::move(text);
  return {make_view(With::text(rec, std::move(args))), std::move(ctx)};
}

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
  std::int64_t t = target;
  for (;;) {
    if (const Text_record *text = text_val(*v)) {
      if (span) *span = {target - t, m(*v)};
      if (m(*v) >= t) return text->common.id;
      throw Error("got to text but metric was outside the bounds of the text");
    }
    const View *next = nullptr;
    std::int64_t a = 0;
    auto consider = [&](const View &child) {
      if (next) return;
      std::int64_t value = m(child);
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
    t -= a;
    v = next;
  }
}

// The distance from x to the interval [lo, lo + len] (a negative length counts as 0).
double axis_distance(double x, double lo, double len) {
  // With lo 10 and len 20, x = 4 gives 6, x = 30 gives 0 and x = 35 gives 5. With len -3 the
  // interval shrinks to the point 10.
  double hi = lo + (len > 0 ? len : 0);
  if (x < lo) return lo - x;
  if (x > hi) return x - hi;
  return 0;
}

std::optional<Position> paragraph_position(const Visited_view &p, Point q) {
  const Text_record &rec = text_val_exn(p.view);
  const Index P = p.ctx.env.prefix.text_positions;
  const Index S = p.ctx.env.suffix.text_positions;
  const Index n = rec.metrics.text_positions;
  const Point local = q - Visited::origin_from_root(p);
  const Size size = rec.common.size;
  if (local.y < 0 && P == 0) return Position{0, Affinity::Upstream};
  if (local.y >= size.height && S == 0) return Position{P + n - 1, Affinity::Downstream};
  // A paragraph squeezed below zero width (a window narrower than its margins) is treated as
  // empty rather than as an invalid rectangle. The box is where the lines are: a
  // right-to-left paragraph's are aligned to the right of the width.
  const os::Text typeset = value_exn(Visited::layout_data(rec));
  const Point clamped =
      Rect::of_point_and_size({typeset.layout_frame().x, 0}, Size::clamp_to_positive(size)).clamp_point(local);
  const std::optional<os::Line> line = typeset.line(typeset.line_nearest(clamped));
  if (!line) return Position{P, Affinity::Upstream};
  return of_line_point(*line, clamped, P, rec.text);
}

std::optional<Position> position_below(const Visited_view &v, Point q) {
  using Found = std::optional<Position>;
  return std::visit(
      overloaded{
          [&](const Text_record &) { return paragraph_position(v, q); },
          [&](const Stack_record &s) -> Found {
            if (s.children.empty()) return std::nullopt;
            const Point at = Visited::origin_from_root(v);
            const bool vertical = s.orientation == Orientation::Vertical;
            auto distance = [&](const Stack_child &child) {
              const Common &c = common(child.view);
              return vertical ? axis_distance(q.y, at.y + c.origin.y, c.size.height)
                              : axis_distance(q.x, at.x + c.origin.x, c.size.width);
            };
            // The nearest child along the axis, the first of equals. In a vertical
            // stack a guess found by descending the children's y bands bounds the
            // answer, and runs whose band lies farther than that are passed over
            // (with a point to spare, so rounding never passes over an equal child).
            auto band_distance = [&](const Layout_summary &r) {
              return axis_distance(q.y, at.y + r.span_top, r.span_bottom - r.span_top);
            };
            double bound = std::numeric_limits<double>::infinity();
            if (vertical) bound = distance(s.children[*s.children.descend_lowest(band_distance, distance)]);
            View best;
            double best_d = 0;
            s.children.for_each(
                [&](std::size_t, const Stack_child &child) {
                  const double d = distance(child);
                  if (!best || d < best_d) {
                    best = child.view;
                    best_d = d;
                  }
                },
                [&](const Children::Group &g) { return vertical && band_distance(g.layout) > bound + 1; });
            // Only the chosen child needs its context.
            return position_below(value_exn(Visited::descendant(v, id(best))), q);
          },
          [&](const Responsive_record &) { return position_below(Visited::responsive_child(v), q); },
          [&](const Overlay_record &) -> Found { throw Error("TODO: unimplemented"); },
          [&](const Button_record &) { return position_below(Visited::children(v).front(), q); },
          [&](const Scroll_record &) { return position_below(Visited::scroll_child(v), q); },
          [&](const Text_field_record &) -> Found { return std::nullopt; },
          [&](const Empty_record &) -> Found { return std::nullopt; },
      },
      v.view->kind);
}

}  // namespace

// ---- Paragraphs --------------------------------------------------------------------------------

namespace Text {

View create(Shared_text text, std::optional<int> nominal_size) {
  // What With::text gives from the default record with this text and size, made at once (a
  // document makes one per paragraph).
  const Metrics metrics{index::of_paragraph(text), 0};
  // Moves the text away, which is why the metrics are taken first. A size left out gives 12 here,
  // while the record from Default::text holds 10. With no layout data and no source, the paragraph
  // counts as neither typeset nor estimated.
  return make_view(Text_record{Common::default_(), metrics, std::move(text), std::nullopt, nominal_size.value_or(12)});
}

Metrics prefix(const Visited_view &text) { return text.ctx.env.prefix; }

// Replaces bytes [start, stop) of the paragraph. The given view is left as it was, and the
// selections changed with the text are in the returned context, so a caller must carry on with
// both parts of the result. A paragraph holds no break inside, so `inserted` must not bring one.
Visited_view replace(const Visited_view &text, Index start, Index stop, std::string_view inserted) {
  const Text_record &rec = text_val_exn(text.view);
  check_range("Text.replace", start, stop, rec.text.size());
  Context ctx = text.ctx;
  if (ctx.text_selections) {
    // Selections are numbered across the whole field, the arguments within the paragraph. With 20
    // positions before it, replacing [2, 5) by 4 bytes becomes a replacement of [22, 25) by 4.
    const Index offset = ctx.env.prefix.text_positions;
    ctx.text_selections =
        ui::replace(offset + start, offset + stop, static_cast<Index>(inserted.size()), *ctx.text_selections);
  }
  const std::string_view old = rec.text;
  With::Text_args args;
  args.text = Shared_text::joined(
      {old.substr(0, static_cast<std::size_t>(start)), inserted, old.substr(static_cast<std::size_t>(stop))});
  Text_record next = With::text(rec, std::move(args));
  // A typeset paragraph remembers where its text changed since, for the next typesetting.
  if (rec.layout_data && rec.layout_source)
    next.edits = edits_after_replace(rec.edits, rec.layout_source->text, rec.text, next.text,
                                     static_cast<std::size_t>(start), static_cast<std::size_t>(stop));
  return {make_view(std::move(next)), std::move(ctx)};
}

// Cuts bytes out together with the selections that go with them, for a later splice_in. Cutting
// [5, 11) from "hello world" takes " world" and leaves "hello". An empty range is allowed and
// still yields a splice that has to be put in somewhere.
std::pair<Visited_view, Text_splice> splice_out(const Visited_view &text, Index start, Index stop,
                                                bool track_overlaps) {
  const Text_record &rec = text_val_exn(text.view);
  check_range("Text.splice_out", start, stop, rec.text.size());
  Context ctx = text.ctx;
  const Index offset = ctx.env.prefix.text_positions;
  Splice sp = Splice::empty();
  if (ctx.text_selections) {
    auto [t, taken_selections] = ui::splice_out(offset + start, offset + stop, track_overlaps, *ctx.text_selections);
    ctx.text_selections = std::move(t);
    sp = std::move(taken_selections);
  }
  std::string taken = rec.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
  const Id splice_id = Id::make();
  // Marks the splice as waiting in the returned context only. The matching splice_in has to work
  // from a context that carries this mark on, or it raises.
  ctx.inflight_splices.insert(splice_id);
  const std::string_view old = rec.text;
  Shared_text rest =
      Shared_text::joined({old.substr(0, static_cast<std::size_t>(start)), old.substr(static_cast<std::size_t>(stop))});
  Text_splice out{splice_id, std::move(taken), rec.common.id, std::move(sp)};
  return {with_text(rec, std::move(rest), std::move(ctx)), std::move(out)};
}

// Puts a cut piece in at byte `at`, which may equal the length to append. Erasing the id makes
// each splice usable once.
Visited_view splice_in(const Visited_view &text, const Text_splice &splice, Index at) {
  const Text_record &rec = text_val_exn(text.view);
  check_range("Text.splice_in", at, at, rec.text.size());
  Context ctx = text.ctx;
  // Checked before the selections move: a splice put in twice would otherwise be reported as
  // the duplicate selections it carries.
  if (ctx.inflight_splices.erase(splice.id) == 0)
    throw Error("Splice not in flight", {{"source.id", to_sexp(splice.id)}});
  // The prefix and the selections in the context must describe the same state of the text. With 20
  // positions before the paragraph, at = 3 means position 23 of the field.
  if (ctx.text_selections)
    ctx.text_selections = ui::splice_in(splice.splice, ctx.env.prefix.text_positions + at, *ctx.text_selections);
  const std::string_view old = rec.text;
  return with_text(rec,
                   Shared_text::joined({old.substr(0, static_cast<std::size_t>(at)), splice.text,
                                        old.substr(static_cast<std::size_t>(at))}),
                   std::move(ctx));
}

}  // namespace Text

// ---- Stacks ------------------------------------------------------------------------------------

namespace Stack {

View create(std::vector<Stack_child> children, Create_args args) { return of_children(std::move(children), args); }

// Makes a template: no parent map is touched here. The children get their entries when the stack
// is instantiated into a live tree.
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

}  // namespace Stack

// ---- Text fields -------------------------------------------------------------------------------

namespace Text_field {

View create(const std::vector<Selection> &selections, std::shared_ptr<const Edit_handler> edit_handler,
            const View &child) {
  Selection_map map;
  // Identifiers in increasing order: each goes at the end.
  for (const Selection &s : selections) map.emplace_hint(map.end(), Selection::Id::create(), s);
  With::Text_field_args args;
  args.child = child;
  args.selections = std::move(map);
  args.edit_handler = std::move(edit_handler);
  return make_view(With::text_field(Default::text_field(), std::move(args)));
}

Visited_view update(const Visited_view &field, std::optional<Selection_map> selections,
                    std::optional<std::shared_ptr<const Edit_handler>> edit_handler, const Visit_fn *f) {
  // The visit runs first and the record is read from its result, so changes made below are kept.
  // Selections passed to this call then override those the visit left; when absent, the visit's
  // stay.
  Visited_view v = f ? update_child(field, *f) : field;
  const Text_field_record &rec = text_field_val_exn(v.view);
  With::Text_field_args args;
  args.selections = std::move(selections);
  args.edit_handler = std::move(edit_handler);
  return {make_view(With::text_field(rec, std::move(args))), std::move(v.ctx)};
}

const Selection_map &selections(const Text_field_record &field) { return field.selections; }

// Changes only the root state in the context; the view is the same node, so the focus is lost if
// the caller keeps just the view.
Visited_view focus(const Visited_view &field) {
  Visited_view out = field;
  out.ctx.root.focus = text_field_val_exn(field.view).common.id;
  return out;
}

// Asks the child, because the field's own metrics are zero.
std::int64_t text_positions(const Text_field_record &field) { return text_positions_of(field.child); }
std::int64_t softwrap_lines(const Text_field_record &field) { return softwrap_lines_of(field.child); }

Id lookup_by_text_position(const Text_field_record &field, Index index) {
  return lookup(field.child, index, &Metrics::text_positions);
}

// Lines are counted from layout data or estimates, so a paragraph with neither takes up no line.
Id lookup_by_softwrap_line(const Text_field_record &field, std::int64_t line) {
  return lookup(field.child, line, &Metrics::softwrap_lines);
}

std::vector<Id> lookup_all_by_text_position(const Text_field_record &field, std::vector<Index> positions) {
  if (!std::is_sorted(positions.begin(), positions.end())) std::sort(positions.begin(), positions.end());
  std::vector<Id> out;
  std::pair<std::int64_t, std::int64_t> span{0, 0};
  for (const Index p : positions) {
    if (!out.empty() && p < span.first + span.second) continue;  // in the paragraph found last
    out.push_back(lookup(field.child, p, &Metrics::text_positions, &span));
  }
  return out;
}

}  // namespace Text_field

// ---- Queries on visited views ------------------------------------------------------------------

namespace Visited {

// Starts at the field's child because position_below answers nullopt for a text field itself. The
// point is in root coordinates.
std::optional<Position> position(const Visited_view &field, Point point) {
  return position_below(text_field_child(field), point);
}

namespace {

Inset inset_of(const Visited_view &field, const Position &p, bool typeset_estimates) {
  const Text_field_record &rec = text_field_val_exn(field.view);
  const Id target = Text_field::lookup_by_text_position(rec, p.index);
  const Visited_view paragraph = value_exn(Visited::descendant(field, target));
  const Text_record *text = text_val(paragraph.view);
  if (!text) raise_value_exn_none();
  if (!typeset_estimates && estimated(*text)) return inset::unknown();
  const Index k = p.index - paragraph.ctx.env.prefix.text_positions;
  const os::Line line =
      value_exn(value_exn(Visited::layout_data(*text)).line(static_cast<std::size_t>(text_line_index(paragraph, p))));
  const double x = origin_from_root(paragraph).x - origin_from_root(field).x + line.point(k).x;
  return inset::From_left{x};
}

}  // namespace

Inset inset(const Visited_view &field, const Position &p) { return inset_of(field, p, true); }

Inset inset_if_typeset(const Visited_view &field, const Position &p) { return inset_of(field, p, false); }

// Finds the visual line of a position, counted from the paragraph's first line. Affinity matters
// at a soft wrap, where one index is both the end of a line and the start of the next.
std::int64_t text_line_index(const Visited_view &text, const Position &p) {
  const Text_record &rec = text_val_exn(text.view);
  const os::Text typeset = value_exn(Visited::layout_data(rec));
  // The field's index made local: 27 with 20 positions before the paragraph is 7.
  const Index k = p.index - text.ctx.env.prefix.text_positions;
  const std::optional<std::size_t> found = typeset.line_index_of(k, p.affinity != Affinity::Upstream);
  if (!found) {
    // One underscore per line, so the error shows how many lines there were without their text.
    std::vector<Sexp> underscores(typeset.line_count(), sexp::atom("_"));
    throw Error(
        "get_line_index called with invalid position",
        {{"index", sexp::of_int(k)}, {"affinity", to_sexp(p.affinity)}, {"lines", sexp::list(std::move(underscores))}});
  }
  return static_cast<std::int64_t>(*found);
}

// From this many selections on, a paragraph finds its own through an index.
constexpr std::size_t indexed_from = 64;

std::vector<Intersection> selection_intersections(const Visited_view &text) {
  const Text_record &rec = text_val_exn(text.view);
  const Context &ctx = text.ctx;
  const Index start = ctx.env.prefix.text_positions;
  const Index length = rec.metrics.text_positions;
  std::vector<Intersection> out;
  auto add = [&](const Selection &s) {
    if (auto i = Intersection::slice(to_intersection(s), start, length)) out.push_back(*i);
  };
  if (const auto *drag = std::get_if<mouse_action::Text_selection>(&ctx.root.mouse_action)) {
    if (ctx.nearest_text_field == drag->text_field) add(drag->selection);
  }
  if (!ctx.text_selections) return out;
  const Shared_selection_map &selections = ctx.text_selections->selections;
  // Many selections are looked up by place rather than each tried.
  if (selections.size() >= indexed_from) {
    for (const Selection *s : Selection_index::of(selections).touching(start, length)) add(*s);
  } else {
    for (const auto &[sid, s] : selections) add(s);
  }
  return out;
}

std::optional<Intersection> drop_intersection(const Visited_view &text) {
  const Context &ctx = text.ctx;
  std::optional<Position> at;
  if (const auto *drag = std::get_if<mouse_action::Text_drag>(&ctx.root.mouse_action))
    if (ctx.nearest_text_field == drag->text_field) at = drag->drop;
  if (const auto *hover = std::get_if<mouse_action::Drop_hover>(&ctx.root.mouse_action))
    if (ctx.nearest_text_field == hover->text_field) at = hover->at;
  if (!at) return std::nullopt;
  return Intersection::slice(to_intersection(Selection{*at, *at, {}}), ctx.env.prefix.text_positions,
                             text_val_exn(text.view).metrics.text_positions);
}

}  // namespace Visited

// ---- Layout support ----------------------------------------------------------------------------

namespace For_layout {

Visited_view update_inset_if_needed(const Visited_view &field) {
  const Text_field_record &rec = text_field_val_exn(field.view);
  if (!rec.needs_inset_update) return field;
  Selection_map updated;
  for (const auto &[sid, s] : rec.selections) {
    Selection n = s;
    // A caret in a paragraph holding an estimate would have it typeset for the question alone.
    n.inset = Visited::inset_if_typeset(field, s.extent);
    updated.emplace_hint(updated.end(), sid, std::move(n));
  }
  With::Text_field_args args;
  args.selections = std::move(updated);
  args.needs_inset_update = false;
  return {make_view(With::text_field(rec, std::move(args))), field.ctx};
}

}  // namespace For_layout

}  // namespace penlark::ui
