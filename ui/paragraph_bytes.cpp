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
  // 64 bytes at a time: a mask of their breaks and one of their continuation bytes.
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i top_two = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
  for (; i + 64 <= n; i += 64) {
    std::uint64_t breaks = 0;
    std::uint64_t marks = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 16 * part));
      const auto shift = static_cast<unsigned>(16 * part);
      breaks |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline))))
                << shift;
      marks |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top_two), continuation))))
               << shift;
    }
    for (; breaks != 0; breaks &= breaks - 1) {
      const int b = __builtin_ctzll(breaks);
      const std::uint64_t below = (std::uint64_t{1} << b) - 1;
      continuations += bits_set(marks & below);
      marks &= ~below;
      paragraph_ends(i + static_cast<std::size_t>(b));
    }
    continuations += bits_set(marks);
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
