#include "tests/model/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <utf8proc.h>

namespace penlark::model {

bool operator<(const Pos &a, const Pos &b) {
  return a.index < b.index || (a.index == b.index && !a.downstream && b.downstream);
}

namespace {

// Byte offsets of the code points of a text; a byte that starts no well-formed sequence is one.
std::vector<Index> code_points(std::string_view s) {
  std::vector<Index> out;
  for (std::size_t i = 0; i < s.size();) {
    out.push_back(static_cast<Index>(i));
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    bool ok = i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    i += ok ? len : 1;
  }
  return out;
}

// The code point at byte `at`, or -1 for a byte that starts no well-formed sequence.
utf8proc_int32_t code_point_at(std::string_view s, Index at) {
  utf8proc_int32_t cp = -1;
  const auto i = static_cast<std::size_t>(at);
  if (utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(s.data()) + i,
                       static_cast<utf8proc_ssize_t>(s.size() - i), &cp) <= 0)
    return -1;
  return cp;
}

// The code points, from code point `first` on (before `end`), of the longest run of whole
// grapheme clusters no longer than `most` code points; the first cluster when none fits.
std::size_t whole_clusters(std::string_view s, const std::vector<Index> &cps, std::size_t first, std::size_t end,
                           std::size_t most) {
  std::size_t taken = 0;
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = code_point_at(s, cps[first]);
  for (std::size_t k = first + 1; k <= end; ++k) {
    bool boundary = k == end;
    if (!boundary) {
      const utf8proc_int32_t cp = code_point_at(s, cps[k]);
      boundary = previous < 0 || cp < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state);
      previous = cp;
    }
    if (!boundary) continue;
    if (k - first > most) return taken > 0 ? taken : k - first;
    taken = k - first;
    state = 0;
  }
  return taken;
}

double axis_distance(double x, double lo, double len) {
  const double hi = lo + (len > 0 ? len : 0);
  return x < lo ? lo - x : x > hi ? x - hi : 0;
}

}  // namespace

Paragraph_box typeset(std::string_view text, double max_width) {
  Paragraph_box box;
  const std::vector<Index> cps = code_points(text);
  const std::size_t n = cps.size();
  if (n == 0) {
    box.lines.push_back(Line_box{0, 0, 0, 0, {}, {0.0}, {}});
    box.height = line_box_height;
    return box;
  }
  if (std::isnan(max_width)) max_width = std::numeric_limits<double>::infinity();
  auto space = [&](std::size_t k) { return text[static_cast<std::size_t>(cps[k])] == ' '; };
  // Where code points [first, end) reach from a line's start: 10 points each, a tab to the next
  // stop.
  auto reach = [&](std::size_t first, std::size_t end) {
    double x = 0;
    for (std::size_t k = first; k < end; ++k)
      x = text[static_cast<std::size_t>(cps[k])] == '\t' ? (std::floor(x / tab_stop) + 1) * tab_stop : x + glyph_width;
    return x;
  };

  // Words: a break opportunity follows every run of spaces that a non-space follows. The
  // spaces a paragraph starts with belong to its first word and count in its width.
  struct Word {
    std::size_t first, ink_end, end;  // code point indices; [ink_end, end) are trailing spaces
  };
  std::vector<Word> words;
  for (std::size_t k = 0; k < n;) {
    Word w{k, 0, 0};
    while (k < n && space(k)) ++k;
    while (k < n && !space(k)) ++k;
    w.ink_end = k;
    while (k < n && space(k)) ++k;
    w.end = k;
    words.push_back(w);
  }
  // A paragraph of spaces only: one word, all of it counted.
  // (The loop above gives ink_end == end == n for it, as wanted.)

  struct Line {
    std::size_t first, end;
    double width;
  };
  std::vector<Line> lines;
  std::size_t line_first = 0;
  bool line_has = false;
  double line_width = 0;
  for (Word w : words) {
    for (;;) {
      const double wide = reach(line_first, w.ink_end);
      if (wide <= max_width) {  // the word joins the line
        line_width = wide;
        line_has = true;
        break;
      }
      if (line_has) {  // the word starts the next line
        lines.push_back({line_first, w.first, line_width});
        line_first = w.first;
        line_has = false;
        continue;
      }
      // Too wide even alone: the line takes as many whole grapheme clusters of it as fit in
      // its width, at least one (a tab reaching to its stop).
      std::size_t most = 0;
      while (most < w.ink_end - w.first && reach(w.first, w.first + most + 1) <= max_width) ++most;
      const std::size_t take = whole_clusters(text, cps, w.first, w.ink_end, most);
      if (take >= w.ink_end - w.first) {
        line_width = reach(w.first, w.ink_end);
        line_has = true;
        break;
      }
      lines.push_back({line_first, w.first + take, reach(w.first, w.first + take)});
      w.first += take;
      line_first = w.first;
    }
  }
  lines.push_back({line_first, n, line_width});

  double top = 0;
  for (const Line &l : lines) {
    Line_box b;
    b.start = cps[l.first];
    b.end = l.end < n ? cps[l.end] : static_cast<Index>(text.size());
    b.width = l.width;
    b.top = top;
    b.code_points.assign(cps.begin() + static_cast<std::ptrdiff_t>(l.first),
                         cps.begin() + static_cast<std::ptrdiff_t>(l.end));
    for (std::size_t k = l.first; k <= l.end; ++k) b.xs.push_back(reach(l.first, k));
    utf8proc_int32_t state = 0, previous = -1;
    for (std::size_t k = l.first; k < l.end; ++k) {
      const utf8proc_int32_t cp = code_point_at(text, cps[k]);
      if (k == l.first || previous < 0 || cp < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state)) {
        b.clusters.push_back(cps[k]);
        state = 0;
      }
      previous = cp;
    }
    top += line_box_height + line_gap;
    box.width = std::max(box.width, b.width);
    box.lines.push_back(std::move(b));
  }
  const double count = static_cast<double>(box.lines.size());
  box.height = count * line_box_height + (count - 1) * line_gap;
  return box;
}

