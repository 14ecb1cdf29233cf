#include "window/gtk/line_breaking.h"

#include <pango/pango.h>

#include <algorithm>
#include <array>

#include "os/line_fill.h"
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

namespace {

// A paragraph's words as the greedy fill (os/line_fill.h) walks them, measured in Pango units of
// the words as shaped (shaping_cache.h); a line's mark is the union of its glyphs' boxes.
class Shaped_words {
 public:
  using Reach = os::Fill_reach<std::int64_t, std::uint16_t>;
  using Part = os::Fill_part<std::int64_t, std::uint16_t>;

  Shaped_words(std::string_view text, const Word_table &words, std::size_t first)
      : text_(text), cursor_(words.from(first)) {
    if (!cursor_.done()) word_ = cursor_.get();
  }
  bool done() const { return cursor_.done(); }
  void next() {
    cursor_.next();
    if (!cursor_.done()) word_ = cursor_.get();
  }
  std::int64_t start() const { return word_.start; }
  std::int64_t end() const { return word_.end; }

  Reach reach(std::int64_t line_start, const Reach &line) const {
    if (line_start <= word_.start)
      return {line.full + word_.advance - word_.hang, line.full + word_.advance, box_union(line.mark, word_.box)};
    // What is left of the word after a part of it went on a line of its own, shaped alone (as
    // Pango shapes it again).
    const auto from = static_cast<std::uint32_t>(line_start - word_.start);
    const std::string_view w = word_text();
    const Shaped_word &rest = shaped_word(w.substr(from), text_.substr(word_.end));
    const std::int64_t hang = w.back() == ' ' ? rest.advance - rest.caret[w.size() - from - 1] : 0;
    return {line.full + rest.advance - hang, line.full + rest.advance, box_union(line.mark, rest.box)};
  }

  // As many characters as fit, at least one, measured in the word as shaped whole; the part
  // taken is then shaped alone. Shaped alone, the part may come out wider (a kerning pair lost at
  // the cut): then it gives characters back while it has more than one.
  Part part(std::int64_t line_start, std::int64_t width) const {
    const std::string_view w = word_text();
    const auto size = static_cast<std::uint32_t>(w.size());
    const auto from = static_cast<std::uint32_t>(line_start - word_.start);
    const Shaped_word &shaped = shaped_word(w, text_.substr(word_.end));
    auto next_char = [&](std::uint32_t b) {
      for (++b; b < size && (static_cast<unsigned char>(w[b]) & 0xC0) == 0x80;) ++b;
      return b;
    };
    const std::uint32_t one = next_char(from);  // the end of the first character
    std::uint32_t cut = one;
    for (std::uint32_t b = next_char(cut); b < size && shaped.caret[b] - shaped.caret[from] <= width; b = next_char(b))
      cut = b;
    auto part = [&]() -> const Shaped_word & {
      return shaped_word(w.substr(from, cut - from), text_.substr(word_.start + cut));
    };
    while (cut > one && part().advance > width)
      cut = static_cast<std::uint32_t>(g_utf8_find_prev_char(w.data() + from, w.data() + cut) - w.data());
    const Shaped_word &placed = part();
    // The word's last character: the line holds it and goes on after it.
    const std::int64_t at = cut >= size ? word_.end : word_.start + cut;
    return {at, {placed.advance, placed.advance, placed.box}};
  }

 private:
  std::string_view word_text() const { return text_.substr(word_.start, word_.end - word_.start); }

  std::string_view text_;
  Word_table::Cursor cursor_;
  Word_span word_;
};

}  // namespace

Broken_lines break_lines_from(std::string_view text, const Word_table &words, std::int64_t width, std::size_t first,
                              const std::function<bool(std::uint32_t)> &stop) {
  Broken_lines out;
  out.lines.reserve(stop ? 16 : words.size() / 8 + 1);
  Shaped_words walk(text, words, first);
  out.stopped = os::fill_lines<std::int64_t, std::uint16_t>(
      walk, width >= 0 ? std::optional<std::int64_t>(width) : std::nullopt, false,
      [&](std::int64_t start) { return stop && stop(static_cast<std::uint32_t>(start)); },
      [&](std::int64_t start, std::int64_t end, std::int64_t line_width, std::uint16_t box) {
        out.lines.push_back(
            Broken_line{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), line_width, box});
      });
  return out;
}

}  // namespace penlark::gtk
