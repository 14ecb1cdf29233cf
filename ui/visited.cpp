/*
 * Answers questions about views that carry their context: where they are, what lies under a point,
 * and which text position or caret place matches it. Contexts are made on the way down, by
 * visited_child and stack_child, so a view has to be reached from an ancestor for its root
 * coordinates and text prefix to be right. path_views follows the root's parent map to a known id,
 * and descendant takes its last view; hit_test and position_below choose their way by geometry
 * instead. Paragraph queries turn field indices into the paragraph's own by subtracting the
 * prefix, and typeset an estimated paragraph when they need its lines.
 */
#include "ui/visited.h"

#include <limits>

#include "std/error.h"
#include "std/overloaded.h"
#include "ui/selection_index.h"
#include "ui/view.h"

namespace penlark::ui::Visited {

namespace {

// The distance from x to the interval [lo, lo + len] (a negative length counts as 0).
double axis_distance(double x, double lo, double len) {
  // With lo 10 and len 5, x = 8 is 2 away, x = 12 is 0 away and x = 18 is 3 away.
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
  const Point local = q - origin_from_root(p);
  const Size size = rec.common.size;
  // Nothing precedes a paragraph with P == 0, so a point above it means the start of the text,
  // whatever its x.
  if (local.y < 0 && P == 0) return Position{0, Affinity::Upstream};
  // The paragraph's positions run from P to P + n - 1: with P = 10 and n = 5, a point below the
  // last paragraph gives 14.
  if (local.y >= size.height && S == 0) return Position{P + n - 1, Affinity::Downstream};
  // A paragraph squeezed below zero width (a window narrower than its margins) is treated as
  // empty rather than as an invalid rectangle. The box is where the lines are: a
  // right-to-left paragraph's are aligned to the right of the width.
  const os::Text typeset = value_exn(typeset_layout_data(rec));
  const Point clamped =
      Rect::of_point_and_size({typeset.layout_frame().x, 0}, Size::clamp_to_positive(size)).clamp_point(local);
  const std::optional<os::Line> line = typeset.line(typeset.line_nearest(clamped));
  if (!line) return Position{P, Affinity::Upstream};
  return of_line_point(*line, clamped, P, rec.text);
}

// Goes down one child at a time until it meets a paragraph, which answers in field indices. An
// empty stack, an empty view or a nested text field gives none.
std::optional<Position> position_below(const Visited_view &v, Point q) {
  using Found = std::optional<Position>;
  return std::visit(
      overloaded{
          [&](const Text_record &) { return paragraph_position(v, q); },
          [&](const Stack_record &s) -> Found {
            if (s.children.empty()) return std::nullopt;
            const Point at = origin_from_root(v);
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
              // Spans are measured from the stack's top, as the children's origins are, so `at` is
              // added to both before they are compared with q.
              return axis_distance(q.y, at.y + r.span_top, r.span_bottom - r.span_top);
            };
            double bound = std::numeric_limits<double>::infinity();
            // The guess is the distance of an actual child, so the nearest child can't be farther
            // than this. The result is dereferenced, which is why empty stacks return first. In a
            // horizontal stack the bound stays infinite and no run is passed over.
            if (vertical) bound = distance(s.children[*s.children.descend_lowest(band_distance, distance)]);
            View best;
            double best_d = 0;
            s.children.for_each(
                [&](std::size_t, const Stack_child &child) {
                  const double d = distance(child);
                  // The strict comparison keeps the earlier child on a tie: for bands 0 to 20 and
                  // 20 to 40, y = 20 is at distance 0 from both and the first wins.
                  if (!best || d < best_d) {
                    best = child.view;
                    best_d = d;
                  }
                },
                [&](const Children::Group &g) { return vertical && band_distance(g.layout) > bound + 1; });
            // Only the chosen child needs its context.
            return position_below(value_exn(Visited::descendant(v, id(best))), q);
          },
          [&](const Responsive_record &) { return position_below(responsive_child(v), q); },
          [&](const Overlay_record &) -> Found { throw Error("TODO: unimplemented"); },
          [&](const Button_record &) { return position_below(children(v).front(), q); },
          [&](const Scroll_record &) { return position_below(scroll_child(v), q); },
          [&](const Text_field_record &) -> Found { return std::nullopt; },
          [&](const Empty_record &) -> Found { return std::nullopt; },
      },
      v.view->kind);
}

Inset inset_of(const Visited_view &field, const Position &p, bool typeset_estimates) {
  const Text_field_record &rec = text_field_val_exn(field.view);
  const Id target = Text_field::lookup_by_text_position(rec, p.index);
  // Reached from the field, so that the paragraph's prefix and origin are those it has inside this
  // field.
  const Visited_view paragraph = value_exn(Visited::descendant(field, target));
  const Text_record *text = text_val(paragraph.view);
  if (!text) raise_value_exn_none();
  // Has to come before the layout is asked for, since typeset_layout_data would typeset the
  // estimate.
  if (!typeset_estimates && estimated(*text)) return inset::unknown();
  const Index k = p.index - paragraph.ctx.env.prefix.text_positions;
  const os::Line line =
      value_exn(value_exn(typeset_layout_data(*text)).line(static_cast<std::size_t>(text_line_index(paragraph, p))));
  // Both origins are from the root, so their difference is the paragraph's offset in the field:
  // 130 - 100, with the caret 12 into the line, gives 42.
  const double x = origin_from_root(paragraph).x - origin_from_root(field).x + line.point(k).x;
  return inset::From_left{x};
}

// From this many selections on, a paragraph finds its own through an index.
constexpr std::size_t indexed_from = 64;

}  // namespace

