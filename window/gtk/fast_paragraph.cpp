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

// Calls f(word, start, end) for each word on the line, [start, end) being the part of it on
// the line (a word broken between characters is shaped part by part).
template <class F>
void for_each_word(const Word_table &words, const Broken_line &l, F f) {
  std::size_t first = words.upper_bound(l.start);
  if (first > 0) --first;
  for (auto it = words.from(first); !it.done() && it.get().start < l.end; it.next()) {
    const Word_span word = it.get();
    f(word, std::max(l.start, word.start), std::min(l.end, word.end));
  }
}

// Calls f(shaped part, its start, from, to, pen) for each word (or part of a broken word) on
// the line, [from, to) being the bytes of the part to use and pen the x of its start from
// the line's left edge.
template <class F>
void for_each_part(const Word_table &words, std::string_view text, const Broken_line &l, F f) {
  std::int64_t pen = 0;
  for_each_word(words, l, [&](const Word_span &, std::uint32_t start, std::uint32_t end) {
    const Shaped_word &w = shaped_word(text.substr(start, end - start), text.substr(end));
    f(w, start, 0u, end - start, pen);
    pen += w.advance;
  });
}

// Where the runs of a line go (baselines.h): the baseline its first run's script uses, as that
// run's face puts it.
struct Lineup {
  unsigned tag = 0;
  std::int32_t baseline = 0;
  // How far up the embedded face's runs go: it has no table of baselines, so its are the same
  // in every script and language.
  std::int32_t embedded_up = 0;

  // How far up (Pango units) the glyphs of `run` of a part go; a part HarfBuzz shaped (no
  // runs) is one run of the embedded face.
  std::int32_t up(const Shaped_word &w, std::size_t run) const {
    if (w.runs.empty()) return embedded_up;
    const Glyph_run &r = w.runs[run];
    return baseline - face_baseline(r.face, tag, r.script, r.language);
  }
};

Lineup lineup_for(std::uint8_t script, std::uint16_t face, PangoLanguage *language) {
  Lineup l;
  l.tag = line_baseline_tag(script);
  l.baseline = face_baseline(face, l.tag, script, language);
  l.embedded_up = l.baseline - face_baseline(0, l.tag, script, nullptr);
  return l;
}

// The paragraph's scripts: those known, or made when first asked for.
struct Scripts_when_needed {
  std::string_view text;
  const Paragraph_scripts &known;
  std::optional<Paragraph_scripts> made;
  const Paragraph_scripts &get() {
    if (!known.empty()) return known;
    if (!made) made.emplace(text);
    return *made;
  }
};

// The lineup of a line whose first part starts at `start`: `first`, or (null) a part of the
// embedded face alone, in the script Pango gives its first character.
Lineup lineup_of(const Shaped_word *first, std::uint32_t start, Scripts_when_needed &scripts) {
  if (!first || first->runs.empty()) {
    auto script = static_cast<std::uint8_t>(g_unichar_get_script(g_utf8_get_char(scripts.text.data() + start)));
    if (takes_script_from_context(static_cast<GUnicodeScript>(script))) script = scripts.get().at(start);
    return lineup_for(script, 0, nullptr);
  }
  const Glyph_run &r = first->runs.front();
  return lineup_for(r.script, r.face, r.language);
}

// The lineup of a line of a paragraph in several faces.
Lineup lineup_of(const Word_table &words, const Broken_line &l, Scripts_when_needed &scripts) {
  std::optional<Lineup> lineup;
  const std::string_view text = scripts.text;
  for_each_word(words, l, [&](const Word_span &word, std::uint32_t start, std::uint32_t end) {
    if (lineup) return;
    lineup = lineup_of(word.fallback ? &shaped_word(text.substr(start, end - start), text.substr(end)) : nullptr,
                       start, scripts);
  });
  return lineup ? *lineup : Lineup{};
}

// The bytes of run `i` of a part of `size` bytes.
std::pair<std::uint32_t, std::uint32_t> run_bytes(const Shaped_word &w, std::size_t i, std::uint32_t size) {
  const std::uint32_t from = w.glyphs[w.runs[i].first_glyph].cluster;
  const std::uint32_t to = i + 1 < w.runs.size() ? w.glyphs[w.runs[i + 1].first_glyph].cluster : size;
  return {from, to};
}

}  // namespace

bool uses_fallback_faces(const std::vector<Word_span> &words) {
  return std::any_of(words.begin(), words.end(), [](const Word_span &w) { return w.fallback != 0; });
}

