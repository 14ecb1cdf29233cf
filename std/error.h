// The one error type: a message and named values, printed as an S-expression.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "std/sexp.h"

namespace penlark {

class Error : public std::exception {
 public:
  using Fields = std::vector<std::pair<std::string, Sexp>>;

  explicit Error(std::string message, Fields fields = {});
  // An error whose whole form is the given S-expression (for combined errors).
  static Error of_sexp(Sexp form);

  const std::string &message() const { return message_; }
  const Fields &fields() const { return fields_; }
  // "msg" alone, or ("msg" (name value) ...).
  Sexp to_sexp() const;
  // The one-line form.
  const char *what() const noexcept override { return what_.c_str(); }
  // Where the error was raised, one frame a line.
  const std::string &backtrace() const { return backtrace_; }

 private:
  std::string message_;
  Fields fields_;
  std::optional<Sexp> form_;
  std::string what_;
  std::string backtrace_;
};

// The standard missing-option error, "Option.value_exn None".
[[noreturn]] void raise_value_exn_none();

template <class T>
T value_exn(std::optional<T> v) {
  if (!v) raise_value_exn_none();
  return std::move(*v);
}

// The backtrace of the calling thread, one frame a line.
std::string capture_backtrace();

}  // namespace penlark
