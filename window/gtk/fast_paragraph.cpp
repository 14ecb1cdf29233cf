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
  const bool own = embedded_face_has(c);
  switch (g_unichar_get_script(c)) {
    case G_UNICODE_SCRIPT_COMMON:
      // Symbols and punctuation of a fallback face only in the CJK punctuation and
      // full-width blocks (others may be emoji, which Pango picks faces for differently).
      if (own) return true;
      if (!((c >= 0x3001 && c <= 0x303F && c != 0x3030 && c != 0x303D) || (c >= 0xFF01 && c <= 0xFF64))) return false;
      break;
    case G_UNICODE_SCRIPT_LATIN:
    case G_UNICODE_SCRIPT_GREEK:
    case G_UNICODE_SCRIPT_CYRILLIC:
      if (own) return true;
      break;
    case G_UNICODE_SCRIPT_HAN:
    case G_UNICODE_SCRIPT_HIRAGANA:
    case G_UNICODE_SCRIPT_BOPOMOFO:
    case G_UNICODE_SCRIPT_ARMENIAN:
    case G_UNICODE_SCRIPT_GEORGIAN:
      break;
    case G_UNICODE_SCRIPT_HANGUL:
      // Whole syllables only: conjoining jamo make graphemes of several characters.
      if (c < 0xAC00 || c > 0xD7A3) return false;
      break;
    case G_UNICODE_SCRIPT_KATAKANA:
      if (c == 0xFF9E || c == 0xFF9F) return false;  // half-width sound marks extend a grapheme
      break;
    default:
      return false;
  }
  return true;
}

// The answer for every character of the Basic Multilingual Plane, worked out on first use.
bool sets(gunichar c) {
  constexpr gunichar table_size = 0x10000;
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
  const Broken_line l = p.lines[line];
  std::size_t first = p.words.upper_bound(l.start);
  if (first > 0) --first;
  std::int64_t pen = 0;
  for (auto it = p.words.from(first); !it.done() && it.get().start < l.end; it.next()) {
    // A word broken between characters is shaped part by part.
    const Word_span word = it.get();
    const std::uint32_t start = std::max(l.start, word.start), end = std::min(l.end, word.end);
    const Shaped_word &w = shaped_word(text.substr(start, end - start), text.substr(end));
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
  p.words = Word_table(words_of(text));
  p.lines = Line_table(break_lines(text, p.words, width));
  return p;
}

Line_carets fast_line_carets(const Fast_paragraph &p, std::string_view text, std::size_t line) {
  Line_carets c;
  const Broken_line l = p.lines[line];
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

void fast_draw_line(cairo_t *cr, const Fast_paragraph &p, std::string_view text, std::size_t line, double x,
                    double baseline) {
  static std::vector<cairo_glyph_t> glyphs;
  glyphs.clear();
  auto flush = [&] {
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    glyphs.clear();
  };
  PangoGlyphString *run = nullptr;
  for_each_part(p, text, line,
                [&](const Shaped_word &w, std::uint32_t, std::uint32_t from, std::uint32_t to, std::int64_t pen) {
                  std::int64_t gx = 0;
                  for (std::size_t i = 0; i < w.glyphs.size();) {
                    const Shaped_glyph &g = w.glyphs[i];
                    const double gx_px = x + static_cast<double>(pen + gx - w.caret[from]) / PANGO_SCALE;
                    if (g.face == 0) {
                      if (g.cluster >= from && g.cluster < to && g.glyph != PANGO_GLYPH_EMPTY)
                        glyphs.push_back({g.glyph, gx_px + static_cast<double>(g.x_offset) / PANGO_SCALE,
                                          baseline + static_cast<double>(g.y_offset) / PANGO_SCALE});
                      gx += g.x_advance;
                      ++i;
                      continue;
                    }
                    // A run of one fallback face: Pango draws it (its glyphs may be hex boxes).
                    if (!run) run = pango_glyph_string_new();
                    pango_glyph_string_set_size(run, 0);
                    double run_x = gx_px;
                    std::size_t j = i;
                    for (; j < w.glyphs.size() && w.glyphs[j].face == g.face; ++j) {
                      const Shaped_glyph &h = w.glyphs[j];
                      if (h.cluster >= from && h.cluster < to) {
                        if (run->num_glyphs == 0)
                          run_x = x + static_cast<double>(pen + gx - w.caret[from]) / PANGO_SCALE;
                        const int n = run->num_glyphs;
                        pango_glyph_string_set_size(run, n + 1);
                        run->glyphs[n].glyph = h.glyph;
                        run->glyphs[n].geometry = {h.x_advance, h.x_offset, h.y_offset};
                        run->glyphs[n].attr = {};
                        run->glyphs[n].attr.is_cluster_start = 1;
                        run->log_clusters[n] = static_cast<int>(h.cluster);
                      }
                      gx += h.x_advance;
                    }
                    i = j;
                    if (run->num_glyphs == 0) continue;
                    flush();
                    cairo_scaled_font_t *own = cairo_get_scaled_font(cr);
                    cairo_scaled_font_reference(own);
                    cairo_move_to(cr, run_x, baseline);
                    pango_cairo_show_glyph_string(cr, shaping_face(g.face), run);
                    cairo_set_scaled_font(cr, own);
                    cairo_scaled_font_destroy(own);
                  }
                });
  flush();
  if (run) pango_glyph_string_free(run);
}

}  // namespace penlark::gtk
