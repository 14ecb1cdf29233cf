/*
 * Picks a chunk's end in two stages: an optional cut after a space sets the furthest end, then a
 * walk over the paragraphs before it may stop sooner, at a change of direction or at the separator
 * limit.
 */
#include "window/gtk/chunk_cuts.h"

#include <pango/pango.h>

#include <utility>

namespace penlark::gtk {

namespace {

// The first Pango paragraph separator in s[from, to) and where it ends, or {to, to}.
std::pair<std::size_t, std::size_t> next_separator(std::string_view s, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const char b = s[i];
    if (b == '\n') return {i, i + 1};
    if (b == '\r') return {i, i + 1 < s.size() && s[i + 1] == '\n' ? i + 2 : i + 1};
    // Near the end substr gives fewer than three bytes, so a truncated sequence does not match.
    if (b == '\xE2' && s.substr(i, 3) == "\xE2\x80\xA9") return {i, i + 3};
  }
  return {to, to};
}

}  // namespace

Strong_direction first_strong_direction(std::string_view s) {
  // The test Pango's layouts make of each paragraph (deprecated for programs' own use only).
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const PangoDirection d = pango_find_base_dir(s.data(), static_cast<int>(s.size()));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return d == PANGO_DIRECTION_RTL   ? Strong_direction::Right_to_left
         : d == PANGO_DIRECTION_LTR ? Strong_direction::Left_to_right
                                    : Strong_direction::Neutral;
}

Chunk_cut chunk_cut(std::string_view text, std::size_t start, bool at_spaces, bool rtl) {
  std::size_t to = text.size();
  // `start` must not pass the text's end, or the unsigned subtraction wraps. With 70000 bytes left
  // from 0, the search begins at 32768, and a space at 32770 ends the chunk at 32771; 65536 bytes
  // or fewer stay whole.
  if (at_spaces && to - start > 2 * chunk_bytes) {
    const std::size_t space = text.find(' ', start + chunk_bytes);
    if (space != std::string_view::npos && space + 1 < text.size()) to = space + 1;
  }
  bool neutral = true;  // so far
  int separators = 0;
  for (std::size_t paragraph = start; paragraph < to;) {
    const auto [separator, after] = next_separator(text, paragraph, to);
    if (neutral) {
      const Strong_direction d = first_strong_direction(text.substr(paragraph, separator - paragraph));
      if (d != Strong_direction::Neutral) {
        // A strong first paragraph never cuts here, since that would return an empty chunk and the
        // caller could not advance.
        if (paragraph != start && (d == Strong_direction::Right_to_left) != rtl) return {paragraph, true};
        neutral = false;
      }
    }
    if (separator == to) break;
    if (++separators == pango_paragraphs_per_chunk) return {std::min(after, to), neutral};
    paragraph = after;
  }
  return {to, neutral};
}

}  // namespace penlark::gtk
