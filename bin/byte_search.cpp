#include "bin/byte_search.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "std/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace penlark::editor::find {

namespace {

constexpr char32_t invalid = 0xFFFFFFFF;

// The length of the longest proper prefix that is also a suffix.
template <class T>
std::size_t border(const std::vector<T> &s) {
  std::vector<std::size_t> f(s.size(), 0);
  for (std::size_t i = 1, k = 0; i < s.size(); ++i) {
    while (k > 0 && s[i] != s[k]) k = f[k - 1];
    if (s[i] == s[k]) ++k;
    f[i] = k;
  }
  return s.empty() ? 0 : f.back();
}

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Every code point whose folding is f, in UTF-8 (f's own case closure, filtered).
std::vector<std::string> variants(char32_t f) {
  std::vector<std::string> out;
  USet *set = uset_openEmpty();
  uset_add(set, static_cast<UChar32>(f));
  uset_closeOver(set, USET_CASE_INSENSITIVE);
  const int32_t items = uset_getItemCount(set);
  for (int32_t i = 0; i < items; ++i) {
    UChar32 lo = 0, hi = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Strings (the full foldings) are left out: simple folding maps code points only.
    if (uset_getItem(set, i, &lo, &hi, nullptr, 0, &status) != 0) continue;
    for (UChar32 c = lo; c <= hi; ++c)
      if (fold(static_cast<char32_t>(c)) == f) out.push_back(utf8_of(static_cast<char32_t>(c)));
  }
  uset_close(set);
  if (out.empty()) out.push_back(utf8_of(f));
  return out;
}

std::vector<unsigned char> lead_bytes(const std::vector<std::string> &forms) {
  std::vector<unsigned char> out;
  for (const std::string &s : forms) out.push_back(static_cast<unsigned char>(s[0]));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Probe probe(std::int64_t offset, std::vector<unsigned char> bytes) {
  Probe p{offset, std::move(bytes), {}};
  for (std::size_t k = 0; k < p.broadcast.size() && k < p.bytes.size(); ++k) p.broadcast[k].fill(p.bytes[k]);
  return p;
}

bool has(const Probe &p, unsigned char b) {
  for (unsigned char x : p.bytes)
    if (x == b) return true;
  return false;
}

}  // namespace

char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (c > 0x10FFFF) return c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::pair<char32_t, int> decode(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  const std::size_t n = utf8::sequence_length(s, i);
  if (n == 1) return {invalid, 1};
  char32_t c = b & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, static_cast<int>(n)};
}

Byte_search Byte_search::exact(std::string_view needle) {
  Byte_search b;
  b.needle_ = std::string(needle);
  b.shortest_ = static_cast<std::int64_t>(needle.size());
  b.probes_.push_back(probe(0, {static_cast<unsigned char>(needle.front())}));
  if (needle.size() > 1)
    b.probes_.push_back(
        probe(static_cast<std::int64_t>(needle.size() - 1), {static_cast<unsigned char>(needle.back())}));
  b.may_overlap_ = border(std::vector<char>(needle.begin(), needle.end())) > 0;
  return b;
}

Byte_search Byte_search::folded(std::string_view needle) {
  Byte_search b;
  b.folded_ = true;
  for (std::size_t i = 0; i < needle.size();) {
    auto [c, n] = decode(needle, i);
    b.folded_cp_.push_back(fold(c));
    i += static_cast<std::size_t>(n);
  }
  std::vector<std::vector<std::string>> forms;
  b.shortest_ = 0;
  for (char32_t f : b.folded_cp_) {
    forms.push_back(variants(f));
    std::size_t least = forms.back().front().size();
    for (const std::string &s : forms.back()) least = std::min(least, s.size());
    b.shortest_ += static_cast<std::int64_t>(least);
  }
  b.probes_.push_back(probe(0, lead_bytes(forms[0])));
  // The second probe looks at the furthest code point whose offset is known: the one after a
  // run of code points each of whose forms have one length.
  std::int64_t offset = 0;
  std::size_t furthest = 0;
  std::int64_t furthest_offset = 0;
  for (std::size_t j = 0; j + 1 < forms.size(); ++j) {
    const std::size_t length = forms[j].front().size();
    const bool uniform =
        std::all_of(forms[j].begin(), forms[j].end(), [&](const std::string &s) { return s.size() == length; });
    if (!uniform) break;
    offset += static_cast<std::int64_t>(length);
    furthest = j + 1;
    furthest_offset = offset;
  }
  if (furthest > 0) b.probes_.push_back(probe(furthest_offset, lead_bytes(forms[furthest])));
  b.may_overlap_ = border(b.folded_cp_) > 0;
  return b;
}

std::optional<std::int64_t> Byte_search::match_at(std::string_view text, std::int64_t at) const {
  const auto n = static_cast<std::int64_t>(text.size());
  if (!folded_) {
    const auto m = static_cast<std::int64_t>(needle_.size());
    if (at + m > n || std::memcmp(text.data() + at, needle_.data(), needle_.size()) != 0) return std::nullopt;
    return at + m;
  }
  std::int64_t p = at;
  for (char32_t f : folded_cp_) {
    if (p >= n) return std::nullopt;
    auto [c, len] = decode(text, static_cast<std::size_t>(p));
    if (fold(c) != f) return std::nullopt;
    p += len;
  }
  return p;
}

#if defined(__SSE2__)
namespace {

// The lanes of 16 bytes at `at` that hold one of a probe's bytes (up to four, the unused ones
// repeating the first), as a bit mask.
struct Lanes {
  __m128i wanted[4];
  int count = 1;
  explicit Lanes(const Probe &p) : count(static_cast<int>(p.bytes.size())) {
    for (int k = 0; k < 4; ++k)
      wanted[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p.broadcast[k < count ? k : 0].data()));
  }
  unsigned at(const unsigned char *bytes) const {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    __m128i any = _mm_cmpeq_epi8(block, wanted[0]);
    if (count > 1) any = _mm_or_si128(any, _mm_cmpeq_epi8(block, wanted[1]));
    if (count > 2) {
      any = _mm_or_si128(any, _mm_cmpeq_epi8(block, wanted[2]));
      any = _mm_or_si128(any, _mm_cmpeq_epi8(block, wanted[3]));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(any));
  }
};

}  // namespace
#endif

