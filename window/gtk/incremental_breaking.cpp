#include "window/gtk/incremental_breaking.h"

#include <algorithm>
#include <cstring>

namespace penlark::gtk {

Common_ends common_ends(std::string_view old_text, std::string_view text) {
  const std::size_t n = old_text.size(), m = text.size();
  // Compared a block at a time first.
  constexpr std::size_t block = 256;
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(n, m);
  while (prefix + block <= shorter && std::memcmp(old_text.data() + prefix, text.data() + prefix, block) == 0)
    prefix += block;
  while (prefix < shorter && old_text[prefix] == text[prefix]) ++prefix;
  std::size_t suffix = 0;
  // The suffix may use only bytes the prefix left over in the shorter text: when "aa" becomes
  // "aaa" the prefix takes 2, so the suffix is 0.
  const std::size_t most = shorter - prefix;
  while (suffix + block <= most &&
         std::memcmp(old_text.data() + n - suffix - block, text.data() + m - suffix - block, block) == 0)
    suffix += block;
  while (suffix < most && old_text[n - 1 - suffix] == text[m - 1 - suffix]) ++suffix;
  return {prefix, suffix};
}

std::optional<Fast_paragraph> fast_retypeset(const Fast_paragraph &old, std::string_view old_text,
                                             std::string_view text, std::int64_t width) {
  return fast_retypeset(old, old_text, text, width, common_ends(old_text, text));
}

std::optional<Fast_paragraph> fast_retypeset(const Fast_paragraph &old, std::string_view old_text,
                                             std::string_view text, std::int64_t width, Common_ends ends) {
  const Word_table &words = old.words;
  const Line_table &lines = old.lines;
  if (words.empty() || text.empty()) return std::nullopt;
  const std::size_t n = old_text.size(), m = text.size();
  const std::size_t prefix = ends.prefix, suffix = ends.suffix;
  const auto delta = static_cast<std::int64_t>(m) - static_cast<std::int64_t>(n);

  // The words from the one before the change to the one after it are cut again.
  const std::size_t first_changed = words.upper_bound(static_cast<std::uint32_t>(prefix));
  const std::size_t i0 = first_changed >= 2 ? first_changed - 2 : 0;
  const std::size_t i1 = std::min(words.lower_bound(static_cast<std::uint32_t>(n - suffix)) + 1, words.size());
  const std::uint32_t a = words[i0].start;
  const std::size_t b_old = i1 < words.size() ? words[i1].start : n;
  const std::size_t b = static_cast<std::size_t>(static_cast<std::int64_t>(b_old) + delta);
  if (b < a || b > m) return std::nullopt;
  const std::string_view middle = text.substr(a, b - a);
  if (!middle.empty() && !fast_path_sets(middle, 0)) return std::nullopt;
  if (a > 0 && b > a && text[a] == ' ' && text[a - 1] == ' ') return std::nullopt;
  if (b < m && b > 0 && text[b] == ' ' && text[b - 1] == ' ') return std::nullopt;
  if (text[0] == ' ') return std::nullopt;

  std::vector<Word_span> cut = words_of(middle, text.substr(b));
  // A paragraph newly set in several faces has every line lined up again (fast_typeset).
  if (!old.lined_up && uses_fallback_faces(cut)) return std::nullopt;
  for (Word_span &w : cut) {
    w.start += a;
    w.end += a;
  }
  Fast_paragraph p;
  // The words after the change keep their pieces, moved by its length.
  p.words = words.splice(i0, i1, cut, delta);

  // Break again from the line before the one holding the change, at a word start.
  const std::size_t holding = lines.upper_bound(a);
  std::size_t k = holding >= 2 ? holding - 2 : 0;
  auto word_at = [&](std::uint32_t start) {
    const std::size_t i = p.words.lower_bound(start);
    return i < p.words.size() && p.words[i].start == start ? i : SIZE_MAX;
  };
  std::size_t first = word_at(lines[k].start);
  while (first == SIZE_MAX && k > 0) first = word_at(lines[--k].start);
  if (first == SIZE_MAX) return std::nullopt;

  // Stop at a line start past the change that an old line had too.
  std::size_t resume = lines.size();
  auto stop = [&](std::uint32_t start) {
    if (start < b) return false;
    const auto old_start = static_cast<std::uint32_t>(static_cast<std::int64_t>(start) - delta);
    const std::size_t i = lines.lower_bound(old_start);
    if (i == lines.size() || lines[i].start != old_start) return false;
    resume = i;
    return true;
  };
  Broken_lines again = break_lines_from(text, p.words, width, first, stop);
  // In several faces, the lines broken again are lined up (fast_paragraph.h). The others keep
  // theirs; when they depend on the paragraph's scripts, only while those changed only where
  // lines were broken again.
  if (old.lined_up) {
    p.lined_up = true;
    if (!line_up(text, p.words, p.scripts, again.lines)) return std::nullopt;
    if (!old.scripts.empty() || !p.scripts.empty()) {
      const Paragraph_scripts before = old.scripts.empty() ? Paragraph_scripts(old_text) : old.scripts;
      if (p.scripts.empty()) p.scripts = Paragraph_scripts(text);
      const auto [lo, hi] = p.scripts.changed(before, prefix, suffix, m, n);
      if (again.lines.empty() || lo < again.lines.front().start || hi > again.lines.back().end) return std::nullopt;
    }
  }
  p.lines = lines.splice(k, again.stopped ? resume : lines.size(), again.lines, delta);
  return p;
}

}  // namespace penlark::gtk
