#include "std/sexp.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace penlark {

bool atom_must_escape(std::string_view text) {
  if (text.empty()) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
      case '(':
      case ')':
      case ';':
      case '\\':
        return true;
      case '|':
        if (i + 1 < text.size() && text[i + 1] == '#') return true;
        break;
      case '#':
        if (i + 1 < text.size() && text[i + 1] == '|') return true;
        break;
      default:
        if (c <= 32 || c >= 127) return true;
    }
  }
  return false;
}

std::string atom_to_string(std::string_view text) {
  if (!atom_must_escape(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\b':
        out += "\\b";
        break;
      default:
        if (c < 32 || c >= 127) {
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

namespace {

void write_flat(const Sexp &s, std::string &out) {
  if (s.is_atom()) {
    out += atom_to_string(s.text());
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

// Printed width of an atom, without building its printed form.
std::size_t atom_width(std::string_view text) {
  if (!atom_must_escape(text)) return text.size();
  std::size_t w = 2;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '\n' || c == '\t' || c == '\r' || c == '\b') {
      w += 2;
    } else if (c < 32 || c >= 127) {
      w += 4;
    } else {
      w += 1;
    }
  }
  return w;
}

// Flat widths of every list node, computed once bottom-up so that printing stays linear.
std::size_t measure(const Sexp &s, std::unordered_map<const Sexp *, std::size_t> &widths) {
  std::size_t w;
  if (s.is_atom()) {
    w = atom_width(s.text());
  } else {
    w = 2;
    for (std::size_t i = 0; i < s.items().size(); ++i) w += measure(s.items()[i], widths) + (i > 0 ? 1 : 0);
  }
  widths[&s] = w;
  return w;
}

// A packing box printer: items of a list follow each other on a line while they fit in
// the margin; an item that does not fit starts a new line indented by `indent` from the
// column where its list opened.
struct Hum {
  static constexpr std::size_t margin = 78;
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
      text(atom_to_string(s.text()));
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
