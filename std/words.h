#pragma once

// Word boundaries of UTF-8 text, counted in bytes, by the Unicode word rules (UAX #29) as
// ICU's word break iterator applies them. A word is a segment of letters or digits ("don't",
// "3.14" and "日本" are words); spaces and punctuation between words are not.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace penlark::words {

// The end of the first word that ends after k; none when no word ends after k.
std::optional<std::int64_t> next_word_end(std::string_view text, std::int64_t k);
// The start of the last word that starts before k; none when no word starts before k.
std::optional<std::int64_t> previous_word_start(std::string_view text, std::int64_t k);
// The segment holding k (a word, or a run of what lies between words), [start, end). At a
// boundary the segment after it counts, except at the text's end, where the one before it does.
std::pair<std::int64_t, std::int64_t> segment_at(std::string_view text, std::int64_t k);
// The word holding k (starting at it, or running across it), else the word ending at k; none
// when k touches no word.
std::optional<std::pair<std::int64_t, std::int64_t>> word_at(std::string_view text, std::int64_t k);

// What a word is made of, as the rules tell it: digits ("3.14"), letters ("don't", "abc1"),
// kana, or ideographs.
enum class Word_kind { Number, Letters, Kana, Ideographs };
// f(start, end, kind) for each word of the text, in order (not for what lies between words).
void for_each_word(std::string_view text, const std::function<void(std::int64_t, std::int64_t, Word_kind)> &f);

// Asks whether offsets of one text are word boundaries (the text's start and end always are),
// each question costing what the rules need around the offset rather than a walk of the text.
// The text must outlive the object.
class Boundaries {
 public:
  explicit Boundaries(std::string_view text);
  ~Boundaries();
  Boundaries(const Boundaries &) = delete;
  Boundaries &operator=(const Boundaries &) = delete;
  // k must lie on a character start (or the end).
  bool at(std::int64_t k);

 private:
  struct Impl;
  Impl *impl_;
};

}  // namespace penlark::words
