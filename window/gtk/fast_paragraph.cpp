#include "window/gtk/fast_paragraph.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>

#include "window/gtk/shaping_cache.h"
#include "window/gtk/shell_internal.h"

namespace penlark::gtk {
namespace {

bool sets_character(gunichar c) {
  if (c == ' ') return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SPACE_SEPARATOR:
      return false;
    default:
      break;
  }
  switch (g_unichar_get_script(c)) {
    case G_UNICODE_SCRIPT_LATIN:
    case G_UNICODE_SCRIPT_GREEK:
    case G_UNICODE_SCRIPT_CYRILLIC:
    case G_UNICODE_SCRIPT_COMMON:
      break;
    default:
      return false;
  }
  return embedded_face_has(c);
}

// The answer for every character below U+3000, worked out on first use.
bool sets(gunichar c) {
  constexpr gunichar table_size = 0x3000;
  static std::array<signed char, table_size> known{};  // 0 unknown, 1 yes, -1 no
  if (c >= table_size) return sets_character(c);
  signed char &k = known[c];
  if (k == 0) k = sets_character(c) ? 1 : -1;
  return k > 0;
}

bool is_continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// Calls f(shaped part, its start, from, to, pen) for each word (or part of a broken word) on
// the line, [from, to) being the bytes of the part to use and pen the x of its start from
// the line's left edge.
template <class F>
void for_each_part(const Fast_paragraph &p, std::string_view text, std::size_t line, F f) {
  const Broken_line &l = p.lines[line];
  auto it = std::upper_bound(p.words.begin(), p.words.end(), l.start,
                             [](std::uint32_t at, const Word_span &w) { return at < w.start; });
  if (it != p.words.begin()) --it;
  std::int64_t pen = 0;
  for (; it != p.words.end() && it->start < l.end; ++it) {
    // A word broken between characters is shaped part by part.
    const std::uint32_t start = std::max(l.start, it->start), end = std::min(l.end, it->end);
    const Shaped_word &w = shaped_word(text.substr(start, end - start));
    f(w, start, 0u, end - start, pen);
    pen += w.advance;
  }
}

}  // namespace

bool fast_path_sets(std::string_view text, int line_break) {
  if (line_break >= 1 && line_break <= 5) return false;
  if (text.empty() || text[0] == ' ') return false;
  const char *s = text.data();
  const char *end = s + text.size();
  char previous = 0;
  for (const char *q = s; q < end;) {
    const auto b = static_cast<unsigned char>(*q);
    if (b < 0x80) {
      if (b == ' ' ? previous == ' ' : (b < 0x21 || b == 0x7F)) return false;
      previous = static_cast<char>(b);
      ++q;
      continue;
    }
    if (!sets(g_utf8_get_char(q))) return false;
    previous = 0;
    q = g_utf8_next_char(q);
  }
  return true;
}

Fast_paragraph fast_typeset(std::string_view text, std::int64_t width) {
  Fast_paragraph p;
  p.words = words_of(text);
  p.lines = break_lines(text, p.words, width);
  return p;
}

Line_carets fast_line_carets(const Fast_paragraph &p, std::string_view text, std::size_t line) {
  Line_carets c;
  const Broken_line &l = p.lines[line];
  for_each_part(p, text, line,
                [&](const Shaped_word &w, std::uint32_t start, std::uint32_t from, std::uint32_t to, std::int64_t pen) {
                  for (std::uint32_t b = from; b < to; ++b) {
                    if (is_continuation(text[start + b])) continue;
                    c.offsets.push_back(start + b);
                    c.x.push_back(pen + w.caret[b] - w.caret[from]);
                  }
                });
  c.offsets.push_back(l.end);
  c.x.push_back(l.width);  // the hanging space of a wrapped line ends where it starts
  return c;
}

const Fast_line_metrics &fast_line_metrics() {
  static const Fast_line_metrics metrics = [] {
    PangoLayout *layout = pango_layout_new(typesetting_context());
    pango_layout_set_font_description(layout, typesetting_font_description());
    pango_layout_set_text(layout, "x", 1);
    PangoLayoutIter *it = pango_layout_get_iter(layout);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    Fast_line_metrics m{logical.height, pango_layout_iter_get_baseline(it) - logical.y};
    pango_layout_iter_free(it);
    g_object_unref(layout);
    return m;
  }();
  return metrics;
}

void fast_draw_line(cairo_t *cr, const Fast_paragraph &p, std::string_view text, std::size_t line, double x, double y) {
  static std::vector<cairo_glyph_t> glyphs;
  glyphs.clear();
  const double baseline = y + pango_units_to_double(fast_line_metrics().baseline);
  for_each_part(
      p, text, line, [&](const Shaped_word &w, std::uint32_t, std::uint32_t from, std::uint32_t to, std::int64_t pen) {
        std::int64_t gx = 0;
        for (const Shaped_glyph &g : w.glyphs) {
          if (g.cluster >= from && g.cluster < to && g.glyph != PANGO_GLYPH_EMPTY)
            glyphs.push_back({g.glyph, x + static_cast<double>(pen + gx - w.caret[from] + g.x_offset) / PANGO_SCALE,
                              baseline + static_cast<double>(g.y_offset) / PANGO_SCALE});
          gx += g.x_advance;
        }
      });
  if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
}

Ink fast_line_ink(const Fast_paragraph &p, std::string_view text, std::size_t line) {
  Ink ink;
  bool inked = false;
  const std::int64_t baseline = fast_line_metrics().baseline;
  hb_font_t *font = embedded_hb_font();
  for_each_part(p, text, line,
                [&](const Shaped_word &w, std::uint32_t, std::uint32_t from, std::uint32_t to, std::int64_t pen) {
                  std::int64_t gx = 0;
                  for (const Shaped_glyph &g : w.glyphs) {
                    hb_glyph_extents_t e;
                    if (g.cluster >= from && g.cluster < to && hb_font_get_glyph_extents(font, g.glyph, &e) &&
                        e.width != 0 && e.height != 0) {
                      const std::int64_t left = pen + gx - w.caret[from] + g.x_offset + e.x_bearing;
                      const std::int64_t top = baseline + g.y_offset - e.y_bearing;
                      const std::int64_t right = left + e.width, bottom = top - e.height;
                      if (!inked) ink = {left, top, 0, 0};
                      const std::int64_t x0 = std::min(ink.x, left), y0 = std::min(ink.y, top);
                      const std::int64_t x1 = std::max(inked ? ink.x + ink.width : right, right);
                      const std::int64_t y1 = std::max(inked ? ink.y + ink.height : bottom, bottom);
                      ink = {x0, y0, x1 - x0, y1 - y0};
                      inked = true;
                    }
                    gx += g.x_advance;
                  }
                });
  return ink;
}

}  // namespace penlark::gtk
