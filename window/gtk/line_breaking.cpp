#include "window/gtk/line_breaking.h"

#include <pango/pango.h>

#include <algorithm>
#include <array>

#include "window/gtk/shaping_cache.h"

namespace penlark::gtk {

namespace {

// The line-break classes the common case needs (UAX #14).
enum class Simple : signed char { unknown, other, letter, space, infix, ideograph };

Simple simple_class(gunichar c) {
  constexpr gunichar table_size = 0x10000;
  static std::array<Simple, table_size> known{};
  if (c >= table_size) return Simple::other;
  Simple &k = known[c];
  if (k == Simple::unknown) {
    switch (g_unichar_break_type(c)) {
      case G_UNICODE_BREAK_ALPHABETIC:
      case G_UNICODE_BREAK_NUMERIC:
        k = Simple::letter;
        break;
      case G_UNICODE_BREAK_SPACE:
        k = c == ' ' ? Simple::space : Simple::other;
        break;
      case G_UNICODE_BREAK_INFIX_SEPARATOR:
        k = Simple::infix;
        break;
      case G_UNICODE_BREAK_IDEOGRAPHIC:
        k = Simple::ideograph;
        break;
      default:
        k = Simple::other;
        break;
    }
  }
  return k;
}

// The break opportunities of text made only of letters and digits (classes AL and NU),
// spaces, infix separators (IS: , . : ;) and ideographs (ID: Han, most kana), worked out
// directly: the rules of UAX #14 then allow a break only before a character that is neither
// a space nor an infix separator (LB7, LB13) and that follows a space (LB18) or an ideograph,
// or is one itself (LB31); AL, NU and IS hold together by LB23, LB25, LB28, LB29.
// Calls opportunity(b) for each, in order; false when the text has another character.
template <class F>
bool simple_breaks(std::string_view text, F opportunity) {
  Simple previous = Simple::other;
  for (std::size_t b = 0; b < text.size();) {
    const auto byte = static_cast<unsigned char>(text[b]);
    const gunichar c = byte < 0x80 ? byte : g_utf8_get_char(text.data() + b);
    const Simple k = simple_class(c);
    if (k == Simple::other) return false;
    if (k != Simple::space && k != Simple::infix &&
        (previous == Simple::space || previous == Simple::ideograph || k == Simple::ideograph) && b > 0)
      opportunity(static_cast<std::uint32_t>(b));
    previous = k;
    b += byte < 0x80 ? 1 : static_cast<std::size_t>(g_utf8_skip[byte]);
  }
  return true;
}

}  // namespace

std::vector<Word_span> words_of(std::string_view text, std::string_view after) {
  std::vector<Word_span> words;
  if (text.empty()) return words;
  std::uint32_t start = 0;
  auto close = [&](std::uint32_t end) {
    const Shaped_word &w = shaped_word(text.substr(start, end - start), end < text.size() ? text.substr(end) : after);
    const std::int32_t space = text[end - 1] == ' ' ? w.advance - w.caret[end - start - 1] : 0;
    const auto hang = static_cast<std::uint16_t>(std::clamp(space, 0, 0x7FFF));
    words.push_back({start, end, w.advance, hang, !w.runs.empty(), w.box});
    start = end;
  };
  if (!simple_breaks(text, close)) {
    // Pango's analysis for everything else.
    words.clear();
    start = 0;
    const auto chars = static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
    static std::vector<PangoLogAttr> attrs;
    attrs.assign(chars + 1, PangoLogAttr{});
    pango_default_break(text.data(), static_cast<int>(text.size()), nullptr, attrs.data(), static_cast<int>(chars + 1));
    std::size_t c = 1;
    for (std::uint32_t b = 1; b < text.size(); ++b) {
      if ((static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) continue;
      if (attrs[c].is_line_break) close(b);
      ++c;
    }
  }
  close(static_cast<std::uint32_t>(text.size()));
  return words;
}

std::vector<Broken_line> break_lines(std::string_view text, const Word_table &words, std::int64_t width) {
  return break_lines_from(text, words, width, 0, nullptr).lines;
}

Broken_lines break_lines_from(std::string_view text, const Word_table &words, std::int64_t width, std::size_t first,
                              const std::function<bool(std::uint32_t)> &stop) {
  std::vector<Broken_line> lines;
  const bool bounded = width >= 0;
  Broken_line line;
  if (first < words.size()) line = Broken_line{words[first].start, words[first].start, 0, 0};
  lines.reserve(stop ? 16 : words.size() / 8 + 1);
  // Takes in the logical box of a word or part placed on the line.
  auto hold = [&line](std::uint16_t box) { line.box = box_union(line.box, box); };
  bool line_has = false;
  std::int64_t line_hang = 0;  // the width of the space that ends the line, if any
  for (auto cursor = words.from(first); !cursor.done(); cursor.next()) {
    const Word_span word = cursor.get();
    const std::string_view w = text.substr(word.start, word.end - word.start), after = text.substr(word.end);
    const Shaped_word *shaped = nullptr;  // the word shaped whole
    std::uint32_t from = 0;               // the part of the word not yet placed, from here
    const auto size = static_cast<std::uint32_t>(w.size());
    while (true) {
      // What is left of the word, shaped alone once broken (as Pango shapes it again).
      std::int64_t piece = word.advance, hang = word.hang;
      std::uint16_t box = word.box;
      if (from > 0) {
        const Shaped_word &rest = shaped_word(w.substr(from), after);
        piece = rest.advance;
        hang = w.back() == ' ' ? rest.advance - rest.caret[size - from - 1] : 0;
        box = rest.box;
      }
      if (!bounded || line.width + piece - hang <= width) {
        line.end = word.end;
        line.width += piece;
        hold(box);
        line_hang = hang;
        line_has = true;
        break;
      }
      if (line_has) {  // the word starts the next line
        line.width -= line_hang;
        lines.push_back(line);
        line = Broken_line{line.end, line.end, 0, 0};
        line_has = false;
        if (from == 0 && stop && stop(word.start)) return {lines, true};
        continue;
      }
      // Too wide for a line of its own: as many characters as fit, at least one, measured
      // in the word as shaped whole; the part taken is then shaped alone.
      // Shaped alone, the part may come out wider (a kerning pair lost at the cut): then
      // it gives characters back while it has more than one.
      shaped = &shaped_word(w, after);
      auto next_char = [&](std::uint32_t b) {
        for (++b; b < size && (static_cast<unsigned char>(w[b]) & 0xC0) == 0x80;) ++b;
        return b;
      };
      const std::uint32_t one = next_char(from);  // the end of the first character
      std::uint32_t cut = one;
      for (std::uint32_t b = next_char(cut); b < size && shaped->caret[b] - shaped->caret[from] <= width;
           b = next_char(b))
        cut = b;
      auto part = [&]() -> const Shaped_word & {
        return shaped_word(w.substr(from, cut - from), text.substr(word.start + cut));
      };
      std::int64_t taken = part().advance;
      while (cut > one && taken > width) {
        cut = static_cast<std::uint32_t>(g_utf8_find_prev_char(w.data() + from, w.data() + cut) - w.data());
        taken = part().advance;
      }
      const Shaped_word &placed = part();
      if (cut >= size) {  // the word's last character: the line goes on after it
        line.end = word.end;
        line.width = taken;
        line.box = placed.box;
        line_hang = 0;
        line_has = true;
        break;
      }
      lines.push_back({word.start + from, word.start + cut, taken, placed.box});
      line = Broken_line{word.start + cut, word.start + cut, 0, 0};
      from = cut;
    }
  }
  if (line_has || lines.empty()) lines.push_back(line);
  return {lines, false};
}

}  // namespace penlark::gtk
