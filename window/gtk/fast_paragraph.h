// A paragraph typeset from cached word widths (shaping_cache.h, line_breaking.h) and drawn
// glyph by glyph with Cairo: the fast path for text the embedded face sets by itself.
//
// It answers exactly as Pango would for that text; whatever it cannot set exactly goes to
// Pango (fast_path_sets says which). The paragraph keeps, per line, its range and width
// only; the carets and glyphs of a line are made when that line is queried or drawn.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "window/gtk/baselines.h"
#include "window/gtk/line_breaking.h"
#include "window/gtk/shaping_cache.h"

namespace penlark::gtk {

// True when every character is of a left-to-right script that needs no complex shaping and
// is set exactly: Latin, Greek, Cyrillic and the common punctuation and digits the embedded
// face has; Han, kana, Bopomofo, Hangul syllables, Armenian and Georgian, CJK punctuation and
// full-width forms, and Latin, Greek or Cyrillic letters it lacks, in the fallback face Pango
// picks. No combining marks, controls or format characters, and the spaces are single U+0020
// spaces after the first character. Only the word-wrap line-break codes qualify.
bool fast_path_sets(std::string_view text, int line_break);

// What a run of lines adds up to: their boxes' heights one above the other (without the
// spacing between them), and the widest line's width.
struct Line_sum {
  std::int64_t height = 0;
  std::int64_t widest = 0;
  static Line_sum of(const Broken_line &l) {
    const Line_box &box = line_box(l.box);
    return {box.ascent + box.descent, l.width};
  }
  friend Line_sum operator+(const Line_sum &a, const Line_sum &b) {
    return {a.height + b.height, std::max(a.widest, b.widest)};
  }
};
using Line_table = Span_table<Broken_line, Line_sum>;

// A paragraph's words and lines, in pieces that the next version of the paragraph shares
// (incremental_breaking.h).
struct Fast_paragraph {
  Word_table words;
  Line_table lines;
  // Whether some of it is set in a fallback face: the runs of each line are then lined up on
  // one baseline (baselines.h); and Pango's scripts of its text, when a line's lineup or a
  // word's faces depend on them (empty otherwise).
  bool lined_up = false;
  Paragraph_scripts scripts;
};

// True when some of the words is set in a fallback face.
bool uses_fallback_faces(const std::vector<Word_span> &words);

// `width` in Pango units, negative for none. Nothing when a word shaped alone was itemised in
// other scripts than Pango gives its characters in the paragraph (punctuation takes the script
// of the text around it): its faces and baselines could then differ from Pango's.
std::optional<Fast_paragraph> fast_typeset(std::string_view text, std::int64_t width);

// For a paragraph set in more than one face: gives each line the box of its runs lined up as
// Pango lines them up; false when a word on them was shaped alone in other scripts than the
// paragraph's (see fast_typeset). `scripts`, the paragraph's scripts, is made when first
// needed.
bool line_up(std::string_view text, const Word_table &words, Paragraph_scripts &scripts,
             std::vector<Broken_line> &lines);

// The x of every character start on a line and of its end, in Pango units from the line's
// left edge; the hanging space of a wrapped line has no width.
struct Line_carets {
  std::vector<std::uint32_t> offsets;  // the character starts, then the line's end
  std::vector<std::int64_t> x;         // one per offset
};
Line_carets fast_line_carets(const Fast_paragraph &p, std::string_view text, std::size_t line);

// Draws line `line` with its left edge at x and its baseline at y (pixels).
void fast_draw_line(cairo_t *cr, const Fast_paragraph &p, std::string_view text, std::size_t line, double x,
                    double baseline);

}  // namespace penlark::gtk
