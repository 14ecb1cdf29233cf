#include "std/utf8.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

namespace penlark::utf8 {

std::size_t character_starts(std::string_view s) {
  std::size_t continuations = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // A byte's bit 7 set and bit 6 clear: 10xxxxxx. The marks, one per byte moved down to bit
    // 0, are summed by one multiplication into the top byte (no popcount instruction is assumed).
    const std::uint64_t marks = (w & ~(w << 1) & 0x8080808080808080ULL) >> 7;
    continuations += static_cast<std::size_t>((marks * 0x0101010101010101ULL) >> 56);
  }
  for (; i < s.size(); ++i) continuations += is_continuation(static_cast<unsigned char>(s[i])) ? 1 : 0;
  return s.size() - continuations;
}

std::size_t sequence_length(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) -> unsigned char { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
  const unsigned char b = at(i);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return is_continuation(at(i + 1)) ? 2 : 1;
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned char b1 = at(i + 1);
    const bool ok = b == 0xE0   ? (b1 >= 0xA0 && b1 <= 0xBF)
                    : b == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)
                                : is_continuation(b1);
    return ok && is_continuation(at(i + 2)) ? 3 : 1;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned char b1 = at(i + 1);
    const bool ok = b == 0xF0   ? (b1 >= 0x90 && b1 <= 0xBF)
                    : b == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                : is_continuation(b1);
    return ok && is_continuation(at(i + 2)) && is_continuation(at(i + 3)) ? 4 : 1;
  }
  return 1;
}

namespace {

std::int64_t char_start(std::string_view s, std::int64_t i, int step) {
  const auto n = static_cast<std::int64_t>(s.size());
  i = std::clamp<std::int64_t>(i, 0, n);
  while (i > 0 && i < n && is_continuation(static_cast<unsigned char>(s[static_cast<std::size_t>(i)]))) i += step;
  return i;
}

bool is_ascii(unsigned char c) { return c < 0x80; }

unsigned char byte(std::string_view text, std::int64_t i) {
  return static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
}

// Between two ASCII bytes there is always a cluster boundary, except inside "\r\n".
bool ascii_boundary_at(std::string_view text, std::int64_t j) {
  if (j <= 0 || j >= static_cast<std::int64_t>(text.size())) return true;
  const unsigned char a = byte(text, j - 1);
  const unsigned char b = byte(text, j);
  return is_ascii(a) && is_ascii(b) && !(a == '\r' && b == '\n');
}

// A byte offset at or before j that is certainly a cluster boundary.
std::int64_t safe_start(std::string_view text, std::int64_t j) {
  for (std::int64_t i = std::min<std::int64_t>(j, static_cast<std::int64_t>(text.size())); i > 0; --i)
    if (ascii_boundary_at(text, i)) return i;
  return 0;
}

// Calls visit(b) for every cluster boundary b after `from` (itself a boundary) up to and
// including the end of the text, in order, until visit answers false. A byte that does not
// start a well-formed UTF-8 sequence is a cluster of its own.
template <class Visit>
void for_each_boundary_after(std::string_view text, std::int64_t from, Visit visit) {
  const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data());
  const auto len = static_cast<std::int64_t>(text.size());
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;  // -1: no previous code point, or an invalid byte
  std::int64_t pos = from;
  while (pos < len) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(bytes + pos, len - pos, &cp);
    if (n <= 0) {
      cp = -1;
      n = 1;
    }
    if (pos > from) {
      const bool brk = previous < 0 || cp < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state);
      if (brk) {
        state = 0;
        if (!visit(pos)) return;
      }
    }
    previous = cp;
    pos += n;
  }
  visit(len);
}

}  // namespace

std::int64_t char_start_at_or_before(std::string_view s, std::int64_t i) { return char_start(s, i, -1); }

std::int64_t char_start_at_or_after(std::string_view s, std::int64_t i) { return char_start(s, i, +1); }

std::int64_t previous_grapheme_boundary(std::string_view text, std::int64_t k) {
  if (k <= 0) return 0;
  if (k == 1 || ascii_boundary_at(text, k - 1)) {
    if (is_ascii(byte(text, k - 1))) return k - 1;
  }
  std::int64_t result = safe_start(text, k - 1);
  for_each_boundary_after(text, result, [&](std::int64_t b) {
    if (b >= k) return false;
    result = b;
    return true;
  });
  return result;
}

std::int64_t next_grapheme_boundary(std::string_view text, std::int64_t k) {
  const auto len = static_cast<std::int64_t>(text.size());
  if (k >= len) return len;
  if (is_ascii(byte(text, k)) && ascii_boundary_at(text, k + 1)) return k + 1;
  std::int64_t result = len;
  for_each_boundary_after(text, safe_start(text, k), [&](std::int64_t b) {
    if (b <= k) return true;
    result = b;
    return false;
  });
  return result;
}

}  // namespace penlark::utf8
