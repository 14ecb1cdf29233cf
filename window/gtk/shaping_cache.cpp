#include "window/gtk/shaping_cache.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include "window/gtk/shell_internal.h"

namespace penlark::gtk {

namespace {

struct Text_hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Word_cache = std::unordered_map<std::string, Shaped_word, Text_hash, std::equal_to<>>;

// What the fast path keeps for one size: the embedded font at it, its glyphs' logical box, the
// ink reach and the words shaped. Made on first use and kept for the program's life.
struct Sized {
  std::int32_t size = 0;
  PangoFont *font = nullptr;
  hb_font_t *hb = nullptr;
  PangoAttrList *attrs = nullptr;  // the font at this size, as shape_with_pango itemises with it
  std::uint16_t box = 0;
  bool reach_known = false;
  Ink_reach reach;
  Word_cache words;
};

Sized &sized_at(std::int32_t size);

std::int32_t current_size = default_shaping_size;
Sized *current = nullptr;  // sized_at(current_size), once asked for

Sized &sized() {
  if (!current) current = &sized_at(current_size);
  return *current;
}

}  // namespace

std::int32_t shaping_size() { return current_size; }

Shaping_size::Shaping_size(std::int32_t size) : outer_(current_size) {
  if (size <= 0) size = default_shaping_size;
  if (size != current_size) {
    current_size = size;
    current = nullptr;
  }
}

Shaping_size::~Shaping_size() {
  if (outer_ != current_size) {
    current_size = outer_;
    current = nullptr;
  }
}

PangoFont *embedded_pango_font() { return sized().font; }

hb_font_t *embedded_hb_font() { return sized().hb; }

namespace {

// The faces Pango picked for words the embedded face cannot set; face n is faces()[n - 1].
std::vector<PangoFont *> &faces() {
  static std::vector<PangoFont *> list;
  return list;
}

// Fonts are compared by address, which is why each is retained: a freed font's address could be
// reused by another. Numbers start at 1 because 0 means the embedded face shaped by HarfBuzz.
// Pango may also pick the embedded face for part of a word, and it then gets a number here as
// well.
std::uint16_t face_number(PangoFont *font) {
  std::vector<PangoFont *> &list = faces();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == font) return static_cast<std::uint16_t>(i + 1);
  list.push_back(PANGO_FONT(g_object_ref(font)));  // kept for the program's life
  return static_cast<std::uint16_t>(list.size());
}

std::vector<Line_box> &boxes() {
  // Seeding the list with an empty box makes index 0 the empty box that box_union relies on.
  static std::vector<Line_box> list{Line_box{}};
  return list;
}

// The farthest glyphs were moved up and down to a line's baseline.
std::int32_t moved_up = 0, moved_down = 0;

Ink_reach &reach() {
  Sized &at = sized();
  if (!at.reach_known) {
    at.reach_known = true;
    // Every glyph of the embedded face, once: its ink beyond its pen position and advance.
    Ink_reach &all = at.reach;
    hb_font_t *font = at.hb;
    const unsigned count = hb_face_get_glyph_count(hb_font_get_face(font));
    for (hb_codepoint_t g = 0; g < count; ++g) {
      hb_glyph_extents_t e;
      if (!hb_font_get_glyph_extents(font, g, &e) || e.width == 0 || e.height == 0) continue;
      const std::int32_t advance = hb_font_get_glyph_h_advance(font, g);
      all.left = std::max(all.left, -e.x_bearing);
      all.right = std::max(all.right, e.x_bearing + e.width - advance);
      all.above = std::max(all.above, e.y_bearing);
      all.below = std::max(all.below, -(e.y_bearing + e.height));
    }
  }
  return at.reach;
}

// Widens the reach for a glyph whose ink, from its pen position, is `ink` (y downwards).
void reach_glyph(const PangoRectangle &ink, std::int32_t advance) {
  if (ink.width <= 0 || ink.height <= 0) return;
  Ink_reach &r = reach();
  r.left = std::max(r.left, -ink.x);
  r.right = std::max(r.right, ink.x + ink.width - advance);
  r.above = std::max(r.above, -ink.y);
  r.below = std::max(r.below, ink.y + ink.height);
}

// The x of every byte's character from the glyphs: each cluster's width, shared among the
// characters it holds.
void set_carets(Shaped_word &w, std::string_view word) {
  const auto size = static_cast<std::uint32_t>(word.size());
  const std::vector<Shaped_glyph> &glyphs = w.glyphs;
  const std::size_t count = glyphs.size();
  // Fills all entries with the full advance, which is already right for caret[size]; the loop then
  // overwrites the bytes each cluster covers.
  w.caret.assign(size + 1, w.advance);
  std::int32_t x = 0;
  std::vector<std::uint32_t> starts;
  for (std::size_t g = 0; g < count;) {
    const std::uint32_t cluster = glyphs[g].cluster;
    std::int32_t width = 0;
    std::size_t h = g;
    for (; h < count && glyphs[h].cluster == cluster; ++h) width += glyphs[h].x_advance;
    // A cluster's bytes run up to the next cluster's start, or to the end of the word. This needs
    // glyphs in rising cluster order, which the left-to-right direction set in shape gives.
    const std::uint32_t end = h < count ? glyphs[h].cluster : size;
    starts.clear();
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only first bytes are counted: a
    // two-byte "é" gives one start.
    for (std::uint32_t b = cluster; b < end; ++b)
      if ((static_cast<unsigned char>(word[b]) & 0xC0) != 0x80) starts.push_back(b);
    const auto n = static_cast<std::int32_t>(starts.size());
    for (std::int32_t j = 0; j < n; ++j) {
      // Splits the width evenly: two characters in a cluster at x 1000 with width 900 get 1000 and
      // (1000 + 1900) / 2 = 1450. With no characters the loop does not run, so n is never zero
      // here.
      const std::int32_t at = ((n - j) * x + j * (x + width)) / n;
      const std::uint32_t next = j + 1 < n ? starts[static_cast<std::size_t>(j + 1)] : end;
      for (std::uint32_t b = starts[static_cast<std::size_t>(j)]; b < next; ++b) w.caret[b] = at;
    }
    x += width;
    g = h;
  }
}

// The word itemised and shaped by Pango as a layout would (the font description as an
// attribute, no rounding): fallback faces where the embedded one lacks a character. `next`,
// the character after the word, is itemised with it but not kept.
Shaped_word shape_with_pango(std::string_view word, std::string_view next = {}) {
  PangoAttrList *attrs = sized().attrs;
  const std::string text = std::string(word) + std::string(next);
  const auto size = static_cast<int>(text.size());
  GList *items = pango_itemize(typesetting_context(), text.data(), 0, size, attrs, nullptr);
  std::size_t first_strong = 0;  // the word's first character with a script of its own
  while (first_strong < word.size() &&
         takes_script_from_context(g_unichar_get_script(g_utf8_get_char(word.data() + first_strong))))
    first_strong += static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(word[first_strong])]);
  Shaped_word w;
  w.space_takes_next_face = next.empty() && !word.empty() && word.back() == ' ';
  Line_box box, run_box;
  PangoGlyphString *glyphs = pango_glyph_string_new();
  for (GList *l = items; l; l = l->next) {
    auto *item = static_cast<PangoItem *>(l->data);
    if (!next.empty() && static_cast<std::size_t>(item->offset) <= word.size() &&
        word.size() < static_cast<std::size_t>(item->offset + item->length) &&
        takes_script_from_outside(g_utf8_get_char(next.data()), word.size() <= first_strong))
      w.next_script = item->analysis.script;
    pango_shape_with_flags(text.data() + item->offset, item->length, text.data(), size, &item->analysis, glyphs,
                           PANGO_SHAPE_NONE);
    const std::uint16_t face = face_number(item->analysis.font);
    for (int g = 0; g < glyphs->num_glyphs; ++g) {
      const PangoGlyphInfo &info = glyphs->glyphs[g];
      const PangoGlyphGeometry &at = info.geometry;
      const auto cluster = static_cast<std::uint32_t>(item->offset + glyphs->log_clusters[g]);
      if (cluster >= word.size()) continue;
      if (w.runs.empty() || w.runs.back().face != face || w.runs.back().script != item->analysis.script ||
          w.runs.back().language != item->analysis.language) {
        if (!w.runs.empty()) w.runs.back().box = box_number(std::exchange(run_box, Line_box{}));
        w.runs.push_back({static_cast<std::uint32_t>(w.glyphs.size()), face, 0, item->analysis.script, false,
                          item->analysis.language});
      }
      if (takes_script_from_outside(g_utf8_get_char(word.data() + cluster), cluster < first_strong))
        w.runs.back().contextual = true;
      w.glyphs.push_back({info.glyph, cluster, at.x_offset, at.y_offset, at.width, face});
      w.advance += at.width;
      PangoRectangle ink, logical;
      pango_font_get_glyph_extents(item->analysis.font, info.glyph, &ink, &logical);
      run_box.ascent = std::max(run_box.ascent, -logical.y);
      run_box.descent = std::max(run_box.descent, logical.y + logical.height);
      ink.x += at.x_offset;
      ink.y += at.y_offset;
      reach_glyph(ink, at.width);
    }
    pango_item_free(item);
  }
  g_list_free(items);
  pango_glyph_string_free(glyphs);
  if (!w.runs.empty()) w.runs.back().box = box_number(run_box);
  for (const Glyph_run &r : w.runs) {
    box.ascent = std::max(box.ascent, line_box(r.box).ascent);
    box.descent = std::max(box.descent, line_box(r.box).descent);
  }
  w.box = box_number(box);
  set_carets(w, word);
  return w;
}

