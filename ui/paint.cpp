// The paint pass. Only paragraphs draw: under their text the highlights of the selections that
// touch their lines, over it the carets. Everything else only places paragraphs.
#include "ui/paint.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "os/window.h"
#include "std/error.h"
#include "ui/layout.h"

namespace penlark::ui::Paint {

namespace {

struct Caret {
  Point top;  // top centre
  double height = 0;
};

// Highlight boxes and carets of one line of a paragraph drawn at `origin`.
void collect_line(const os::Line &line, std::int64_t start, std::int64_t end, bool first, bool last, Point origin,
                  const std::vector<Intersection> &intersections, std::vector<Rect> &boxes,
                  std::vector<Caret> &carets) {
  const std::int64_t len = end - start;
  const Rect f = line.layout_frame();
  for (const Intersection &whole : intersections) {
    const std::optional<Intersection> s = Intersection::slice(whole, start, len + 1);
    if (!s) continue;
    // A position at the wrap belongs to the line its affinity names.
    if (s->start && s->start->affinity == Affinity::Downstream && s->start->index == len && !last) continue;
    if (s->stop && s->stop->affinity == Affinity::Upstream && s->stop->index == 0 && !first) continue;
    const std::int64_t a = s->start ? s->start->index : 0;
    const std::int64_t b = s->stop ? s->stop->index : len;
    const double xa = line.point(start + a).x;
    const double xb = line.point(start + b).x;
    const Rect box{f.x + origin.x + xa, f.y + origin.y - 2.5, xb - xa, f.height + 5.0};
    if (s->start && s->orientation == Intersection::Orientation::Extent_first)
      carets.push_back({{snap(box.x), snap(box.y)}, box.height});
    else if (s->stop && s->orientation == Intersection::Orientation::Anchor_first)
      carets.push_back({{snap(box.x + box.width), snap(box.y)}, box.height});
    boxes.push_back(snap_rect(box));
  }
}

// The vertical band a paint draws into, in the root's coordinates.
struct Band {
  double top;
  double bottom;
};

// A paragraph draws nothing further than a few points above or below its typeset lines
// (highlights reach 2.5 points past a line and their shadow 2.5 more, carets 1 point).
constexpr double reach = 8.0;

// The lines of the paragraph that a selection touches: those whose [start, end] meets the
// intersection's [start, stop] (all of them when an end lies outside the paragraph), as
// ranges of line indices [first, last], cut to the lines that can show in `visible`.
std::vector<std::pair<std::size_t, std::size_t>> touched_lines(const os::Text &typeset,
                                                               const std::vector<Intersection> &intersections,
                                                               Point origin, const std::optional<Band> &visible) {
  const std::size_t count = typeset.line_count();
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (count == 0) return out;
  std::size_t lo = 0, hi = count - 1;
  if (visible) {
    // The lines nearest the band's edges, and one more either side for ink past a line's box.
    const std::size_t top = typeset.line_nearest({0, visible->top - reach - origin.y});
    const std::size_t bottom = typeset.line_nearest({0, visible->bottom + reach - origin.y});
    lo = top > 0 ? top - 1 : 0;
    hi = std::min(bottom + 1, count - 1);
  }
  for (const Intersection &s : intersections) {
    std::size_t first = lo, last = hi;
    if (s.start)
      if (const auto i = typeset.line_index_of(s.start->index, false)) first = std::max(first, *i);
    if (s.stop)
      if (const auto i = typeset.line_index_of(s.stop->index, true)) last = std::min(last, *i);
    if (first <= last) out.emplace_back(first, last);
  }
  return out;
}

// `visible`: only what shows in that band needs drawing.
void paint_text(const Visited_view &v, const Text_record &rec, const os::Draw_context &context, const Palette &colors,
                const std::optional<Band> &visible = std::nullopt) {
  // A paragraph with an estimated size is typeset for the frame (layout typesets what the window
  // shows, so this is rare).
  const std::optional<os::Text> layout = Visited::layout_data(rec);
  if (!layout) throw Error("paint was missing text layout data");
  const os::Text &typeset = *layout;
  const Point origin = Visited::origin_from_root(v);
  const std::vector<Intersection> intersections = Visited::selection_intersections(v);
  std::vector<Rect> boxes;
  std::vector<Caret> carets;
  if (!intersections.empty()) {
    // Line by line, top to bottom, over the lines some selection touches.
    std::vector<std::pair<std::size_t, std::size_t>> ranges = touched_lines(typeset, intersections, origin, visible);
    std::sort(ranges.begin(), ranges.end());
    const std::size_t n = typeset.line_count();
    std::size_t next = 0;  // the first line not yet collected
    for (auto [first, last] : ranges) {
      for (std::size_t i = std::max(first, next); i <= last; ++i) {
        const os::Line line = value_exn(typeset.line(i));
        auto [start, end] = line.character_range();
        collect_line(line, start, end, i == 0, i + 1 == n, origin, intersections, boxes, carets);
      }
      next = std::max(next, last + 1);
    }
  }
  for (const Rect &r : boxes) context.rect({r.x - 0.5, r.y + 2.5}, {r.width + 1.0, r.height}, colors.highlight_shadow);
  for (const Rect &r : boxes) context.rect(r.origin(), r.size(), colors.highlight_fill);
  for (const Rect &r : boxes) context.rect_outline(r.origin(), r.size(), colors.highlight_outline, 1.0);
  context.text(origin, typeset, colors.text);
  for (const Caret &c : carets) context.rect({c.top.x - 1.0, c.top.y - 1.0}, {2.0, c.height + 1.0}, colors.caret);
}

// ---- Painting only what the layer shows ---------------------------------------------------------
//
// A paragraph whose band, widened by `reach`, lies wholly above or below the layer's frame is
// skipped, and a paragraph that shows collects highlights and carets only on its lines that
// can show. Paragraphs are only ever skipped whole and only vertically: everything drawn inside
// the frame is what the full pass draws there.

// Whether a paragraph whose origin from the root is `origin` can draw into the band.
bool may_show(const Text_record &rec, Point origin, const Band &visible) {
  if (estimated(rec)) {
    const double height = rec.common.size.height;
    return !(origin.y + height + reach < visible.top || origin.y - reach > visible.bottom);
  }
  if (!rec.layout_data) return true;  // paint reports it
  const Rect layout = rec.layout_data->layout_frame();
  const Rect ink = rec.layout_data->render_frame();
  const double top = origin.y + std::min(layout.y, ink.y) - reach;
  const double bottom = origin.y + std::max(layout.y + layout.height, ink.y + ink.height) + reach;
  return !(bottom < visible.top || top > visible.bottom);
}

void paint_in(const Visited_view &v, const os::Draw_context &context, const Palette &colors, const Band &visible);

// A stack's children as Visited::stack_children gives them, but a paragraph that cannot show
// is passed over before its context is made, and so is a run of children whose summary says
// none of them can (with a point to spare, so that rounding never drops one that may_show keeps).
void paint_stack_in(const Visited_view &v, const Stack_record &rec, const os::Draw_context &context,
                    const Palette &colors, const Band &visible) {
  const Env &own = v.ctx.env;
  const Point parent_origin = own.parent_origin_from_root + rec.common.origin;
  Metrics prefix;
  rec.children.for_each(
      [&](std::size_t, const Stack_child &child) {
        const Metrics m = metrics(child.view);
        const Text_record *text = text_val(child.view);
        if (!text || may_show(*text, parent_origin + text->common.origin, visible)) {
          Env env;
          env.reverse_path.reserve(own.reverse_path.size() + 1);
          env.reverse_path.push_back(rec.common.id);
          env.reverse_path.insert(env.reverse_path.end(), own.reverse_path.begin(), own.reverse_path.end());
          env.prefix = prefix;
          env.suffix = rec.metrics - prefix - m;
          env.parent_origin_from_root = parent_origin;
          paint_in(Visited_view{child.view, Context::for_child(v.ctx, std::move(env))}, context, colors, visible);
        }
        prefix = prefix + m;
      },
      [&](const Children::Run &run) {
        const double top = parent_origin.y + run.layout.ink_top - reach - 1;
        const double bottom = parent_origin.y + run.layout.ink_bottom + reach + 1;
        if (!(bottom < visible.top || top > visible.bottom)) return false;
        prefix = prefix + run.metrics;
        return true;
      });
}

void paint_in(const Visited_view &v, const os::Draw_context &context, const Palette &colors, const Band &visible) {
  if (const Text_record *text = text_val(v.view)) {
    if (may_show(*text, Visited::origin_from_root(v), visible)) paint_text(v, *text, context, colors, visible);
    return;
  }
  if (const Stack_record *stack = stack_val(v.view)) {
    paint_stack_in(v, *stack, context, colors, visible);
    return;
  }
  for (const Visited_view &child : Visited::children(v)) paint_in(child, context, colors, visible);
}

}  // namespace

void apply(const os::Layer &layer, const Visited_view &root, Reuse reuse, Color_scheme scheme) {
  layer.update([root, reuse, scheme](const os::Draw_context &context, const Rect &frame) {
    draw_frame(root, frame, context, reuse, scheme);
  });
}

void draw_frame(const Visited_view &root, const Rect &frame, const os::Draw_context &context, Reuse reuse,
                Color_scheme scheme) {
  const Palette &colors = palette(scheme);
  context.rect(Point::zero(), frame.size(), colors.background);
  if (reuse == Reuse::On)
    paint_in(root, context, colors, Band{0, frame.height});
  else
    paint(root, context, scheme);
}

void paint(const Visited_view &v, const os::Draw_context &context, Color_scheme scheme) {
  if (const Text_record *text = text_val(v.view)) {
    paint_text(v, *text, context, palette(scheme));
    return;
  }
  for (const Visited_view &child : Visited::children(v)) paint(child, context, scheme);
}

double snap(double v) { return std::floor(v * 2.0 + 0.5) / 2.0; }

Rect snap_rect(const Rect &r) {
  const double x = snap(r.x);
  const double y = snap(r.y);
  return {x, y, snap(r.x - x + r.width), snap(r.y - y + r.height)};
}

}  // namespace penlark::ui::Paint
