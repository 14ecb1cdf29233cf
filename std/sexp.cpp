#include "std/sexp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace penlark {

namespace {

// How a byte prints inside a quoted atom: its printed bytes and their count, 1 as itself, 2 as
// a backslash escape, 4 as a backslash and three decimal digits.
struct Escape_widths {
  unsigned char width[256];
  char text[256][4];
  constexpr Escape_widths() : width{}, text{} {
    for (int c = 0; c < 256; ++c) {
      const bool plain = c >= 32 && c < 127;
      width[c] = plain ? 1 : 4;
      text[c][0] = plain ? static_cast<char>(c) : '\\';
      text[c][1] = static_cast<char>('0' + c / 100);
      text[c][2] = static_cast<char>('0' + c / 10 % 10);
      text[c][3] = static_cast<char>('0' + c % 10);
    }
    const char named[][2] = {{'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\t', 't'}, {'\r', 'r'}, {'\b', 'b'}};
    for (const auto &[c, letter] : named) {
      const auto b = static_cast<unsigned char>(c);
      width[b] = 2;
      text[b][0] = '\\';
      text[b][1] = letter;
    }
  }
};
constexpr Escape_widths escape_widths;

// Bytes that force an atom into quotes on their own ('|' and '#' only in pairs).
struct Needs_quotes {
  bool yes[256];
  constexpr Needs_quotes() : yes{} {
    for (int c = 0; c < 256; ++c) yes[c] = c <= 32 || c >= 127;
    for (unsigned char c : {'"', '(', ')', ';', '\\'}) yes[c] = true;
  }
};
constexpr Needs_quotes needs_quotes;

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// Whether the eight bytes at p all print as themselves: not below 32, not from 127 up (127
// itself: adding 1 sets its high bit), not '"' nor '\\'.
[[gnu::always_inline]] inline bool eight_plain(const char *p) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  auto zero_byte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (((w - ones * 32) & ~w & highs) | ((w | (w + ones)) & highs) | zero_byte(w ^ (ones * '"')) |
          zero_byte(w ^ (ones * '\\'))) == 0;
}

// The index of the first byte at or after `from` that does not print as itself (size() if none),
// eight bytes at a time: a document's text is mostly plain.
std::size_t next_escaped(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i + 8 <= text.size() && eight_plain(text.data() + i)) i += 8;
  for (; i < text.size(); ++i)
    if (escape_widths.width[byte(text[i])] != 1) return i;
  return i;
}

}  // namespace

bool atom_must_escape(std::string_view text) {
  if (text.empty()) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = byte(text[i]);
    if (needs_quotes.yes[c]) return true;
    if ((c == '|' || c == '#') && i + 1 < text.size() && byte(text[i + 1]) == (c == '|' ? '#' : '|')) return true;
  }
  return false;
}

void append_atom(std::string &out, std::string_view text) {
  if (!atom_must_escape(text)) {
    out += text;
    return;
  }
  // Sized once, then written in place, plain bytes eight at a time: a document's text may be
  // tens of megabytes, and in some scripts every byte is escaped.
  std::size_t printed = 2;
  for (char c : text) printed += escape_widths.width[byte(c)];
  const std::size_t at = out.size();
  out.resize(at + printed);
  char *p = out.data() + at;
  *p++ = '"';
  const char *in = text.data();
  const char *const end = in + text.size();
  while (in < end) {
    if (end - in >= 8 && eight_plain(in)) {
      std::memcpy(p, in, 8);
      p += 8;
      in += 8;
      continue;
    }
    // Eight bytes (or what is left) one by one: one test of eight per run of them.
    for (const char *stop = in + std::min<std::ptrdiff_t>(8, end - in); in < stop; ++in) {
      const unsigned char c = byte(*in);
      const char *e = escape_widths.text[c];
      switch (escape_widths.width[c]) {
        case 1:
          *p++ = e[0];
          break;
        case 2:
          p[0] = e[0];
          p[1] = e[1];
          p += 2;
          break;
        default:
          std::memcpy(p, e, 4);
          p += 4;
      }
    }
  }
  *p = '"';
}

std::string atom_to_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_atom(out, text);
  return out;
}

