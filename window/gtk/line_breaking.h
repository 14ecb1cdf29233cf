// Lines from cached word widths: the paragraph's Unicode line-break opportunities (Pango's
// default break rules, UAX #14), then a greedy fill of the width, as Pango fills it in its
// "words, else graphemes" wrap mode:
// - a line takes whole words while they fit; the space that ends a wrapped line hangs (it
//   counts neither in the fit nor in the line's width);
// - a word that fits no line on its own is broken between graphemes: each line takes as
//   many of its characters as fit, at least one;
// - no hyphen is ever added.
// Widths are Pango units of the embedded font (see shaping_cache.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "window/gtk/span_table.h"

namespace penlark::gtk {

// The text between two break opportunities, with the spaces after it.
struct Word_span {
  std::uint32_t start = 0, end = 0;  // byte offsets in the paragraph
  std::int32_t advance = 0;
  // The width of its final space, if it ends with one (a space is far narrower than 32768
  // units, twice the font's size); whether it is set in a fallback face (in part); and its
  // glyphs' logical box (shaping_cache.h): 16 bytes in all, as a long paragraph has hundreds
  // of thousands of words.
  std::uint16_t hang : 15 = 0;
  std::uint16_t fallback : 1 = 0;
  std::uint16_t box = 0;
  friend bool operator==(const Word_span &, const Word_span &) = default;
};

struct Broken_line {
  std::uint32_t start = 0, end = 0;  // byte offsets, end exclusive
  std::int64_t width = 0;            // without the hanging space of a wrapped line
  std::uint16_t box = 0;             // the union of its glyphs' logical boxes
  friend bool operator==(const Broken_line &, const Broken_line &) = default;
};

// A paragraph's words in pieces shared between its versions (span_table.h).
using Word_table = Span_table<Word_span>;

// The words of a paragraph (valid UTF-8), cut at its line-break opportunities. `after`: the
// text that follows when `text` is a part of a paragraph.
std::vector<Word_span> words_of(std::string_view text, std::string_view after = {});

// The lines of those words in `width` units (negative: no limit).
std::vector<Broken_line> break_lines(std::string_view text, const Word_table &words, std::int64_t width);

// The same from word `first` (which starts a line), stopping before a line that would start
// at a word start for which `stop` answers true (`stopped` then says so).
struct Broken_lines {
  std::vector<Broken_line> lines;
  bool stopped = false;
};
Broken_lines break_lines_from(std::string_view text, const Word_table &words, std::int64_t width, std::size_t first,
                              const std::function<bool(std::uint32_t)> &stop);

}  // namespace penlark::gtk
