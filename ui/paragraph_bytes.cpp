#include "ui/paragraph_bytes.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace penlark::ui {

namespace {

// The bits set in a word, without the processor's count instruction (the build does not assume
// one).
int bits_set(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::shared_ptr<const Paragraph_bytes> Paragraph_bytes::of_contents(std::string contents) {
  auto out = std::make_shared<Paragraph_bytes>();
  out->contents_ = std::move(contents);
  const char *data = out->contents_.data();
  const std::size_t n = out->contents_.size();
  // Room for paragraphs of 64 bytes on average; a document of shorter ones grows the lists.
  out->starts_.reserve(n / 64 + 1);
  out->characters_.reserve(n / 64 + 1);
  // One pass finds the breaks and counts each paragraph's code points (its bytes less its
  // UTF-8 continuation bytes, as utf8::character_starts counts them).
  std::size_t start = 0;
  std::int64_t continuations = 0;  // in the paragraph so far
  auto paragraph_ends = [&](std::size_t end) {
    out->starts_.push_back(start);
    out->characters_.push_back(static_cast<std::int64_t>(end - start) - continuations);
    start = end + 1;
    continuations = 0;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // 64 bytes at a time: a mask of their breaks, and of their continuation bytes when any byte
  // is not ASCII.
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i top_two = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
  auto mask = [](__m128i a, __m128i b, __m128i c, __m128i d) {
    auto bits = [](__m128i v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v))); };
    return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
  };
  for (; i + 64 <= n; i += 64) {
    const auto *at = reinterpret_cast<const __m128i *>(data + i);
    const __m128i a = _mm_loadu_si128(at);
    const __m128i b = _mm_loadu_si128(at + 1);
    const __m128i c = _mm_loadu_si128(at + 2);
    const __m128i d = _mm_loadu_si128(at + 3);
    std::uint64_t breaks = mask(_mm_cmpeq_epi8(a, newline), _mm_cmpeq_epi8(b, newline), _mm_cmpeq_epi8(c, newline),
                                _mm_cmpeq_epi8(d, newline));
    std::uint64_t marks = 0;
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
      auto marked = [&](__m128i v) { return _mm_cmpeq_epi8(_mm_and_si128(v, top_two), continuation); };
      marks = mask(marked(a), marked(b), marked(c), marked(d));
    }
    for (; breaks != 0; breaks &= breaks - 1) {
      const int bit = __builtin_ctzll(breaks);
      if (marks != 0) {
        const std::uint64_t below = (std::uint64_t{1} << bit) - 1;
        continuations += bits_set(marks & below);
        marks &= ~below;
      }
      paragraph_ends(i + static_cast<std::size_t>(bit));
    }
    if (marks != 0) continuations += bits_set(marks);
  }
#endif
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == '\n')
      paragraph_ends(i);
    else if (is_continuation(c))
      ++continuations;
  }
  paragraph_ends(n);
  return out;
}

}  // namespace penlark::ui