namespace {

void write_flat(const Sexp &s, std::string &out) {
  if (s.is_atom()) {
    append_atom(out, s.text());
    return;
  }
  out.push_back('(');
  bool first = true;
  for (const Sexp &item : s.items()) {
    if (!first) out.push_back(' ');
    first = false;
    write_flat(item, out);
  }
  out.push_back(')');
}

// The printer only asks whether a form fits in what is left of the line, so a width is counted
// up to `cap` (past the margin) and no further: a document's megabytes are not measured.
constexpr std::size_t cap = 80;

// Printed width of an atom, without building its printed form; at most `cap`.
std::size_t atom_width(std::string_view text) {
  if (text.size() >= cap) return cap;  // every byte prints as one or more
  if (!atom_must_escape(text)) return text.size();
  std::size_t w = 2 + text.size();
  for (std::size_t i = next_escaped(text, 0); i < text.size(); i = next_escaped(text, i + 1))
    w += escape_widths.width[byte(text[i])] - 1U;
  return std::min(w, cap);
}

// Flat widths of every list node (at most `cap`), computed once bottom-up so that printing
// stays linear.
std::size_t measure(const Sexp &s, std::unordered_map<const Sexp *, std::size_t> &widths) {
  std::size_t w;
  if (s.is_atom()) {
    w = atom_width(s.text());
  } else {
    w = 2;
    for (std::size_t i = 0; i < s.items().size(); ++i)
      w = std::min(cap, w + measure(s.items()[i], widths) + (i > 0 ? 1 : 0));
  }
  widths[&s] = w;
  return w;
}

// A packing box printer: items of a list follow each other on a line while they fit in
// the margin; an item that does not fit starts a new line indented by `indent` from the
// column where its list opened.
struct Hum {
  static constexpr std::size_t margin = 78;
  static_assert(cap > margin, "a capped width must still not fit");
  int indent;
  std::string out;
  std::size_t column = 0;
  std::unordered_map<const Sexp *, std::size_t> widths;

  void text(std::string_view t) {
    out += t;
    column += t.size();
  }
  void newline(std::size_t to) {
    out.push_back('\n');
    out.append(to, ' ');
    column = to;
  }
  // `trailing` is the number of closing parentheses that will follow the value directly.
  void print(const Sexp &s, std::size_t trailing) {
    if (s.is_atom()) {
      const std::size_t before = out.size();
      append_atom(out, s.text());
      column += out.size() - before;
      return;
    }
    if (s.items().empty()) {
      text("()");
      return;
    }
    std::size_t box = column + static_cast<std::size_t>(indent);
    text("(");
    const auto &items = s.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      bool last = i + 1 == items.size();
      std::size_t after = last ? trailing + 1 : 0;
      if (i > 0) {
        std::size_t need = 1 + widths.at(&items[i]) + after;
        if (column + need > margin && box < column) {
          newline(box);
        } else {
          text(" ");
        }
      }
      print(items[i], after);
    }
    text(")");
  }
};

}  // namespace

std::string Sexp::to_string() const {
  std::string out;
  write_flat(*this, out);
  return out;
}

std::string Sexp::to_string_hum(int indent) const {
  Hum h{indent, {}, 0, {}};
  measure(*this, h.widths);
  h.print(*this, 0);
  return std::move(h.out);
}

namespace sexp {

Sexp of_int(std::int64_t v) { return Sexp::atom(std::to_string(v)); }

Sexp of_double(double v) {
  if (std::isnan(v)) return Sexp::atom("NAN");
  if (std::isinf(v)) return Sexp::atom(v > 0 ? "INF" : "-INF");
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return Sexp::atom(std::string(buf, res.ptr));
}

Sexp of_bool(bool v) { return Sexp::atom(v ? "true" : "false"); }

Sexp record(std::vector<std::pair<std::string, Sexp>> fields) {
  std::vector<Sexp> items;
  items.reserve(fields.size());
  for (auto &[name, value] : fields) items.push_back(field(std::move(name), std::move(value)));
  return Sexp::list(std::move(items));
}

Sexp option(const Sexp *value) {
  if (value == nullptr) return Sexp::list({});
  return Sexp::list({*value});
}

}  // namespace sexp
}  // namespace penlark