bool line_up(std::string_view text, const Word_table &words, Paragraph_scripts &paragraph_scripts,
             std::vector<Broken_line> &lines) {
  Scripts_when_needed scripts{text, paragraph_scripts, std::nullopt};
  for (Broken_line &l : lines) {
    bool agree = true;
    std::optional<Lineup> lineup;
    Line_box box;
    auto hold = [&](std::uint16_t run_box, std::int32_t up) {
      reach_moved(up);
      box.ascent = std::max(box.ascent, line_box(run_box).ascent + up);
      box.descent = std::max(box.descent, line_box(run_box).descent - up);
    };
    for_each_word(words, l, [&](const Word_span &word, std::uint32_t start, std::uint32_t end) {
      // A word of the embedded face alone is one run, of its box (whichever part).
      if (!word.fallback) {
        if (!lineup) lineup = lineup_of(nullptr, start, scripts);
        hold(word.box, lineup->embedded_up);
        return;
      }
      const Shaped_word &w = shaped_word(text.substr(start, end - start), text.substr(end));
      if (!lineup) lineup = lineup_of(&w, start, scripts);
      if (w.runs.empty()) hold(w.box, lineup->embedded_up);  // a part of it may be of the embedded face alone
      // Pango's scripts for the part and for the character after it, if that decided the
      // face of its last space.
      for (std::size_t i = 0; i < w.runs.size(); ++i) {
        const auto [from, to] = run_bytes(w, i, end - start);
        if (w.runs[i].contextual) agree = agree && scripts.get().all(start + from, start + to, w.runs[i].script);
        hold(w.runs[i].box, lineup->up(w, i));
      }
      if (w.next_script != no_script && end < text.size()) agree = agree && scripts.get().at(end) == w.next_script;
    });
    if (!agree) return false;
    if (lineup) l.box = box_number(box);
  }
  if (scripts.made) paragraph_scripts = std::move(*scripts.made);
  return true;
}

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

std::optional<Fast_paragraph> fast_typeset(std::string_view text, std::int64_t width) {
  Fast_paragraph p;
  const std::vector<Word_span> words = words_of(text);
  p.words = Word_table(words);
  std::vector<Broken_line> lines = break_lines(text, p.words, width);
  if (uses_fallback_faces(words)) {
    p.lined_up = true;
    if (!line_up(text, p.words, p.scripts, lines)) return std::nullopt;
  }
  p.lines = Line_table(lines);
  return p;
}

Line_carets fast_line_carets(const Fast_paragraph &p, std::string_view text, std::size_t line) {
  Line_carets c;
  const Broken_line l = p.lines[line];
  for_each_part(p.words, text, l,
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
  // The line's origin as Pango's renderer takes it, from the current point: rounded to
  // cairo's fixed point (a glyph near half a pixel may otherwise land a pixel away).
  cairo_move_to(cr, x, baseline);
  cairo_get_current_point(cr, &x, &baseline);
  const Broken_line l = p.lines[line];
  std::optional<Lineup> lineup;
  // (A line whose lineup needs the paragraph's scripts had them made when it was typeset.)
  Scripts_when_needed scripts{text, p.scripts, std::nullopt};
  if (p.lined_up) lineup = lineup_of(p.words, l, scripts);
  for_each_part(p.words, text, l,
                [&](const Shaped_word &w, std::uint32_t, std::uint32_t from, std::uint32_t to, std::int64_t pen) {
                  std::int64_t gx = 0;
                  std::size_t r = 0;  // the run of glyph i, when Pango shaped the part
                  auto run_of = [&](std::size_t i) {
                    while (r + 1 < w.runs.size() && w.runs[r + 1].first_glyph <= i) ++r;
                    return r;
                  };
                  // How far up glyph i's run goes to line up with the line's first run.
                  auto up_of = [&](std::size_t i) {
                    const std::size_t of = run_of(i);
                    return lineup ? lineup->up(w, of) : 0;
                  };
                  for (std::size_t i = 0; i < w.glyphs.size();) {
                    const Shaped_glyph &g = w.glyphs[i];
                    const double gx_px = x + static_cast<double>(pen + gx - w.caret[from]) / PANGO_SCALE;
                    if (g.face == 0) {
                      if (g.cluster >= from && g.cluster < to && g.glyph != PANGO_GLYPH_EMPTY)
                        glyphs.push_back({g.glyph, gx_px + static_cast<double>(g.x_offset) / PANGO_SCALE,
                                          baseline + static_cast<double>(g.y_offset - up_of(i)) / PANGO_SCALE});
                      gx += g.x_advance;
                      ++i;
                      continue;
                    }
                    // A run of one fallback face: Pango draws it (its glyphs may be hex boxes).
                    if (!run) run = pango_glyph_string_new();
                    pango_glyph_string_set_size(run, 0);
                    // Drawn from the line's origin, each glyph offset by its place in the line
                    // and its run's move, as Pango's renderer places a run.
                    const std::int32_t up = up_of(i);
                    int place = 0;  // the first glyph's x on the line
                    const std::size_t run_end =
                        r + 1 < w.runs.size() ? w.runs[r + 1].first_glyph : w.glyphs.size();
                    std::size_t j = i;
                    for (; j < run_end && w.glyphs[j].face == g.face; ++j) {
                      const Shaped_glyph &h = w.glyphs[j];
                      if (h.cluster >= from && h.cluster < to) {
                        if (run->num_glyphs == 0) place = static_cast<int>(pen + gx - w.caret[from]);
                        const int n = run->num_glyphs;
                        pango_glyph_string_set_size(run, n + 1);
                        run->glyphs[n].glyph = h.glyph;
                        run->glyphs[n].geometry = {h.x_advance, h.x_offset + place, h.y_offset - up};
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
                    cairo_move_to(cr, x, baseline);
                    pango_cairo_show_glyph_string(cr, shaping_face(g.face), run);
                    cairo_set_scaled_font(cr, own);
                    cairo_scaled_font_destroy(own);
                  }
                });
  flush();
  if (run) pango_glyph_string_free(run);
}

}  // namespace penlark::gtk