Shaped_word shape(std::string_view word) {
  static hb_buffer_t *buffer = hb_buffer_create();
  static hb_language_t language =
      // (pango_language_to_string is this cast, written as a C macro.)
      hb_language_from_string(reinterpret_cast<const char *>(pango_context_get_language(typesetting_context())), -1);
  hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf8(buffer, word.data(), static_cast<int>(word.size()), 0, static_cast<int>(word.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_script_t script = hb_buffer_get_script(buffer);
  if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
    hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_set_language(buffer, language);
  hb_font_t *font = embedded_hb_font();
  hb_shape(font, buffer, nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer, &count);
  Shaped_word w;
  w.box = sized().box;
  w.glyphs.reserve(count);
  for (unsigned g = 0; g < count; ++g) {
    if (info[g].codepoint == 0) return shape_with_pango(word);  // a character the face lacks
    w.glyphs.push_back({info[g].codepoint, info[g].cluster, pos[g].x_offset, -pos[g].y_offset, pos[g].x_advance});
    w.advance += pos[g].x_advance;
    hb_glyph_extents_t e;
    if ((pos[g].x_offset != 0 || pos[g].y_offset != 0) && hb_font_get_glyph_extents(font, info[g].codepoint, &e))
      reach_glyph({pos[g].x_offset + e.x_bearing, -(pos[g].y_offset + e.y_bearing), e.width, -e.height},
                  pos[g].x_advance);
  }
  set_carets(w, word);
  return w;
}

// Words kept at most; past that the cache starts again (paragraphs keep their widths, and a
// word shaped again measures the same).
constexpr std::size_t kept_words = 200000;

}  // namespace

bool takes_script_from_outside(gunichar c, bool before_first_strong) {
  if (!takes_script_from_context(g_unichar_get_script(c))) return false;
  if (before_first_strong) return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_OPEN_PUNCTUATION:
    case G_UNICODE_CLOSE_PUNCTUATION:
    case G_UNICODE_INITIAL_PUNCTUATION:
    case G_UNICODE_FINAL_PUNCTUATION:
      return true;
    default:
      return c == '<' || c == '>';  // paired too, for Pango
  }
}