std::optional<Span> Byte_search::find(std::string_view text, std::int64_t from) const {
  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t i = std::max<std::int64_t>(from, 0);
  const std::int64_t reach = probes_.back().offset;
  const auto *data = reinterpret_cast<const unsigned char *>(text.data());
#if defined(__SSE2__)
  constexpr std::int64_t padded = 256;
  if (probes_.size() <= 2 && probes_[0].bytes.size() <= 4 && probes_.back().bytes.size() <= 4 && reach < padded - 32) {
    const Lanes first(probes_[0]);
    const Lanes second(probes_.back());
    const bool two = probes_.size() == 2;
    const std::int64_t last = n - shortest_;  // the last place a match can start
    // The candidates among the 16 places from `at` of `bytes` (the text or a copy of its end),
    // which stand for the text's places from `base` + at.
    const auto candidates = [&](const unsigned char *bytes, std::int64_t at) {
      unsigned mask = first.at(bytes + at);
      if (two) mask &= second.at(bytes + at + reach);
      return mask;
    };
    const auto check = [&](unsigned mask, std::int64_t base) -> std::optional<Span> {
      while (mask) {
        const std::int64_t p = base + __builtin_ctz(mask);
        if (auto end = match_at(text, p)) return Span{p, *end};
        mask &= mask - 1;
      }
      return std::nullopt;
    };
    // Places past `last` dropped from a mask of the 16 from `base`.
    const auto fitting = [&](unsigned mask, std::int64_t base) {
      return base + 15 > last ? mask & ((1u << std::max<std::int64_t>(last - base + 1, 0)) - 1) : mask;
    };
    for (; i + reach + 16 <= n; i += 16) {
      const unsigned mask = candidates(data, i);
      if (mask)
        if (auto s = check(mask, i)) return s;
    }
    if (i > last) return std::nullopt;
    // The rest, fewer than 16 + reach bytes: the last 16 places read again where the text is
    // long enough (the places already looked at dropped), else a copy padded with zeros.
    if (n >= reach + 16) {
      const std::int64_t j = n - reach - 16;
      return check(fitting(candidates(data, j) & ~((1u << (i - j)) - 1), j), j);
    }
    // What is left (fewer than reach + 16 bytes) and reach + 16 zeros after it.
    unsigned char tail[2 * padded];
    std::memcpy(tail, data + i, static_cast<std::size_t>(n - i));
    std::memset(tail + (n - i), 0, static_cast<std::size_t>(reach + 16));
    for (std::int64_t at = 0; i + at <= last; at += 16)
      if (auto s = check(fitting(candidates(tail, at), i + at), i + at)) return s;
    return std::nullopt;
  }
#endif
  for (; i + shortest_ <= n; ++i) {
    bool candidate = true;
    for (const Probe &p : probes_) candidate = candidate && has(p, data[i + p.offset]);
    if (!candidate) continue;
    if (auto end = match_at(text, i)) return Span{i, *end};
  }
  return std::nullopt;
}

}  // namespace penlark::editor::find
