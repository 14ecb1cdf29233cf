/*
 * Spell checking through the shell's C functions, with strings and ranges passed in and out as
 * standard C++ types. A Speller is made by create, which adopts the raw checker, and its other
 * calls work on that handle; the two language queries need no checker.
 */
#include "os/spelling.h"

#include <algorithm>

namespace penlark::os {

namespace {

// The lines of a malloc'd list of the shell's, each ended by '\n'; the list is freed.
std::vector<std::string> take_lines(char *list) {
  std::vector<std::string> out;
  if (!list) return out;
  std::string_view rest(list);
  // Text after the last '\n' is not returned: "en_US\nfr\n" gives two entries and leaves rest
  // empty, which ends the loop.
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    out.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  pl_free(list);
  return out;
}

}  // namespace

std::vector<std::string> Speller::languages() { return take_lines(spelling_languages()); }

std::string Speller::locale_language() {
  char *raw = spelling_locale_language();
  std::string out = raw ? raw : "";
  pl_free(raw);
  return out;
}

std::optional<Speller> Speller::create(std::string_view language) {
  pl_speller *raw = spelling_create(language.data(), language.size());
  if (!raw) return std::nullopt;
  return Speller(Handle<pl_speller>::adopt(raw));
}

std::vector<Speller::Range> Speller::check(std::string_view text, std::size_t expected) const {
  std::vector<pl_range> ranges(std::max<std::size_t>(expected, 1));
  std::size_t n = spelling_check(h_.get(), text.data(), text.size(), ranges.data(), ranges.size());
  // The shell reports how many ranges it found even when they did not fit: with room for 16 and 20
  // found, the buffer grows to 20 and the text is checked again.
  if (n > ranges.size()) {
    ranges.resize(n);
    n = spelling_check(h_.get(), text.data(), text.size(), ranges.data(), ranges.size());
  }
  std::vector<Range> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n && i < ranges.size(); ++i) out.emplace_back(ranges[i].start, ranges[i].end);
  return out;
}

std::vector<std::string> Speller::suggestions(std::string_view word, std::size_t limit) const {
  return take_lines(spelling_suggestions(h_.get(), word.data(), word.size(), limit));
}

void Speller::add(std::string_view word) const { spelling_add_word(h_.get(), word.data(), word.size()); }

void Speller::ignore(std::string_view word) const { spelling_ignore_word(h_.get(), word.data(), word.size()); }

}  // namespace penlark::os
