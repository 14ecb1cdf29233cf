#pragma once

// Character and grapheme-cluster boundaries of UTF-8 text, counted in bytes.
//
// Positions in the core are byte offsets; these helpers keep them on the starts of characters
// and, for caret steps, on the boundaries of user-perceived characters (an accent and its
// base, the members of an emoji sequence), found with the extended grapheme cluster rules.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace penlark::utf8 {

// Whether b is a continuation byte (10xxxxxx): it never starts a character.
inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The bytes of the text that start a character (all but continuation bytes), counted eight at
// a time.
std::size_t character_starts(std::string_view s);

// Length of the well-formed UTF-8 sequence at i, or 1 for a byte that starts none (a stray or
// truncated byte is a character of its own).
std::size_t sequence_length(std::string_view s, std::size_t i);

// i clamped into [0, size] is moved back (or forward) past continuation bytes onto the start
// of a character; 0 and the end of the text stay where they are.
std::int64_t char_start_at_or_before(std::string_view s, std::int64_t i);
std::int64_t char_start_at_or_after(std::string_view s, std::int64_t i);

// The last grapheme boundary strictly before k (0 when k <= 0).
std::int64_t previous_grapheme_boundary(std::string_view text, std::int64_t k);
// The first grapheme boundary strictly after k (the text's length when k is at or past it).
std::int64_t next_grapheme_boundary(std::string_view text, std::int64_t k);

}  // namespace penlark::utf8
