// The fixed-metric typesetter (metrics documented in headless.h).
#include <algorithm>
#include <cmath>
#include <limits>

#include "os/line_fill.h"
#include "os/nearest_line.h"
#include "std/utf8.h"
#include "window/headless/internal.h"

namespace penlark::headless {

double Layout::span(std::size_t first, std::size_t end) const {
  if (!has_tabs) return advance * static_cast<double>(end - first);
  double x = 0;
  for (std::size_t k = first; k < end; ++k)
    x = text[static_cast<std::size_t>(cps[k])] == '\t' ? (std::floor(x / tab_width) + 1) * tab_width : x + advance;
  return x;
}

namespace {

enum class Direction { Left_to_right, Right_to_left, Neutral };

// The code point at byte i (-1 for a byte that starts no well-formed sequence).
std::int32_t code_point_at(std::string_view s, std::size_t i) {
  const std::size_t n = utf8::sequence_length(s, i);
  const auto first = static_cast<unsigned char>(s[i]);
  if (n == 1) return first < 0x80 ? first : -1;
  std::int32_t c = first & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

Direction direction_of(std::int32_t c) {
  if (c == ' ' || c == '\t') return Direction::Neutral;
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
    return Direction::Right_to_left;
  return Direction::Left_to_right;
}

// The index into cps of the code point at byte b of the line (its end_cp for the line's end).
std::size_t cp_index(const Layout &layout, const Layout::Line &l, std::int64_t b) {
  const auto first = layout.cps.begin() + static_cast<std::ptrdiff_t>(l.first_cp);
  const auto last = layout.cps.begin() + static_cast<std::ptrdiff_t>(l.end_cp);
  return static_cast<std::size_t>(std::lower_bound(first, last, b) - layout.cps.begin());
}

// The start of the cluster of the line that holds byte i (i itself at the line's end).
std::int64_t cluster_start(const Layout &layout, const Layout::Line &l, std::int64_t i) {
  if (i >= l.end) return l.end;
  return std::max(l.start, utf8::previous_grapheme_boundary(layout.text, i + 1));
}

// How far the line reaches from its left edge to byte b, in reading order.
double x_of(const Layout &layout, const Layout::Line &l, std::int64_t b) {
  return layout.span(l.first_cp, cp_index(layout, l, b));
}

}  // namespace

std::vector<Layout::Cluster> Layout::clusters(std::size_t index) const {
  const Line &l = lines[index];
  std::vector<Cluster> out;
  std::vector<Direction> directions;
  std::vector<double> widths;
  double reached = 0;
  for (std::int64_t b = l.start; b < l.end;) {
    const std::int64_t e = std::min(utf8::next_grapheme_boundary(text, b), l.end);
    const double x = x_of(*this, l, e);
    out.push_back({b, e, false, 0, 0});
    directions.push_back(direction_of(code_point_at(text, static_cast<std::size_t>(b))));
    widths.push_back(x - reached);
    reached = x;
    b = e;
  }
  // Neutrals between two clusters of one direction take it, others the paragraph's.
  const std::size_t n = out.size();
  const Direction own = right_to_left ? Direction::Right_to_left : Direction::Left_to_right;
  for (std::size_t k = 0; k < n;) {
    if (directions[k] != Direction::Neutral) {
      ++k;
      continue;
    }
    std::size_t j = k;
    while (j < n && directions[j] == Direction::Neutral) ++j;
    const Direction d = k > 0 && j < n && directions[k - 1] == directions[j] ? directions[j] : own;
    std::fill(directions.begin() + static_cast<std::ptrdiff_t>(k), directions.begin() + static_cast<std::ptrdiff_t>(j),
              d);
    k = j;
  }
  std::vector<int> levels(n);
  for (std::size_t k = 0; k < n; ++k) {
    out[k].right_to_left = directions[k] == Direction::Right_to_left;
    levels[k] = (right_to_left ? 1 : 0) + (directions[k] == own ? 0 : 1);
  }
  // Shown order (rule L2): from the highest level down to 1, every run at that level or
  // above reversed.
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  const int highest = n ? *std::max_element(levels.begin(), levels.end()) : 0;
  for (int level = highest; level >= 1; --level)
    for (std::size_t k = 0; k < n;) {
      if (levels[order[k]] < level) {
        ++k;
        continue;
      }
      std::size_t j = k;
      while (j < n && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(k), order.begin() + static_cast<std::ptrdiff_t>(j));
      k = j;
    }
  // Hanging spaces are shown last in the line's direction: left of a right-to-left frame.
  double x = l.x - (right_to_left ? reached - l.width : 0);
  for (std::size_t k : order) {
    out[k].x0 = x;
    x += widths[k];
    out[k].x1 = x;
  }
  return out;
}

namespace {

// How many code points from `first` (below `end`) make the longest run of whole grapheme
// clusters no longer than `most` code points; at least the first cluster.
std::size_t whole_clusters(const std::string &s, const std::vector<std::int64_t> &cps, std::size_t first,
                           std::size_t end, std::size_t most) {
  const std::int64_t end_byte = end < cps.size() ? cps[end] : static_cast<std::int64_t>(s.size());
  std::size_t taken = 0;
  for (std::int64_t b = cps[first]; b < end_byte;) {
    b = std::min(utf8::next_grapheme_boundary(s, b), end_byte);
    const auto k = static_cast<std::size_t>(std::lower_bound(cps.begin(), cps.end(), b) - cps.begin()) - first;
    if (k > most) return taken > 0 ? taken : k;
    taken = k;
  }
  return taken;
}

// What a headless line knows of its words as a whole: nothing.
struct Nothing {};

struct Segment {
  std::size_t begin;    // first code point
  std::size_t ink_end;  // one past the last code point that counts in the width
  std::size_t end;      // one past the trailing spaces
};

// A length at the default font size scaled to `font_size`, to the nearest 1/1024 point (as a
// typesetter's units are): at the default size, the length itself.
double scaled(double length, double font_size) {
  if (!(font_size > 0) || !std::isfinite(font_size)) return length;
  return std::round(length * font_size / default_font_size * 1024) / 1024;
}

std::shared_ptr<Layout> typeset(pl_text_style style, pl_size max_size, int line_break, std::string text) {
  auto layout = std::make_shared<Layout>();
  layout->text = std::move(text);
  layout->advance = scaled(advance, style.font_size);
  layout->line_box = scaled(line_box_height, style.font_size);
  const double line_box = layout->line_box;
  const std::string &s = layout->text;
  const double spacing = style.line_height - style.font_size;
  layout->ordered = spacing >= 0;
  if (s.empty()) {
    layout->empty = true;
    layout->lines.push_back(Layout::Line{0, 0, 0, 0, 0, 0});
    layout->height = line_box;
    return layout;
  }
  for (std::size_t i = 0; i < s.size(); i += utf8::sequence_length(s, i))
    layout->cps.push_back(static_cast<std::int64_t>(i));
  layout->has_tabs = s.find('\t') != std::string::npos;
  const auto &cps = layout->cps;
  const std::size_t n = cps.size();
  auto is_space = [&](std::size_t k) { return s[static_cast<std::size_t>(cps[k])] == ' '; };

  // Break opportunities, as segments: [begin, ink_end) counts in the width when the segment
  // ends a line, [ink_end, end) are its trailing spaces.
  const bool char_wrap = line_break == 1;
  std::vector<Segment> segments;
  for (std::size_t k = 0; k < n;) {
    const std::size_t begin = k;
    // Leading spaces (only ever at the paragraph start) are not trailing: they count in the
    // width like the word after them, or alone in a paragraph of spaces only.
    while (k < n && is_space(k)) ++k;
    if (k == n) {
      segments.push_back({begin, n, n});
      break;
    }
    if (char_wrap) {
      ++k;
    } else {
      while (k < n && !is_space(k)) ++k;
    }
    const std::size_t ink_end = k;
    while (k < n && is_space(k)) ++k;
    segments.push_back({begin, ink_end, k});
  }

  const bool wraps = !(line_break >= 2 && line_break <= 5);
  double max_width = max_size.width;
  if (std::isnan(max_width) || !wraps) max_width = std::numeric_limits<double>::infinity();

  struct Built {
    std::size_t first, end;
    double width;
  };
  std::vector<Built> built;
  // The segments as the greedy fill (os/line_fill.h) walks them, in code points: a line measures
  // from its first code point (a tab reaches to its stop), and a segment too wide for a line of
  // its own is broken at grapheme cluster boundaries, as many code points as fit.
  struct Segments {
    using Reach = os::Fill_reach<double, Nothing>;
    const Layout &layout;
    const std::vector<Segment> &all;
    std::size_t at = 0;
    bool done() const { return at == all.size(); }
    void next() { ++at; }
    std::int64_t start() const { return static_cast<std::int64_t>(all[at].begin); }
    std::int64_t end() const { return static_cast<std::int64_t>(all[at].end); }
    Reach reach(std::int64_t line_start, const Reach &) const {
      const auto first = static_cast<std::size_t>(line_start);
      return {layout.span(first, all[at].ink_end), layout.span(first, all[at].end), {}};
    }
    os::Fill_part<double, Nothing> part(std::int64_t line_start, double room) const {
      const Segment &seg = all[at];
      const auto from = static_cast<std::size_t>(line_start);
      const std::size_t ink = seg.ink_end - from;
      std::size_t most = 0;
      if (!layout.has_tabs) {
        const double fit = std::floor(room / layout.advance);
        most = fit >= 1 ? static_cast<std::size_t>(std::min(fit, 1e15)) : 0;
      } else {
        while (most < ink && layout.span(from, from + most + 1) <= room) ++most;
      }
      const std::size_t take = whole_clusters(layout.text, layout.cps, from, seg.ink_end, most);
      if (take >= ink) return {end(), {layout.span(from, seg.ink_end), layout.span(from, seg.end), {}}};
      const double width = layout.span(from, from + take);
      return {static_cast<std::int64_t>(from + take), {width, width, {}}};
    }
  };
  Segments walk{*layout, segments};
  os::fill_lines<double, Nothing>(
      walk, max_width, true, [](std::int64_t) { return false; },
      [&](std::int64_t first, std::int64_t end, double width, Nothing) {
        built.push_back({static_cast<std::size_t>(first), static_cast<std::size_t>(end), width});
      });

  double top = 0;
  for (const Built &b : built) {
    Layout::Line line;
    line.first_cp = b.first;
    line.end_cp = b.end;
    line.start = cps[b.first];
    line.end = b.end < n ? cps[b.end] : static_cast<std::int64_t>(s.size());
    line.width = b.width;
    line.top = top;
    top += line_box + spacing;
    layout->width = std::max(layout->width, b.width);
    layout->lines.push_back(line);
  }
  const double count = static_cast<double>(layout->lines.size());
  layout->height = count * line_box + (count - 1) * spacing;

  for (std::size_t i = 0; i < s.size(); i += utf8::sequence_length(s, i))
    if (direction_of(code_point_at(s, i)) == Direction::Right_to_left) layout->bidirectional = true;
  if (layout->bidirectional) {
    for (std::int64_t b = 0; b < static_cast<std::int64_t>(s.size()); b = utf8::next_grapheme_boundary(s, b)) {
      const Direction d = direction_of(code_point_at(s, static_cast<std::size_t>(b)));
      if (d == Direction::Neutral) continue;
      layout->right_to_left = d == Direction::Right_to_left;
      break;
    }
  }
  if (layout->right_to_left) {
    // Aligned right in the width (the widest line's when there is none).
    const double widest = layout->width;
    const double room = std::isfinite(max_size.width) && line_break != 2 ? max_size.width : widest;
    double left = std::numeric_limits<double>::infinity(), right = 0;
    for (Layout::Line &line : layout->lines) {
      line.x = std::max(0.0, room - line.width);
      left = std::min(left, line.x);
      right = std::max(right, line.x + line.width);
    }
    layout->left = left;
    layout->width = right - left;
  }
  return layout;
}

const Layout::Line &line_of(const pl_line *l) { return l->layout->lines[l->index]; }

}  // namespace
}  // namespace penlark::headless

using penlark::headless::Layout;
using Cluster = penlark::headless::Layout::Cluster;

extern "C" {

pl_text *typesetting_create(pl_text_style style, pl_size max_size, int line_break, const char *text, size_t text_len) {
  auto *t = new pl_text;
  t->layout = penlark::headless::typeset(style, max_size, line_break,
                                         std::string(text == nullptr ? "" : text, text == nullptr ? 0 : text_len));
  return t;
}

// The fixed-metric typesetter copies the text and reads it whole: the change is not needed.
pl_text *typesetting_create_lent(pl_text_style style, pl_size max_size, int line_break, const char *text,
                                 size_t text_len, pl_lent_bytes bytes, pl_text_change) {
  pl_text *t = typesetting_create(style, max_size, line_break, text, text_len);
  if (bytes.destroy) bytes.destroy(bytes.data);
  return t;
}

pl_line *typesetting_line(pl_text *text, size_t index) {
  if (index >= text->layout->lines.size()) return nullptr;
  auto *l = new pl_line;
  l->layout = text->layout;
  l->index = index;
  return l;
}

int64_t typesetting_line_index_of(pl_text *text, int64_t index, bool last) {
  const auto &lines = text->layout->lines;
  // Ranges are contiguous and ordered: the lines holding `index` are those from the first
  // whose end reaches it to the last whose start does.
  auto first =
      std::lower_bound(lines.begin(), lines.end(), index, [](const Layout::Line &l, int64_t at) { return l.end < at; });
  if (first == lines.end() || first->start > index) return -1;
  if (!last) return first - lines.begin();
  auto after =
      std::upper_bound(first, lines.end(), index, [](int64_t at, const Layout::Line &l) { return at < l.start; });
  return (after - lines.begin()) - 1;
}

size_t typesetting_line_nearest(pl_text *text, pl_point point) {
  const auto &lines = text->layout->lines;
  return penlark::os::nearest_line(lines.size(), point, text->layout->ordered, [&](std::size_t i) {
    const Layout::Line &l = lines[i];
    return pl_rect{l.x, l.top, l.width, text->layout->line_box};
  });
}

pl_rect typesetting_layout_frame(pl_text *text) {
  return {text->layout->left, 0, text->layout->width, text->layout->height};
}

pl_rect typesetting_render_frame(pl_text *text) { return typesetting_layout_frame(text); }

size_t typesetting_lines(pl_text *text, pl_line **lines, size_t capacity) {
  const std::size_t n = text->layout->lines.size();
  for (std::size_t i = 0; i < n && i < capacity; ++i) {
    auto *l = new pl_line;
    l->layout = text->layout;
    l->index = i;
    lines[i] = l;
  }
  return n;
}

pl_rect typesetting_line_layout_frame(pl_line *line) {
  const auto &l = penlark::headless::line_of(line);
  return {l.x, l.top, l.width, line->layout->line_box};
}

pl_range typesetting_line_character_range(pl_line *line) {
  const auto &l = penlark::headless::line_of(line);
  return {l.start, l.end};
}

pl_line_location typesetting_line_location(pl_line *line, pl_point point) {
  const Layout &layout = *line->layout;
  const auto &l = penlark::headless::line_of(line);
  if (layout.empty || l.end_cp == l.first_cp || std::isnan(point.x)) return {l.start, 0.0};
  const double x = point.x;
  if (layout.bidirectional) {
    const auto clusters = layout.clusters(line->index);
    const Cluster *under = &clusters.front();
    double left = clusters.front().x0, right = clusters.front().x1;
    for (const Cluster &c : clusters) {
      left = std::min(left, c.x0);
      right = std::max(right, c.x1);
    }
    const double at = std::clamp(x, left, right);
    for (const Cluster &c : clusters)
      if ((c.x0 <= at && at < c.x1) || (at == right && c.x1 == right)) {
        under = &c;
        break;
      }
    const double fraction = (under->right_to_left ? under->x1 - at : at - under->x0) / (under->x1 - under->x0);
    return {under->start, std::clamp(fraction, 0.0, 1.0)};
  }
  if (!(x >= 0)) return {l.start, 0.0};
  // The code point whose box [start, end) holds x, then the cluster holding it.
  std::size_t k = l.end_cp - 1;
  if (!layout.has_tabs) {
    const double count = static_cast<double>(l.end_cp - l.first_cp);
    if (x < layout.advance * count) k = l.first_cp + static_cast<std::size_t>(std::floor(x / layout.advance));
  } else {
    for (std::size_t j = l.first_cp; j < l.end_cp; ++j)
      if (x < layout.span(l.first_cp, j + 1)) {
        k = j;
        break;
      }
  }
  const std::int64_t start = penlark::headless::cluster_start(layout, l, layout.cps[k]);
  const std::int64_t end = std::min(penlark::utf8::next_grapheme_boundary(layout.text, start), l.end);
  const double x0 = penlark::headless::x_of(layout, l, start), x1 = penlark::headless::x_of(layout, l, end);
  return {start, std::clamp((x - x0) / (x1 - x0), 0.0, 1.0)};
}

pl_point typesetting_line_point(pl_line *line, int64_t index) {
  const Layout &layout = *line->layout;
  const auto &l = penlark::headless::line_of(line);
  if (layout.empty) return {0, 0};
  const int64_t i = penlark::headless::cluster_start(layout, l, std::clamp(index, l.start, l.end));
  if (!layout.bidirectional) return {penlark::headless::x_of(layout, l, i), 0};
  // Pango's strong cursor: where text of the line's direction typed at i would go.
  const auto clusters = layout.clusters(line->index);
  const bool rtl = layout.right_to_left;
  std::size_t k = 0;
  while (k < clusters.size() && clusters[k].start < i) ++k;
  const bool before_with_line = k == 0 || clusters[k - 1].right_to_left == rtl;
  const bool at_with_line = k < clusters.size() && clusters[k].right_to_left == rtl;
  double x = 0;
  if (at_with_line && before_with_line)
    x = clusters[k].leading();
  else if (k == 0)
    x = rtl ? l.x + l.width : l.x;
  else if (before_with_line)
    x = clusters[k - 1].trailing();
  else
    x = k < clusters.size() ? clusters[k].leading() : rtl ? l.x : l.x + l.width;
  return {x, 0};
}

size_t typesetting_line_spans(pl_line *line, int64_t start, int64_t end, pl_span *spans, size_t capacity) {
  const Layout &layout = *line->layout;
  const auto &l = penlark::headless::line_of(line);
  const int64_t from = std::clamp(start, l.start, l.end), to = std::clamp(end, from, l.end);
  if (layout.empty || from == to) return 0;
  std::vector<std::pair<double, double>> boxes;
  if (!layout.bidirectional) {
    boxes.emplace_back(typesetting_line_point(line, from).x, typesetting_line_point(line, to).x);
  } else {
    for (const Cluster &c : layout.clusters(line->index))
      if (c.start < to && c.end > from) boxes.emplace_back(c.x0, c.x1);
    std::sort(boxes.begin(), boxes.end());
  }
  std::size_t n = 0;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (n > 0 && boxes[k].first <= boxes[n - 1].second) {
      boxes[n - 1].second = std::max(boxes[n - 1].second, boxes[k].second);
      continue;
    }
    boxes[n++] = boxes[k];
  }
  for (std::size_t k = 0; k < n && k < capacity; ++k) spans[k] = {boxes[k].first, boxes[k].second - boxes[k].first};
  return n;
}

}  // extern "C"
