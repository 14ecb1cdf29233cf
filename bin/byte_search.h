// Finding a string in UTF-8 text at the speed of memory: the exact bytes, or the text folded
// case-insensitively. Both look for candidates sixteen bytes at a time (a byte at the start
// and one further in that any match must have), then check each candidate.
//
// Case folding is Unicode's simple folding (each code point to one code point, as ICU's
// u_foldCase gives it): "É" finds "é", "Σ" finds "σ" and "ς", the Kelvin sign finds "k". The
// full foldings that change a string's length ("ß" against "ss", "ﬁ" against "fi") are not
// applied, nor the Turkish dotted and dotless i.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penlark::editor::find {

// A match: byte offsets [start, end) of the text searched.
struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
  friend bool operator==(const Span &, const Span &) = default;
};

// Where the candidate filter looks: at `offset` bytes from a candidate, one of `bytes` (the
// first four also sixteen times over, ready for comparing sixteen bytes at once).
struct Probe {
  std::int64_t offset = 0;
  std::vector<unsigned char> bytes;
  std::array<std::array<unsigned char, 16>, 4> broadcast;
};

class Byte_search {
 public:
  // `needle` non-empty, valid UTF-8 (so that no match splits a character of valid text).
  static Byte_search exact(std::string_view needle);
  static Byte_search folded(std::string_view needle);

  // The first match starting at or after `from` (a character start) in the text.
  std::optional<Span> find(std::string_view text, std::int64_t from) const;
  // Whether the needle's occurrences may overlap (a proper prefix of it is also a suffix), so
  // that where a scan starts decides which of them are found.
  bool may_overlap() const { return may_overlap_; }

 private:
  // The end of the match starting at `at`, if one does.
  std::optional<std::int64_t> match_at(std::string_view text, std::int64_t at) const;

  bool folded_ = false;
  std::string needle_;              // exact: the bytes
  std::vector<char32_t> folded_cp_;  // folded: the needle's code points, folded
  std::int64_t shortest_ = 1;       // the fewest bytes a match can take
  std::vector<Probe> probes_;       // the first at offset 0
  bool may_overlap_ = false;
};

// The simple case folding of a code point.
char32_t fold(char32_t c);
// The code point at byte i and its length; a byte that starts no well-formed sequence is a
// code point of its own, given as 0xFFFFFFFF (which folds to nothing a needle holds).
std::pair<char32_t, int> decode(std::string_view s, std::size_t i);

}  // namespace penlark::editor::find
