// Runs of several faces on one line share a baseline as Pango's layouts line them up: each run
// is moved up or down so that the baseline the line's first run's script uses (the roman one
// for Latin, the ideographic face bottom for Han, kana and Hangul) lies where the first run's
// face puts it. Faces place those baselines differently (a font's BASE table, or HarfBuzz's
// fallback from its extents), so the runs of a line that starts with an ideograph move by a
// fraction of a pixel, and the line's height with them.
//
// A face's script decides its baseline through that table: Pango's script of each part of a
// paragraph (common characters, such as punctuation, take the script of the text around them)
// is kept for paragraphs set in more than one face.
#pragma once

#include <pango/pango.h>

#include <cstdint>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace penlark::gtk {

// Pango's scripts over a paragraph's text (GUnicodeScript values), as runs.
class Paragraph_scripts {
 public:
  Paragraph_scripts() = default;
  explicit Paragraph_scripts(std::string_view text);
  bool empty() const { return starts_.empty(); }
  // The script of the character at byte `at`.
  std::uint8_t at(std::uint32_t at) const;
  // Whether bytes [from, to) all have `script`.
  bool all(std::uint32_t from, std::uint32_t to, std::uint8_t script) const;
  // The bytes [lo, hi) outside which these scripts are those of `old`, the previous version
  // of the text (of `old_size` bytes), with which the text shares its first `prefix` bytes and
  // its last `suffix`: at least the bytes between those, and any before or after them whose
  // script changed with them.
  std::pair<std::size_t, std::size_t> changed(const Paragraph_scripts &old, std::size_t prefix, std::size_t suffix,
                                              std::size_t size, std::size_t old_size) const;

 private:
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint8_t> scripts_;
};

// The baseline (HarfBuzz's tag) that a line whose first run has `script` lines its runs up on.
unsigned line_baseline_tag(std::uint8_t script);

// Where the face (shaping_cache.h's numbers) puts that baseline for text of `script` in
// `language` (null: Pango's default), in Pango units up from its roman baseline.
std::int32_t face_baseline(std::uint16_t face, unsigned tag, std::uint8_t script, PangoLanguage *language);

}  // namespace penlark::gtk
