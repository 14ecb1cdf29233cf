// Where a paragraph that Pango sets is cut into layouts of its own (its chunks), so that what
// Pango costs is that of a chunk, and every line is the one a single layout of the whole text
// would give it.
#pragma once

#include <cstddef>
#include <string_view>

namespace penlark::gtk {

// Bytes after which a long wrapped paragraph may be cut: Pango's 32-bit positions and its cost
// per layout are then those of a chunk.
constexpr std::size_t chunk_bytes = 32 * 1024;

// Pango starts a paragraph of its own at each carriage return, line feed, CR LF and U+2029,
// and each one costs it time in proportion to the whole text of its layout: a chunk holds at
// most this many separators.
constexpr int pango_paragraphs_per_chunk = 32;

enum class Strong_direction { Neutral, Left_to_right, Right_to_left };

// The direction of the first character of `s` that has a strong one, as Pango's layouts find
// a paragraph's.
Strong_direction first_strong_direction(std::string_view s);

struct Chunk_cut {
  std::size_t end = 0;
  // No character of the chunk has a strong direction of its own: its paragraphs take the one
  // they inherit, which its layout must then be given.
  bool all_neutral = false;
};

// The chunk of `text` that starts at `start` (a line's start). With `at_spaces` (the lines wrap)
// a long one ends after a space some way past chunk_bytes on; it ends after
// pango_paragraphs_per_chunk separators, and before the first paragraph with a strong direction
// other than `rtl` (the one its neutral paragraphs before that inherit; Pango would give them
// that paragraph's).
Chunk_cut chunk_cut(std::string_view text, std::size_t start, bool at_spaces, bool rtl);

}  // namespace penlark::gtk
