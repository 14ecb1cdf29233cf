// The paint pass. Only paragraphs draw: under their text the found matches and the highlights
// of the selections that touch their lines, over it the carets. Everything else only places paragraphs.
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

// Highlight boxes and carets of one line of a paragraph drawn at `origin`. Points and spans of a
// line are relative to the paragraph's left edge, where its text is drawn from.
void collect_line(const os::Line &line, std::int64_t start, std::int64_t end, bool first, bool last, Point origin,
                  const std::vector<Intersection> &intersections, std::vector<Rect> &boxes,
                  std::vector<Caret> &carets) {
  const std::int64_t len = end - start;
  const Rect f = line.layout_frame();
  const double y = f.y + origin.y - 2.5, height = f.height + 5.0;
  for (const Intersection &whole : intersections) {
    const std::optional<Intersection> s = Intersection::slice(whole, start, len + 1);
    if (!s) continue;
    // A position at the wrap belongs to the line its affinity names.
    if (s->start && s->start->affinity == Affinity::Downstream && s->start->index == len && !last) continue;
    if (s->stop && s->stop->affinity == Affinity::Upstream && s->stop->index == 0 && !first) continue;
    const std::int64_t a = s->start ? s->start->index : 0;
    const std::int64_t b = s->stop ? s->stop->index : len;
    // The caret at the extent, when it is on this line.
    std::optional<std::int64_t> extent;
    if (s->start && s->orientation == Intersection::Orientation::Extent_first) extent = a;
    if (s->stop && s->orientation == Intersection::Orientation::Anchor_first) extent = b;
    if (extent) carets.push_back({{snap(origin.x + line.point(start + *extent).x), snap(y)}, height});
    // One box per piece the range makes on the line (text of both directions may make several);
    // an empty range, a box of no width at its place.
    const std::vector<os::Span> spans = a < b ? line.spans(start + a, start + b) : std::vector<os::Span>{};
    if (spans.empty()) {
      boxes.push_back(snap_rect({origin.x + line.point(start + a).x, y, 0, height}));
      continue;
    }
    for (const os::Span &span : spans) boxes.push_back(snap_rect({origin.x + span.x, y, span.width, height}));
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

// The lines of a paragraph at `origin` (of `count` > 0 lines) nearest the edges of the band
// `visible`, widened by what a line may draw past its box, as line indices [first, last]: all of
// them without a band.
std::pair<std::size_t, std::size_t> lines_in_band(const os::Text &typeset, std::size_t count, Point origin,
                                                  const std::optional<Band> &visible) {
  if (!visible) return {0, count - 1};
  return {typeset.line_nearest({0, visible->top - reach - origin.y}),
          typeset.line_nearest({0, visible->bottom + reach - origin.y})};
}

// The lines of the paragraph that a selection touches: those whose [start, end] meets the
// intersection's [start, stop] (all of them when an end lies outside the paragraph), as
// ranges of line indices [first, last], cut to the lines that can show in `visible`.
std::vector<std::pair<std::size_t, std::size_t>> touched_lines(const os::Text &typeset,
                                                               const std::vector<Intersection> &intersections,
                                                               Point origin, const std::optional<Band> &visible) {
  const std::size_t count = typeset.line_count();
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (count == 0) return out;
  auto [lo, hi] = lines_in_band(typeset, count, origin, visible);
  if (visible) {
    // One more line either side for ink past a line's box.
    lo = lo > 0 ? lo - 1 : 0;
    hi = std::min(hi + 1, count - 1);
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

// The boxes of the found matches on the paragraph's lines that can show in `visible` (all of
// them without a band), one per match and line, as tall as the line.
std::vector<Rect> match_boxes(const os::Text &typeset, std::string_view text, Point origin,
                              const std::optional<Band> &visible, const Match_spans &matches) {
  std::vector<Rect> boxes;
  const std::size_t count = typeset.line_count();
  if (count == 0 || text.empty()) return boxes;
  const auto [lo, hi] = lines_in_band(typeset, count, origin, visible);
  const std::int64_t from = value_exn(typeset.line(lo)).character_range().first;
  const std::int64_t to = value_exn(typeset.line(hi)).character_range().second;
  const auto spans = matches(text, from, to);
  if (spans.empty()) return boxes;
  for (std::size_t i = lo; i <= hi; ++i) {
    const os::Line line = value_exn(typeset.line(i));
    const auto [start, end] = line.character_range();
    const Rect f = line.layout_frame();
    for (const auto &[a, b] : spans) {
      if (b <= start || a >= end) continue;
      const double xa = line.point(std::max(a, start)).x;
      const double xb = line.point(std::min(b, end)).x;
      boxes.push_back(snap_rect({f.x + origin.x + xa, f.y + origin.y - 1.0, xb - xa, f.height + 2.0}));
    }
  }
  return boxes;
}

// The wavy underline of each misspelt word on the paragraph's lines that can show in `visible`
// (all of them without a band), one per piece of a line its word covers. While typing, a word
// that touches a caret of the paragraph is left unmarked.
void underline_misspelt(const os::Text &typeset, std::string_view text, Point origin,
                        const std::optional<Band> &visible, const Look &look,
                        const std::vector<Intersection> &intersections, const os::Draw_context &context) {
  const std::size_t count = typeset.line_count();
  if (count == 0 || text.empty()) return;
  const auto [lo, hi] = lines_in_band(typeset, count, origin, visible);
  const std::int64_t from = value_exn(typeset.line(lo)).character_range().first;
  const std::int64_t to = value_exn(typeset.line(hi)).character_range().second;
  auto words = (*look.misspelt)(text, from, to);
  if (look.typing)
    std::erase_if(words, [&](const std::pair<std::int64_t, std::int64_t> &w) {
      return std::any_of(intersections.begin(), intersections.end(), [&](const Intersection &s) {
        return s.start && s.stop && s.start->index == s.stop->index && w.first <= s.start->index &&
               s.start->index <= w.second;
      });
    });
  if (words.empty()) return;
  for (std::size_t i = lo; i <= hi; ++i) {
    const os::Line line = value_exn(typeset.line(i));
    const auto [start, end] = line.character_range();
    for (const auto &[a, b] : words) {
      if (b <= start || a >= end) continue;
      for (const os::Span &span : line.spans(std::max(a, start), std::min(b, end)))
        context.error_underline(origin, line, span, palette(look.scheme).misspelt);
    }
  }
}

// `visible`: only what shows in that band needs drawing.
void paint_text(const Visited_view &v, const Text_record &rec, const os::Draw_context &context, const Look &look,
                const std::optional<Band> &visible = std::nullopt) {
  // A paragraph with an estimated size is typeset for the frame (layout typesets what the window
  // shows, so this is rare).
  const std::optional<os::Text> layout = Visited::typeset_layout_data(rec);
  if (!layout) throw Error("paint was missing text layout data");
  const os::Text &typeset = *layout;
  const Point origin = Visited::origin_from_root(v);
  const Palette &colors = palette(look.scheme);
  std::vector<Rect> boxes;
  std::vector<Caret> carets;
  // Line by line, top to bottom, over the lines some selection touches.
  auto collect = [&](const std::vector<Intersection> &intersections, std::vector<Caret> &into) {
    if (intersections.empty()) return;
    std::vector<std::pair<std::size_t, std::size_t>> ranges = touched_lines(typeset, intersections, origin, visible);
    std::sort(ranges.begin(), ranges.end());
    const std::size_t n = typeset.line_count();
    std::size_t next = 0;  // the first line not yet collected
    for (auto [first, last] : ranges) {
      for (std::size_t i = std::max(first, next); i <= last; ++i) {
        const os::Line line = value_exn(typeset.line(i));
        auto [start, end] = line.character_range();
        collect_line(line, start, end, i == 0, i + 1 == n, origin, intersections, boxes, into);
      }
      next = std::max(next, last + 1);
    }
  };
  const std::vector<Intersection> intersections = Visited::selection_intersections(v);
  collect(intersections, carets);
  // Where a drag would drop its text shows whether or not the window is active (the drag is
  // often another window's) and whatever the carets' blink.
  std::vector<Caret> drop;
  if (const std::optional<Intersection> at = Visited::drop_intersection(v)) collect({*at}, drop);
  if (look.matches)
    for (const Rect &r : match_boxes(typeset, rec.text.view(), origin, visible, *look.matches))
      context.rect(r.origin(), r.size(), colors.match_fill);
  for (const Rect &r : boxes) context.rect({r.x - 0.5, r.y + 2.5}, {r.width + 1.0, r.height}, colors.highlight_shadow);
  const Color fill = look.active ? colors.highlight_fill : colors.inactive_fill;
  const Color outline = look.active ? colors.highlight_outline : colors.inactive_outline;
  for (const Rect &r : boxes) context.rect(r.origin(), r.size(), fill);
  for (const Rect &r : boxes) context.rect_outline(r.origin(), r.size(), outline, 1.0);
  context.text(origin, typeset, colors.text);
  if (look.misspelt) underline_misspelt(typeset, rec.text.view(), origin, visible, look, intersections, context);
  if (look.active && look.carets) drop.insert(drop.begin(), carets.begin(), carets.end());
  for (const Caret &c : drop) context.rect({c.top.x - 1.0, c.top.y - 1.0}, {2.0, c.height + 1.0}, colors.caret);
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

void paint_in(const Visited_view &v, const os::Draw_context &context, const Look &look, const Band &visible);

// A stack's children as Visited::stack_children gives them, but a paragraph that cannot show
// is passed over before its context is made, and so is a run of children whose summary says
// none of them can (with a point to spare, so that rounding never drops one that may_show keeps).
void paint_stack_in(const Visited_view &v, const Stack_record &rec, const os::Draw_context &context, const Look &look,
                    const Band &visible) {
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
          paint_in(Visited_view{child.view, Context::for_child(v.ctx, std::move(env))}, context, look, visible);
        }
        prefix = prefix + m;
      },
      [&](const Children::Group &g) {
        const double top = parent_origin.y + g.layout.ink_top - reach - 1;
        const double bottom = parent_origin.y + g.layout.ink_bottom + reach + 1;
        if (!(bottom < visible.top || top > visible.bottom)) return false;
        prefix = prefix + g.metrics;
        return true;
      });
}

void paint_in(const Visited_view &v, const os::Draw_context &context, const Look &look, const Band &visible) {
  if (const Text_record *text = text_val(v.view)) {
    if (may_show(*text, Visited::origin_from_root(v), visible)) paint_text(v, *text, context, look, visible);
    return;
  }
  if (const Stack_record *stack = stack_val(v.view)) {
    paint_stack_in(v, *stack, context, look, visible);
    return;
  }
  for (const Visited_view &child : Visited::children(v)) paint_in(child, context, look, visible);
}

}  // namespace

void apply(const os::Layer &layer, const Visited_view &root, Reuse reuse, Look look) {
  layer.update([root, reuse, look](const os::Draw_context &context, const Rect &frame) {
    draw_frame(root, frame, context, reuse, look);
  });
}

void draw_frame(const Visited_view &root, const Rect &frame, const os::Draw_context &context, Reuse reuse, Look look) {
  context.rect(Point::zero(), frame.size(), palette(look.scheme).background);
  if (reuse == Reuse::On)
    paint_in(root, context, look, Band{0, frame.height});
  else
    paint(root, context, look);
}

void paint(const Visited_view &v, const os::Draw_context &context, Look look) {
  if (const Text_record *text = text_val(v.view)) {
    paint_text(v, *text, context, look);
    return;
  }
  for (const Visited_view &child : Visited::children(v)) paint(child, context, look);
}

double snap(double v) { return std::floor(v * 2.0 + 0.5) / 2.0; }

Rect snap_rect(const Rect &r) {
  const double x = snap(r.x);
  const double y = snap(r.y);
  return {x, y, snap(r.x - x + r.width), snap(r.y - y + r.height)};
}

}  // namespace penlark::ui::Paint
