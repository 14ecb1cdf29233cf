/*
 * Builds errors that carry an S-expression form, its printed text and a backtrace taken at
 * construction.
 */
#include "std/error.h"

#include <execinfo.h>

#include <cstdlib>

namespace penlark {

std::string capture_backtrace() {
  void *frames[64];
  int n = ::backtrace(frames, 64);
  char **names = ::backtrace_symbols(frames, n);
  std::string out;
  if (names == nullptr) return out;
  // Frame 0 is this function.
  for (int i = 1; i < n; ++i) {
    out += "  ";
    out += names[i];
    out.push_back('\n');
  }
  // The names lie in one allocated block, so this frees the strings too; they must not be freed
  // singly.
  std::free(names);
  return out;
}

Error::Error(std::string message, Fields fields)
    : message_(std::move(message)), fields_(std::move(fields)), backtrace_(capture_backtrace()) {
  // Runs in the body because to_sexp reads the members set above.
  what_ = to_sexp().to_string();
}

Error Error::of_sexp(Sexp form) {
  Error e(form.is_atom() ? form.text() : form.to_string());
  // The message was taken first, as the move empties the form. to_sexp now returns form_, so what_
  // is made again from it.
  e.form_ = std::move(form);
  e.what_ = e.form_->to_string();
  return e;
}

Sexp Error::to_sexp() const {
  if (form_) return *form_;
  if (fields_.empty()) return Sexp::atom(message_);
  std::vector<Sexp> items;
  items.reserve(fields_.size() + 1);
  items.push_back(Sexp::atom(message_));
  for (const auto &[name, value] : fields_) items.push_back(sexp::field(name, value));
  return Sexp::list(std::move(items));
}

void raise_value_exn_none() { throw Error("Option.value_exn None"); }

}  // namespace penlark
