// S-expressions: the one textual form of values in diagnostics and error messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penlark {

class Sexp {
 public:
  Sexp() : is_list_(true) {}  // the empty list
  static Sexp atom(std::string text) { return Sexp(std::move(text)); }
  static Sexp list(std::vector<Sexp> items) { return Sexp(std::move(items)); }

  bool is_atom() const { return !is_list_; }
  bool is_list() const { return is_list_; }
  const std::string &text() const { return atom_; }
  const std::vector<Sexp> &items() const { return items_; }

  // One line: atoms separated by single blanks.
  std::string to_string() const;
  // Human-readable: boxes that wrap at 78 columns, continuation lines indented by `indent`.
  std::string to_string_hum(int indent = 2) const;

  friend bool operator==(const Sexp &a, const Sexp &b) = default;

 private:
  explicit Sexp(std::string text) : is_list_(false), atom_(std::move(text)) {}
  explicit Sexp(std::vector<Sexp> items) : is_list_(true), items_(std::move(items)) {}

  bool is_list_;
  std::string atom_;
  std::vector<Sexp> items_;
};

// True when the atom must be printed in double quotes (empty, blanks, parentheses,
// quotes, semicolons, backslashes, control or non-ASCII bytes).
bool atom_must_escape(std::string_view text);
// The atom as it prints: bare, or quoted with backslash escapes.
std::string atom_to_string(std::string_view text);
// Appends the printed form of an atom (as `atom_to_string` gives it) to `out`.
void append_atom(std::string &out, std::string_view text);

// Conversions used by the textual forms of records and variants.
namespace sexp {
inline Sexp atom(std::string text) { return Sexp::atom(std::move(text)); }
Sexp of_int(std::int64_t v);
Sexp of_double(double v);  // shortest form that reads back exactly: 0, 1.5, -2.25, inf, nan
Sexp of_bool(bool v);
inline Sexp of_string(std::string text) { return Sexp::atom(std::move(text)); }
inline Sexp list(std::vector<Sexp> items) { return Sexp::list(std::move(items)); }
// (name value)
inline Sexp field(std::string name, Sexp value) { return Sexp::list({Sexp::atom(std::move(name)), std::move(value)}); }
// ((name value) ...)
Sexp record(std::vector<std::pair<std::string, Sexp>> fields);
// none -> (), some v -> (v)
Sexp option(const Sexp *value);
}  // namespace sexp

}  // namespace penlark
