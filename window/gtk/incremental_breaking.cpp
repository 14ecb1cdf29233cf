#include "window/gtk/incremental_breaking.h"

#include <algorithm>
#include <cstring>

namespace penlark::gtk {

std::optional<Fast_paragraph> fast_retypeset(const Fast_paragraph &old, std::string_view old_text,
                                             std::string_view text, std::int64_t width) {
  const std::vector<Word_span> &words = old.words;
  const std::vector<Broken_line> &lines = old.lines;
  if (words.empty() || text.empty()) return std::nullopt;
  const std::size_t n = old_text.size(), m = text.size();
  // The common prefix and suffix, compared a block at a time first.
  constexpr std::size_t block = 256;
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(n, m);
  while (prefix + block <= shorter && std::memcmp(old_text.data() + prefix, text.data() + prefix, block) == 0)
    prefix += block;
  while (prefix < shorter && old_text[prefix] == text[prefix]) ++prefix;
  std::size_t suffix = 0;
  const std::size_t most = shorter - prefix;
  while (suffix + block <= most &&
         std::memcmp(old_text.data() + n - suffix - block, text.data() + m - suffix - block, block) == 0)
    suffix += block;
  while (suffix < most && old_text[n - 1 - suffix] == text[m - 1 - suffix]) ++suffix;
  const auto delta = static_cast<std::int64_t>(m) - static_cast<std::int64_t>(n);

  // The words from the one before the change to the one after it are cut again.
  auto by_start = [](std::uint32_t at, const Word_span &w) { return at < w.start; };
  auto first_changed = std::upper_bound(words.begin(), words.end(), static_cast<std::uint32_t>(prefix), by_start);
  const std::size_t i0 = static_cast<std::size_t>(std::max<std::ptrdiff_t>(first_changed - words.begin() - 2, 0));
  auto after = std::lower_bound(words.begin(), words.end(), static_cast<std::uint32_t>(n - suffix),
                                [](const Word_span &w, std::uint32_t at) { return w.start < at; });
  const std::size_t i1 = std::min(static_cast<std::size_t>(after - words.begin()) + 1, words.size());
  const std::uint32_t a = words[i0].start;
  const std::size_t b_old = i1 < words.size() ? words[i1].start : n;
  const std::size_t b = static_cast<std::size_t>(static_cast<std::int64_t>(b_old) + delta);
  if (b < a || b > m) return std::nullopt;
  const std::string_view middle = text.substr(a, b - a);
  if (!middle.empty() && !fast_path_sets(middle, 0)) return std::nullopt;
  if (a > 0 && b > a && text[a] == ' ' && text[a - 1] == ' ') return std::nullopt;
  if (b < m && b > 0 && text[b] == ' ' && text[b - 1] == ' ') return std::nullopt;
  if (text[0] == ' ') return std::nullopt;

  Fast_paragraph p;
  p.words.reserve(words.size() + middle.size() / 4);
  p.words.insert(p.words.end(), words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i0));
  for (Word_span w : words_of(middle, text.substr(b))) {
    w.start += a;
    w.end += a;
    p.words.push_back(w);
  }
  // The words after the change, moved by its length (written in place: a long paragraph has
  // hundreds of thousands).
  const std::size_t kept_after = p.words.size();
  p.words.resize(kept_after + (words.size() - i1));
  Word_span *moved = p.words.data() + kept_after;
  for (std::size_t i = i1; i < words.size(); ++i, ++moved) {
    *moved = words[i];
    moved->start = static_cast<std::uint32_t>(moved->start + delta);
    moved->end = static_cast<std::uint32_t>(moved->end + delta);
  }

  // Break again from the line before the one holding the change, at a word start.
  auto holding = std::upper_bound(lines.begin(), lines.end(), a,
                                  [](std::uint32_t at, const Broken_line &l) { return at < l.start; });
  std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(holding - lines.begin() - 2, 0));
  auto word_at = [&](std::uint32_t start) {
    auto it = std::lower_bound(p.words.begin(), p.words.end(), start,
                               [](const Word_span &w, std::uint32_t at) { return w.start < at; });
    return it != p.words.end() && it->start == start ? static_cast<std::size_t>(it - p.words.begin()) : SIZE_MAX;
  };
  std::size_t first = word_at(lines[k].start);
  while (first == SIZE_MAX && k > 0) first = word_at(lines[--k].start);
  if (first == SIZE_MAX) return std::nullopt;

  // Stop at a line start past the change that an old line had too.
  std::size_t resume = lines.size();
  auto stop = [&](std::uint32_t start) {
    if (start < b) return false;
    const auto old_start = static_cast<std::uint32_t>(static_cast<std::int64_t>(start) - delta);
    auto it = std::lower_bound(lines.begin(), lines.end(), old_start,
                               [](const Broken_line &l, std::uint32_t at) { return l.start < at; });
    if (it == lines.end() || it->start != old_start) return false;
    resume = static_cast<std::size_t>(it - lines.begin());
    return true;
  };
  Broken_lines again = break_lines_from(text, p.words, width, first, stop);
  p.lines.reserve(lines.size() + 8);
  p.lines.insert(p.lines.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(k));
  p.lines.insert(p.lines.end(), again.lines.begin(), again.lines.end());
  if (again.stopped) {
    const std::size_t kept = p.lines.size();
    p.lines.resize(kept + (lines.size() - resume));
    Broken_line *line = p.lines.data() + kept;
    for (std::size_t i = resume; i < lines.size(); ++i, ++line) {
      *line = lines[i];
      line->start = static_cast<std::uint32_t>(line->start + delta);
      line->end = static_cast<std::uint32_t>(line->end + delta);
    }
  }
  return p;
}

}  // namespace penlark::gtk