namespace {

// The start of the grapheme cluster holding byte i of a line (i itself at the line's end).
Index cluster_at(const Line_box &line, Index i) {
  if (i >= line.end || line.clusters.empty()) return i;
  return *(std::upper_bound(line.clusters.begin(), line.clusters.end(), i) - 1);
}

// Where byte b of a line (a code point's start, or the line's end) is drawn from.
double x_at(const Line_box &line, Index b) {
  const auto k = std::lower_bound(line.code_points.begin(), line.code_points.end(), b) - line.code_points.begin();
  return line.xs[static_cast<std::size_t>(k)];
}

// The end of the grapheme cluster that starts at byte b of a line.
Index cluster_end(const Line_box &line, Index b) {
  const auto next = std::upper_bound(line.clusters.begin(), line.clusters.end(), b);
  return next == line.clusters.end() ? line.end : *next;
}

}  // namespace

double line_x(const Line_box &line, std::string_view text, Index i) {
  i = std::clamp(i, line.start, line.end);
  while (i > line.start && i < static_cast<Index>(text.size()) &&
         (static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) & 0xC0) == 0x80)
    --i;
  return x_at(line, cluster_at(line, i));
}

std::pair<Index, double> line_location(const Line_box &line, double x) {
  if (line.code_points.empty() || !(x >= 0)) return {line.start, 0.0};
  if (x >= line.xs.back()) return {line.clusters.back(), 1.0};
  const auto k = static_cast<std::size_t>(std::upper_bound(line.xs.begin(), line.xs.end(), x) - line.xs.begin()) - 1;
  const Index start = cluster_at(line, line.code_points[k]);
  const double x0 = x_at(line, start), x1 = x_at(line, cluster_end(line, start));
  return {start, (x - x0) / (x1 - x0)};
}

// ---- The page ------------------------------------------------------------------------------------

Layout lay_out(std::vector<std::string> paragraphs, Size size) {
  Layout l;
  l.size = size;
  l.texts = std::move(paragraphs);
  // Each paragraph is offered the window's width less both margins; the typesetter gets no
  // negative width.
  const double offered = size.width - 2 * margin;
  const double width = std::max(0.0, offered);
  double y = margin;
  Index prefix = 0;
  for (const auto &t : l.texts) {
    Paragraph_box b = typeset(t, width);
    l.tops.push_back(y);
    l.prefixes.push_back(prefix);
    l.lines_before.push_back(l.line_count);
    y += b.height + paragraph_gap;
    prefix += static_cast<Index>(t.size()) + 1;
    l.line_count += static_cast<std::int64_t>(b.lines.size());
    l.widths.push_back(std::min(b.width, offered));
    l.boxes.push_back(std::move(b));
  }
  l.height = y - paragraph_gap + margin;
  return l;
}

double Layout::overflow() const { return height - std::min(height, size.height); }

std::size_t Layout::paragraph_of(Index index) const {
  auto it = std::upper_bound(prefixes.begin(), prefixes.end(), index);
  return static_cast<std::size_t>(it - prefixes.begin()) - 1;
}