bool embedded_face_has(gunichar c) {
  auto look = [c] {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(embedded_hb_font(), c, &glyph) && glyph != 0;
  };
  // The answer for every character of the Basic Multilingual Plane, worked out on first use.
  constexpr gunichar table_size = 0x10000;
  static std::array<signed char, table_size> known{};  // 0 unknown, 1 yes, -1 no
  if (c >= table_size) return look();
  signed char &k = known[c];
  if (k == 0) k = look() ? 1 : -1;
  return k > 0;
}

// `face` must be 0 or a number from face_number, as the list is indexed without a check. The font
// returned is borrowed.
PangoFont *shaping_face(std::uint16_t face) {
  return face == 0 ? embedded_pango_font() : faces()[static_cast<std::size_t>(face - 1)];
}

Ink_reach ink_reach() {
  Ink_reach r = reach();
  r.above += moved_up;
  r.below += moved_down;
  return r;
}

void reach_moved(std::int32_t up) {
  moved_up = std::max(moved_up, up);
  moved_down = std::max(moved_down, -up);
}

std::uint16_t box_number(Line_box box) {
  std::vector<Line_box> &list = boxes();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].ascent == box.ascent && list[i].descent == box.descent) return static_cast<std::uint16_t>(i);
  list.push_back(box);
  return static_cast<std::uint16_t>(list.size() - 1);
}