Visited_view of_root(const Root &root) { return {root.view, Context::of_root(root.ctx)}; }
Size size(const Visited_view &v) { return common(v.view).size; }
Point origin(const Visited_view &v) { return common(v.view).origin; }
// A view's own origin is relative to its parent; the ancestors' share was summed up in the env by
// child_env.
Point origin_from_root(const Visited_view &v) { return common(v.view).origin + v.ctx.env.parent_origin_from_root; }

std::vector<Visited_view> children(const Visited_view &v) {
  if (stack_val(v.view)) return stack_children(v);
  std::vector<Visited_view> out;
  const std::size_t n = child_count(v.view);
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) out.push_back(visited_child(v, k));
  return out;
}

// Keeps a running prefix in place of asking the children for prefix(k) each time.
std::vector<Visited_view> stack_children(const Visited_view &stack) {
  const Stack_record &rec = stack_val_exn(stack.view);
  std::vector<Visited_view> out;
  out.reserve(rec.children.size());
  Metrics prefix;
  for (const Stack_child &c : rec.children) {
    out.push_back(stack_child(stack, rec, c.view, prefix));
    // Added after the child is handed out, so a prefix leaves out the child itself: text position
    // counts of 3, 4 and 5 give prefixes of 0, 3 and 7.
    prefix = prefix + metrics(c.view);
  }
  return out;
}

Visited_view overlay_main(const Visited_view &overlay) {
  // Called for its check alone: visited_child would accept another kind that has a child 0. The
  // accessors below do the same.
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
  // The map comes from the context's root, so v's context must belong to the tree that v is in.
  auto path = v.ctx.root.parent_map.path(id(v.view), target);
  if (!path) return std::nullopt;
  std::vector<Visited_view> out;
  out.reserve(path->size() + 1);
  out.push_back(v);
  for (Id step : *path) {
    auto k = child_index(out.back().view, step);
    if (!k) raise_missing_child();
    // Each view is built from the one before it, which is how origins, prefixes and the enclosing
    // field's selections add up along the path.
    out.push_back(visited_child(out.back(), *k));
  }
  return out;
}

std::optional<Visited_view> descendant(const Visited_view &v, Id target) {
  auto path = path_views(v, target);
  if (!path) return std::nullopt;
  // The path holds at least v itself, so back() is there to take.
  return std::move(path->back());
}

std::optional<os::Text> typeset_layout_data(const Text_record &text) {
  // A paragraph that is not an estimate and has no layout gives none, and callers that go through
  // value_exn then raise.
  if (text.layout_data || !estimated(text)) return text.layout_data;
  // A paragraph far from the window holds an estimate: it is typeset for the question asked.
  return os::Text::create(text.layout_source->style, text.layout_source->max_size, 0, text.text);
}
Metrics prefix(const Visited_view &v) { return v.ctx.env.prefix; }