std::int64_t Layout::line_of(std::size_t paragraph, Pos p) const {
  const Index k = p.index - prefixes[paragraph];
  std::int64_t found = -1;
  const auto &lines = boxes[paragraph].lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].start <= k && k <= lines[i].end) {
      found = static_cast<std::int64_t>(i);
      if (!p.downstream) return found;
    }
  }
  return found;
}

double Layout::inset(Pos p) const {
  const std::size_t q = paragraph_of(p.index);
  const std::int64_t line = line_of(q, p);
  if (line < 0) return std::numeric_limits<double>::quiet_NaN();
  return margin + line_x(boxes[q].lines[static_cast<std::size_t>(line)], texts[q], p.index - prefixes[q]);
}

// The nearer side of the grapheme cluster under x: after it from its middle on.
// At or right of the line's frame (which leaves hanging spaces out): the line's end.
Pos Layout::on_line(std::size_t paragraph, const Line_box &line, double x) const {
  if (x >= line.width) return Pos{prefixes[paragraph] + line.end, false};
  auto [i, fraction] = line_location(line, x);
  const Index side = fraction >= 0.5 && !line.clusters.empty() ? cluster_end(line, i) : i;
  return Pos{prefixes[paragraph] + side, side != line.end};
}

Pos Layout::position_at(Point q, double offset) const {
  // The paragraph nearest vertically (the first of equals), then the line nearest to the point
  // forced into the paragraph's box.
  std::size_t best = 0;
  double best_d = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const double d = axis_distance(q.y, tops[i] - offset, boxes[i].height);
    if (i == 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  const Paragraph_box &box = boxes[best];
  const Point local{q.x - margin, q.y - (tops[best] - offset)};
  if (local.y < 0 && best == 0) return Pos{0, false};
  if (local.y >= box.height && best + 1 == boxes.size())
    return Pos{prefixes[best] + static_cast<Index>(texts[best].size()), true};
  const Point clamped{std::clamp(local.x, 0.0, std::max(widths[best], 0.0)), std::clamp(local.y, 0.0, box.height)};
  std::size_t line = 0;
  std::pair<double, double> line_d;
  for (std::size_t i = 0; i < box.lines.size(); ++i) {
    const Line_box &l = box.lines[i];
    const std::pair<double, double> d{axis_distance(clamped.y, l.top, line_box_height),
                                      axis_distance(clamped.x, 0, l.width)};
    if (i == 0 || d.first < line_d.first || (d.first == line_d.first && d.second < line_d.second)) {
      line = i;
      line_d = d;
    }
  }
  return on_line(best, box.lines[line], clamped.x);
}

Pos Layout::vertical(Pos p, int d, double x) const {
  const std::size_t q = paragraph_of(p.index);
  const std::int64_t t = lines_before[q] + line_of(q, p) + d;
  const Index last = prefixes.back() + static_cast<Index>(texts.back().size());
  if (t < 0) return Pos{0, false};
  if (t >= line_count) return Pos{last, true};
  auto it = std::upper_bound(lines_before.begin(), lines_before.end(), t);
  const auto target = static_cast<std::size_t>(it - lines_before.begin()) - 1;
  const Line_box &line = boxes[target].lines[static_cast<std::size_t>(t - lines_before[target])];
  // Aimed at x, held within the line's box (hanging spaces are outside it).
  return on_line(target, line, std::clamp(x - margin, 0.0, line.width));
}

Pos Layout::line_edge(Pos p, bool end) const {
  const std::size_t q = paragraph_of(p.index);
  const std::int64_t line = line_of(q, p);
  if (line < 0) return p;
  const Line_box &l = boxes[q].lines[static_cast<std::size_t>(line)];
  return end ? Pos{prefixes[q] + l.end, false} : Pos{prefixes[q] + l.start, true};
}

double Layout::line_top(Pos p) const {
  const std::size_t q = paragraph_of(p.index);
  const std::int64_t line = line_of(q, p);
  return tops[q] + (line < 0 ? 0.0 : boxes[q].lines[static_cast<std::size_t>(line)].top);
}

Pos Layout::page(Pos p, int d, double x) const {
  const double y = line_top(p) + line_box_height / 2 + d * size.height;
  const Index last = prefixes.back() + static_cast<Index>(texts.back().size());
  if (y < tops.front()) return Pos{0, false};
  if (y >= tops.back() + boxes.back().height) return Pos{last, true};
  return position_at({x, y}, 0);
}

}  // namespace penlark::model