const Line_box &line_box(std::uint16_t box) { return boxes()[box]; }

std::uint16_t box_union(std::uint16_t a, std::uint16_t b) {
  // Box 0 is empty and adds nothing, so these cases need no search of the list.
  if (a == b || b == 0) return a;
  if (a == 0) return b;
  const Line_box &x = line_box(a), &y = line_box(b);
  // The union can be a box neither side had: {800, 200} and {700, 300} give {800, 300}. Both
  // maxima are computed before box_number runs, since it may grow the list that x and y refer
  // into.
  return box_number({std::max(x.ascent, y.ascent), std::max(x.descent, y.descent)});
}

namespace {

std::unordered_map<std::int32_t, Sized> &all_sizes() {
  static std::unordered_map<std::int32_t, Sized> sizes;
  return sizes;
}

Sized &sized_at(std::int32_t size) {
  Sized &at = all_sizes()[size];
  if (at.font) return at;
  at.size = size;
  PangoContext *context = typesetting_context();
  const PangoFontDescription *description = typesetting_font_description(size);
  at.font = pango_font_map_load_font(pango_context_get_font_map(context), context, description);
  at.hb = pango_font_get_hb_font(at.font);
  at.attrs = pango_attr_list_new();
  pango_attr_list_insert(at.attrs, pango_attr_font_desc_new(description));
  // Every glyph of the embedded face has the face's logical box.
  PangoRectangle logical;
  pango_font_get_glyph_extents(at.font, 0, nullptr, &logical);
  at.box = box_number({-logical.y, logical.y + logical.height});
  return at;
}

}  // namespace

void shaped_words_clear() {
  for (auto &[size, at] : all_sizes()) at.words.clear();
}

const Shaped_word &shaped_word(std::string_view word, std::string_view after) {
  Word_cache &cache = sized().words;
  auto it = cache.find(word);
  if (it == cache.end()) {
    if (cache.size() >= kept_words) cache.clear();
    it = cache.emplace(std::string(word), shape(word)).first;
  }
  if (!it->second.space_takes_next_face || after.empty()) return it->second;
  // Kept as the word, a NUL (never in a typeset paragraph) and the next character.
  const std::string_view next =
      after.substr(0, static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(after[0])]));
  std::string key;
  key.reserve(word.size() + 1 + next.size());
  key.append(word).push_back('\0');
  key.append(next);
  if (auto in_context = cache.find(key); in_context != cache.end()) return in_context->second;
  if (cache.size() >= kept_words) cache.clear();
  return cache.emplace(std::move(key), shape_with_pango(word, next)).first->second;
}

}  // namespace penlark::gtk