// A view that contains the point answers with itself when none of its children does. One that
// doesn't contain it gives none without looking further, so a child reaching outside its parent's
// box can't be hit there.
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
          // The prefix must grow for each child passed, hit or not, because the next stack_child
          // takes it as the metrics of all the children before it.
          prefix = prefix + metrics(child.view);
        },
        [&](const Children::Group &g) {
          const double y = point.y - at.y;
          // False opens the run and true passes over it. Once something is found, the runs still
          // to come are passed over too.
          if (!found && g.layout.span_top <= y && y < g.layout.span_bottom) return false;
          // A run passed over still counts: without its metrics, a child found later would get too
          // small a prefix and report text positions too near the start.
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
      // Children are asked in order and the first hit wins, so an overlay's main comes before its
      // observer where both contain the point.
      if (auto hit = hit_test(visited_child(v, k), point)) return hit;
    }
  }
  return v;
}

std::optional<Position> position(const Visited_view &field, Point point) {
  // Starts at the field's child because position_below gives none for a text field.
  return position_below(text_field_child(field), point);
}

Inset inset(const Visited_view &field, const Position &p) { return inset_of(field, p, true); }

Inset inset_if_typeset(const Visited_view &field, const Position &p) { return inset_of(field, p, false); }

std::int64_t text_line_index(const Visited_view &text, const Position &p) {
  const Text_record &rec = text_val_exn(text.view);
  const os::Text typeset = value_exn(typeset_layout_data(rec));
  const Index k = p.index - text.ctx.env.prefix.text_positions;
  // At a line wrap one index can belong to the end of a line or the start of the next; the
  // affinity tells which is meant.
  const std::optional<std::size_t> found = typeset.line_index_of(k, p.affinity != Affinity::Upstream);
  if (!found) {
    // One underscore for each line, so the error shows how many lines there were: three lines give
    // three underscores.
    std::vector<Sexp> underscores(typeset.line_count(), sexp::atom("_"));
    throw Error(
        "get_line_index called with invalid position",
        {{"index", sexp::of_int(k)}, {"affinity", to_sexp(p.affinity)}, {"lines", sexp::list(std::move(underscores))}});
  }
  return static_cast<std::int64_t>(*found);
}

std::vector<Intersection> selection_intersections(const Visited_view &text) {
  const Text_record &rec = text_val_exn(text.view);
  const Context &ctx = text.ctx;
  const Index start = ctx.env.prefix.text_positions;
  const Index length = rec.metrics.text_positions;
  std::vector<Intersection> out;
  auto add = [&](const Selection &s) {
    // Slicing cuts the selection down to this paragraph, and one that misses it adds nothing.
    if (auto i = Intersection::slice(to_intersection(s), start, length)) out.push_back(*i);
  };
  if (const auto *drag = std::get_if<mouse_action::Text_selection>(&ctx.root.mouse_action)) {
    // A selection being dragged is read from the root's mouse action, apart from the field's own
    // map, and counts only for paragraphs of the field it was started in.
    if (ctx.nearest_text_field == drag->text_field) add(drag->selection);
  }
  // These are set by visited_child on the way through a text field; without them only the drag can
  // have added something.
  if (!ctx.text_selections) return out;
  const Shared_selection_map &selections = ctx.text_selections->selections;
  // Many selections are looked up by place rather than each tried.
  if (selections.size() >= indexed_from) {
    // 64 selections take this way and 63 are tried one by one. Both go through `add`, so the
    // slicing is the same.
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
  // The mouse action holds one alternative at a time, so this can't overwrite a place set by the
  // drag above.
  if (const auto *hover = std::get_if<mouse_action::Drop_hover>(&ctx.root.mouse_action))
    if (ctx.nearest_text_field == hover->text_field) at = hover->at;
  if (!at) return std::nullopt;
  // Both ends are the same position, which makes a caret; slicing gives none when it lies in
  // another paragraph.
  return Intersection::slice(to_intersection(Selection{*at, *at, {}}), ctx.env.prefix.text_positions,
                             text_val_exn(text.view).metrics.text_positions);
}

}  // namespace penlark::ui::Visited
