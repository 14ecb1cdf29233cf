/*
 * Picks the byte ranges of a text to spell check by collecting its address runs first, then
 * walking its words once and dropping those that overlap one; a separate step normalises
 * apostrophes for lookup.
 */
#include "std/spell_words.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "std/words.h"

namespace penlark::spell_words {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The runs between spaces that are web or e-mail addresses, in order.
std::vector<Range> addresses(std::string_view text) {
  std::vector<Range> out;
  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t i = 0;
  while (i < n) {
    while (i < n && is_space(text[i])) ++i;
    std::int64_t j = i;
    while (j < n && !is_space(text[j])) ++j;
    // After trailing spaces i equals n, and the empty run matches none of the tests.
    const std::string_view run = text.substr(i, j - i);
    if (run.find("://") != std::string_view::npos || run.find('@') != std::string_view::npos || run.starts_with("www."))
      out.emplace_back(i, j);
    i = j;
  }
  return out;
}

bool holds_digit(std::string_view word) {
  const auto n = static_cast<int32_t>(word.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(word.data(), i, n, c);
    // U8_NEXT yields a negative value for malformed UTF-8, which is passed over; u_isdigit also
    // accepts decimal digits of other scripts.
    if (c >= 0 && u_isdigit(c)) return true;
  }
  return false;
}

}  // namespace

std::vector<Range> words_to_check(std::string_view text) {
  std::vector<Range> out;
  const std::vector<Range> skipped = addresses(text);
  // Only moves forward, which relies on words arriving in ascending order.
  std::size_t next_skipped = 0;
  words::for_each_word(text, [&](std::int64_t start, std::int64_t end, words::Word_kind kind) {
    if (kind != words::Word_kind::Letters || end - start > longest_word) return;
    while (next_skipped < skipped.size() && skipped[next_skipped].second <= start) ++next_skipped;
    if (next_skipped < skipped.size() && skipped[next_skipped].first < end) return;
    if (holds_digit(text.substr(start, end - start))) return;
    out.emplace_back(start, end);
  });
  return out;
}

std::string dictionary_form(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word.compare(i, 3, "\xE2\x80\x99") == 0) {
      out += '\'';
      // The loop's own increment steps over the third byte.
      i += 2;
    } else {
      out += word[i];
    }
  }
  return out;
}

}  // namespace penlark::spell_words
