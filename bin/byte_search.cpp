#include "bin/byte_search.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstring>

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
  b.probes_.push_back({0, {static_cast<unsigned char>(needle.front())}});
  if (needle.size() > 1)
    b.probes_.push_back(
        {static_cast<std::int64_t>(needle.size() - 1), {static_cast<unsigned char>(needle.back())}});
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
  b.probes_.push_back({0, lead_bytes(forms[0])});
  // The second code point sits at a known offset when every form of the first has one length.
  if (forms.size() > 1) {
    const std::size_t length = forms[0].front().size();
    const bool uniform =
        std::all_of(forms[0].begin(), forms[0].end(), [&](const std::string &s) { return s.size() == length; });
    if (uniform) b.probes_.push_back({static_cast<std::int64_t>(length), lead_bytes(forms[1])});
  }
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

std::optional<Span> Byte_search::find(std::string_view text, std::int64_t from) const {
  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t i = std::max<std::int64_t>(from, 0);
  const std::int64_t reach = probes_.back().offset;
  const auto *data = reinterpret_cast<const unsigned char *>(text.data());
#if defined(__SSE2__)
  constexpr std::size_t most = 4;
  if (probes_.size() <= 2 && probes_[0].bytes.size() <= most && probes_.back().bytes.size() <= most) {
    // Each probe's bytes broadcast; a lane is a candidate when every probe finds one of its bytes.
    __m128i wanted[2][most];
    std::size_t counts[2] = {0, 0};
    for (std::size_t p = 0; p < probes_.size(); ++p) {
      counts[p] = probes_[p].bytes.size();
      for (std::size_t k = 0; k < counts[p]; ++k) wanted[p][k] = _mm_set1_epi8(static_cast<char>(probes_[p].bytes[k]));
    }
    auto lanes = [&](std::size_t p, const unsigned char *at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
      __m128i any = _mm_cmpeq_epi8(block, wanted[p][0]);
      for (std::size_t k = 1; k < counts[p]; ++k) any = _mm_or_si128(any, _mm_cmpeq_epi8(block, wanted[p][k]));
      return static_cast<unsigned>(_mm_movemask_epi8(any));
    };
    for (; i + reach + 16 <= n; i += 16) {
      unsigned mask = lanes(0, data + i);
      if (mask && probes_.size() == 2) mask &= lanes(1, data + i + probes_[1].offset);
      while (mask) {
        const std::int64_t at = i + __builtin_ctz(mask);
        if (auto end = match_at(text, at)) return Span{at, *end};
        mask &= mask - 1;
      }
    }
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
