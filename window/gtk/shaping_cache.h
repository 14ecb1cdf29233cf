// Words shaped once: the text between two line-break opportunities (a word with the spaces
// after it), shaped with HarfBuzz on the embedded face at the fixed 15-pixel size, kept by
// its text. Typical prose repeats a few thousand words, so most paragraphs are typeset
// without shaping anything.
//
// Every length is in Pango units (1/1024 pixel), from the very font Pango typesets with (the
// same unhinted metrics, positions not rounded), so a word measures exactly as Pango
// measures it when shaped alone.
#pragma once

#include <hb.h>
#include <pango/pango.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace penlark::gtk {

struct Shaped_glyph {
  hb_codepoint_t glyph;
  std::uint32_t cluster;  // byte offset of its first character in the word
  std::int32_t x_offset, y_offset, x_advance;
};

struct Shaped_word {
  std::int32_t advance = 0;  // the whole word, trailing spaces included
  // caret[i]: the x of byte i's character's leading edge, from the word's start; caret[size]
  // is the advance. Characters sharing a glyph cluster (a ligature) divide its width evenly,
  // as Pango does.
  std::vector<std::int32_t> caret;
  std::vector<Shaped_glyph> glyphs;
};

// The embedded font as Pango loads it for typesetting.
PangoFont *embedded_pango_font();
hb_font_t *embedded_hb_font();
// True when the embedded face has a glyph of its own for the character.
bool embedded_face_has(gunichar c);

// Forgets every shaped word (benchmarks measure typesetting with a cold cache).
void shaped_words_clear();

// The shaped word, shaping it on first use. The reference stays valid until the next call.
const Shaped_word &shaped_word(std::string_view word);

}  // namespace penlark::gtk
