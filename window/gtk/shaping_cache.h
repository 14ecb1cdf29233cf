// Words shaped once: the text between two line-break opportunities (a word with the spaces
// after it), shaped with HarfBuzz on the embedded face at the shaping size (15 pixels unless
// the typesetter says otherwise, see Shaping_size), kept by their text, a set of words for
// each size. Typical prose repeats a few thousand words, so most paragraphs are typeset
// without shaping anything.
//
// Every length is in Pango units (1/1024 pixel), from the very font Pango typesets with (the
// same unhinted metrics, positions not rounded), so a word measures exactly as Pango
// measures it when shaped alone.
//
// A word with characters the embedded face lacks is itemised and shaped by Pango itself, so
// it gets the fallback face Pango picks for them (or Pango's hex boxes when no face has
// them); its glyphs then name that face.
#pragma once

#include <hb.h>
#include <pango/pango.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace penlark::gtk {

struct Shaped_glyph {
  hb_codepoint_t glyph;
  std::uint32_t cluster;                       // byte offset of its first character in the word
  std::int32_t x_offset, y_offset, x_advance;  // y_offset downwards
  // 0: the embedded face, shaped by HarfBuzz (a glyph index of it); otherwise a face Pango
  // picked (shaping_face), the glyph in Pango's terms (it may be a hex box).
  std::uint16_t face = 0;
};

// A run of a word's glyphs in one face that Pango itemised as one script and language (words
// Pango shaped only): their logical box, and what decides where Pango puts their baseline
// (baselines.h).
struct Glyph_run {
  std::uint32_t first_glyph = 0;
  std::uint16_t face = 0;
  std::uint16_t box = 0;
  std::uint8_t script = 0;  // GUnicodeScript
  // Some character of it may take another script from the paragraph's text than from the
  // word's (takes_script_from_context).
  bool contextual = false;
  PangoLanguage *language = nullptr;
};

// Whether Pango gives a character of this script the script of the text around it.
inline bool takes_script_from_context(GUnicodeScript s) {
  return s == G_UNICODE_SCRIPT_COMMON || s == G_UNICODE_SCRIPT_INHERITED || s == G_UNICODE_SCRIPT_UNKNOWN;
}

// Whether a character of a word may take another script in a paragraph than in the word
// alone: one that takes its script from the text around it (punctuation, digits, spaces,
// marks) before the word's first character of a script of its own (in the paragraph it takes
// the script of the text before the word), or a bracket or quotation mark (it takes its
// partner's, which may be outside the word).
bool takes_script_from_outside(gunichar c, bool before_first_strong);

// No script: the word was shaped without the character after it.
constexpr std::uint16_t no_script = 0xFFFF;

struct Shaped_word {
  std::int32_t advance = 0;  // the whole word, trailing spaces included
  // caret[i]: the x of byte i's character's leading edge, from the word's start; caret[size]
  // is the advance. Characters sharing a glyph cluster (a ligature) divide its width evenly,
  // as Pango does.
  std::vector<std::int32_t> caret;
  std::vector<Shaped_glyph> glyphs;
  // The logical box of its glyphs (line_box): a line is as high as the union of its glyphs'
  // boxes, as Pango makes it.
  std::uint16_t box = 0;
  // Set in a fallback face and ending with a space: Pango sets a space between two faces in
  // the one it prefers (the embedded face over any fallback), so the space may take the face
  // of the character after the word.
  bool space_takes_next_face = false;
  // Its runs as Pango itemised it, alone (empty when HarfBuzz shaped it on the embedded face:
  // one run, of `box`); and the script Pango gave the character after it, when that was
  // itemised with it and may take another in the paragraph (takes_script_from_outside).
  std::vector<Glyph_run> runs;
  std::uint16_t next_script = no_script;
};

// The size the words are shaped at, in Pango units of the font's absolute size: 15 pixels,
// unless a Shaping_size says otherwise while it lives (every function below answers for the
// current size). Sizes that are not a positive number of units count as the default.
inline constexpr std::int32_t default_shaping_size = 15 * PANGO_SCALE;
std::int32_t shaping_size();
class Shaping_size {
 public:
  explicit Shaping_size(std::int32_t size);
  ~Shaping_size();
  Shaping_size(const Shaping_size &) = delete;
  Shaping_size &operator=(const Shaping_size &) = delete;

 private:
  std::int32_t outer_;
};

// The embedded font as Pango loads it for typesetting, at the shaping size.
PangoFont *embedded_pango_font();
hb_font_t *embedded_hb_font();
// True when the embedded face has a glyph of its own for the character.
bool embedded_face_has(gunichar c);

// The face a glyph with that `face` number is drawn with (0: the embedded one).
PangoFont *shaping_face(std::uint16_t face);

// A logical box: Pango units above and below the baseline. The few distinct boxes are
// numbered (words and lines keep the number); box 0 is empty.
struct Line_box {
  std::int32_t ascent = 0, descent = 0;
};
const Line_box &line_box(std::uint16_t box);
// The number of the union of two boxes.
std::uint16_t box_union(std::uint16_t a, std::uint16_t b);
// The number of a box.
std::uint16_t box_number(Line_box box);

// How far ink may reach beyond the pen positions of a line (Pango units, each >= 0): left
// of its start, right of its end, above and below its baseline. It covers every glyph of the
// embedded face and every glyph shaped in a fallback face so far, so it only grows (one for
// each shaping size).
struct Ink_reach {
  std::int32_t left = 0, right = 0, above = 0, below = 0;
};
Ink_reach ink_reach();
// Widens the reach for glyphs moved `up` (Pango units; negative: down) to a line's baseline.
void reach_moved(std::int32_t up);

// Forgets every shaped word, of every size (benchmarks measure typesetting with a cold cache).
void shaped_words_clear();

// The shaped word, shaping it on first use. The reference stays valid until the next call.
// `after` is the paragraph's text after the word: its first character decides the face of
// the word's trailing space where that depends on it (see space_takes_next_face).
const Shaped_word &shaped_word(std::string_view word, std::string_view after = {});

}  // namespace penlark::gtk
