#include "window/gtk/shaping_cache.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "window/gtk/shell_internal.h"

namespace penlark::gtk {

PangoFont *embedded_pango_font() {
  static PangoFont *font = [] {
    PangoContext *context = typesetting_context();
    return pango_font_map_load_font(pango_context_get_font_map(context), context, typesetting_font_description());
  }();
  return font;
}

hb_font_t *embedded_hb_font() {
  static hb_font_t *font = pango_font_get_hb_font(embedded_pango_font());
  return font;
}

namespace {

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
  w.glyphs.reserve(count);
  std::int32_t pen = 0;
  for (unsigned g = 0; g < count; ++g) {
    w.glyphs.push_back({info[g].codepoint, info[g].cluster, pos[g].x_offset, -pos[g].y_offset, pos[g].x_advance});
    pen += pos[g].x_advance;
  }
  w.advance = pen;

  // Carets: each cluster's width, shared among the characters it holds.
  const auto size = static_cast<std::uint32_t>(word.size());
  w.caret.assign(size + 1, pen);
  std::int32_t x = 0;
  for (unsigned g = 0; g < count;) {
    const std::uint32_t cluster = info[g].cluster;
    std::int32_t width = 0;
    unsigned h = g;
    for (; h < count && info[h].cluster == cluster; ++h) width += pos[h].x_advance;
    const std::uint32_t end = h < count ? info[h].cluster : size;
    std::vector<std::uint32_t> starts;
    for (std::uint32_t b = cluster; b < end; ++b)
      if ((static_cast<unsigned char>(word[b]) & 0xC0) != 0x80) starts.push_back(b);
    const auto n = static_cast<std::int32_t>(starts.size());
    for (std::int32_t j = 0; j < n; ++j) {
      const std::int32_t at = ((n - j) * x + j * (x + width)) / n;
      const std::uint32_t next = j + 1 < n ? starts[static_cast<std::size_t>(j + 1)] : end;
      for (std::uint32_t b = starts[static_cast<std::size_t>(j)]; b < next; ++b) w.caret[b] = at;
    }
    x += width;
    g = h;
  }
  return w;
}

// Words kept at most; past that the cache starts again (paragraphs keep their widths, and a
// word shaped again measures the same).
constexpr std::size_t kept_words = 200000;

}  // namespace

bool embedded_face_has(gunichar c) {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(embedded_hb_font(), c, &glyph) && glyph != 0;
}

namespace {
struct Text_hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
}  // namespace

namespace {
std::unordered_map<std::string, Shaped_word, Text_hash, std::equal_to<>> &cache() {
  static std::unordered_map<std::string, Shaped_word, Text_hash, std::equal_to<>> words;
  return words;
}
}  // namespace

void shaped_words_clear() { cache().clear(); }

const Shaped_word &shaped_word(std::string_view word) {
  auto &cache = penlark::gtk::cache();
  if (auto it = cache.find(word); it != cache.end()) return it->second;
  if (cache.size() >= kept_words) cache.clear();
  return cache.emplace(std::string(word), shape(word)).first->second;
}

}  // namespace penlark::gtk