namespace penlark::model {

namespace {

constexpr Color background{1.0, 1.0, 1.0, 1.0};
constexpr Color shadow{0.0, 0.0, 0.0, 0.045};
constexpr Color fill{0.8, 0.937, 1.0, 1.0};
constexpr Color outline{0.616, 0.878, 1.0, 1.0};
constexpr Color caret{0.0, 0.678, 1.0, 1.0};

// To the half-point grid, halves up.
double snap(double v) { return std::floor(v * 2 + 0.5) / 2; }

Rect snap_rect(const Rect &r) {
  const double x = snap(r.x);
  const double y = snap(r.y);
  return {x, y, snap(r.x - x + r.width), snap(r.y - y + r.height)};
}

// The part of a selection within [start, start + length): ends shifted into the piece; an end
// outside it is absent. Nothing when the selection does not touch the piece.
struct Clip {
  std::optional<Pos> start;
  std::optional<Pos> stop;
  bool extent_first = false;
};

std::optional<Clip> clip(const Clip &c, Index start, Index length) {
  Clip out = c;
  if (out.start) out.start->index -= start;
  if (out.stop) out.stop->index -= start;
  if ((out.start && out.start->index >= length) || (out.stop && out.stop->index < 0)) return std::nullopt;
  if (out.start && out.start->index < 0) out.start.reset();
  if (out.stop && out.stop->index >= length) out.stop.reset();
  return out;
}

}  // namespace

std::vector<Paint_op> expected_paint(const Layout &layout, double offset,
                                     const std::vector<std::pair<Pos, Pos>> &selections, Size layer,
                                     const std::optional<Pos> &drop) {
  std::vector<Paint_op> ops;
  ops.push_back({Paint_op::Kind::Fill, Rect{0, 0, layer.width, layer.height}, background, ""});
  std::vector<Clip> whole;
  for (const auto &[anchor, extent] : selections) {
    if (anchor < extent)
      whole.push_back({anchor, extent, false});
    else
      whole.push_back({extent, anchor, true});
  }
  for (std::size_t q = 0; q < layout.boxes.size(); ++q) {
    const Paragraph_box &box = layout.boxes[q];
    const std::string &text = layout.texts[q];
    const Point origin{margin, layout.tops[q] - offset};
    std::vector<Rect> boxes;
    std::vector<Point> carets;
    // The selections line by line, then the drop place (a caret) on its own.
    auto pass = [&](const std::vector<Clip> &clips) {
      std::vector<Clip> here;
      for (const Clip &c : clips)
        if (auto p = clip(c, layout.prefixes[q], static_cast<Index>(text.size()) + 1)) here.push_back(*p);
      for (std::size_t i = 0; i < box.lines.size(); ++i) {
        const Line_box &line = box.lines[i];
        const Index len = line.end - line.start;
        for (const Clip &c : here) {
          auto s = clip(c, line.start, len + 1);
          if (!s) continue;
          // A place at a soft wrap is drawn on one line only, as its affinity says.
          if (s->start && s->start->downstream && s->start->index == len && i + 1 < box.lines.size()) continue;
          if (s->stop && !s->stop->downstream && s->stop->index == 0 && i > 0) continue;
          const double xa = line_x(line, text, line.start + (s->start ? s->start->index : 0));
          const double xb = line_x(line, text, line.start + (s->stop ? s->stop->index : len));
          const Rect r{origin.x + xa, line.top + origin.y - 2.5, xb - xa, line_box_height + 5.0};
          if (s->start && s->extent_first)
            carets.push_back({snap(r.x), snap(r.y)});
          else if (s->stop && !s->extent_first)
            carets.push_back({snap(r.x + r.width), snap(r.y)});
          boxes.push_back(snap_rect(r));
        }
      }
    };
    pass(whole);
    if (drop) pass({Clip{*drop, *drop, false}});
    for (const Rect &r : boxes)
      ops.push_back({Paint_op::Kind::Fill, Rect{r.x - 0.5, r.y + 2.5, r.width + 1.0, r.height}, shadow, ""});
    for (const Rect &r : boxes) ops.push_back({Paint_op::Kind::Fill, r, fill, ""});
    for (const Rect &r : boxes) ops.push_back({Paint_op::Kind::Outline, r, outline, ""});
    if (!text.empty())
      ops.push_back({Paint_op::Kind::Text, Rect{origin.x, origin.y, box.width, box.height}, Color{}, text});
    for (const Point &p : carets)
      ops.push_back({Paint_op::Kind::Fill, Rect{p.x - 1.0, p.y - 1.0, 2.0, line_box_height + 5.0 + 1.0}, caret, ""});
  }
  return ops;
}

}  // namespace penlark::model
