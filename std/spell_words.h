#pragma once

// The words of a text that a spell checker is asked about. Both shells' checkers and the
// editor's own bookkeeping of what was checked use this one list, so that they agree on what a
// word is.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penlark::spell_words {

using Range = std::pair<std::int64_t, std::int64_t>;

// Longer words are not asked about (no dictionary holds them; a checker takes long over them).
inline constexpr std::int64_t longest_word = 64;

// The editor's words (std/words) made of letters, as byte ranges of the text in order, less
// those that hold a digit ("mp3"), those longer than `longest_word` bytes, and those inside a
// web or e-mail address (a run of text between spaces that holds "://" or "@", or starts with
// "www."). Kana and ideographs are left out: the dictionaries are of alphabetic languages.
std::vector<Range> words_to_check(std::string_view text);

// The word as a dictionary spells it: a typographic apostrophe (U+2019) as "'".
std::string dictionary_form(std::string_view word);

}  // namespace penlark::spell_words
