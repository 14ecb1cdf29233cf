// The fixed-metric typesetter (metrics documented in headless.h).
#include <algorithm>
#include <cmath>
#include <limits>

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
  std::size_t line_first = 0;
  double line_width = 0;
  bool line_has = false;
  auto close_line = [&](std::size_t end) {
    built.push_back({line_first, end, line_width});
    line_first = end;
    line_width = 0;
    line_has = false;
  };
  for (Segment seg : segments) {
    while (true) {
      double width = layout->span(line_first, seg.ink_end);
      if (width <= max_width) {
        line_width = width;
        line_has = true;
        break;
      }
      if (line_has) {  // the segment starts the next line
        close_line(seg.begin);
        continue;
      }
      // Too wide on a line of its own: break at grapheme cluster boundaries, as many code points
      // as fit (a tab reaching to its stop).
      const std::size_t ink = seg.ink_end - seg.begin;
      std::size_t most = 0;
      if (!layout->has_tabs) {
        const double fit = std::floor(max_width / layout->advance);
        most = fit >= 1 ? static_cast<std::size_t>(std::min(fit, 1e15)) : 0;
      } else {
        while (most < ink && layout->span(seg.begin, seg.begin + most + 1) <= max_width) ++most;
      }
      const std::size_t take = whole_clusters(s, cps, seg.begin, seg.ink_end, most);
      if (take >= ink) {
        line_width = layout->span(seg.begin, seg.ink_end);
        line_has = true;
        break;
      }
      line_width = layout->span(seg.begin, seg.begin + take);
      close_line(seg.begin + take);
      seg.begin += take;
    }
  }
  if (line_first < n || built.empty()) built.push_back({line_first, n, line_width});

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
  return layout;
}

const Layout::Line &line_of(const pl_line *l) { return l->layout->lines[l->index]; }

}  // namespace
}  // namespace penlark::headless

using penlark::headless::Layout;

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
    return pl_rect{0, l.top, l.width, text->layout->line_box};
  });
}

pl_rect typesetting_layout_frame(pl_text *text) { return {0, 0, text->layout->width, text->layout->height}; }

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
  return {0, l.top, l.width, line->layout->line_box};
}

pl_range typesetting_line_character_range(pl_line *line) {
  const auto &l = penlark::headless::line_of(line);
  return {l.start, l.end};
}

pl_line_location typesetting_line_location(pl_line *line, pl_point point) {
  const Layout &layout = *line->layout;
  const auto &l = penlark::headless::line_of(line);
  if (layout.empty || l.end_cp == l.first_cp) return {l.start, 0.0};
  const double x = point.x;
  if (!(x >= 0)) return {l.start, 0.0};
  if (!layout.has_tabs) {
    const double count = static_cast<double>(l.end_cp - l.first_cp);
    const double advance = layout.advance;
    if (x >= advance * count) return {layout.cps[l.end_cp - 1], 1.0};
    const double k = std::floor(x / advance);
    const auto ki = static_cast<std::size_t>(k);
    return {layout.cps[l.first_cp + ki], (x - advance * k) / advance};
  }
  // The code point whose box [start, end) holds x.
  for (std::size_t k = l.first_cp; k < l.end_cp; ++k) {
    const double start = layout.span(l.first_cp, k);
    const double end = layout.span(l.first_cp, k + 1);
    if (x < end) return {layout.cps[k], (x - start) / (end - start)};
  }
  return {layout.cps[l.end_cp - 1], 1.0};
}

pl_point typesetting_line_point(pl_line *line, int64_t index) {
  const Layout &layout = *line->layout;
  const auto &l = penlark::headless::line_of(line);
  if (layout.empty) return {0, 0};
  const int64_t i = std::clamp(index, l.start, l.end);
  std::size_t before = l.end_cp - l.first_cp;
  if (i < l.end) {
    // The code points starting at or before i, less the one that holds i.
    auto first = layout.cps.begin() + static_cast<std::ptrdiff_t>(l.first_cp);
    auto last = layout.cps.begin() + static_cast<std::ptrdiff_t>(l.end_cp);
    before = static_cast<std::size_t>(std::upper_bound(first, last, i) - first) - 1;
  }
  return {layout.span(l.first_cp, l.first_cp + before), 0};
}

}  // extern "C"
