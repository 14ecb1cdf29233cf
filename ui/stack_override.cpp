/*
 * Picks the explicit lengths out of a child's size choice and writes size choices and overrides as
 * s-expressions.
 */
#include "ui/stack_override.h"

namespace penlark::ui {

std::optional<Stack_length> Stack_override::main_length(const Stack_override &o) {
  if (const auto *f = std::get_if<fit::Fit_none>(&o.size)) return f->main;
  return std::nullopt;
}

// Both Fit_main and Fit_none carry a cross length, so nullopt here means Fit_all, whereas from
// main_length it can also mean Fit_main.
std::optional<Stack_length> Stack_override::cross_length(const Stack_override &o) {
  if (const auto *f = std::get_if<fit::Fit_main>(&o.size)) return f->cross;
  if (const auto *f = std::get_if<fit::Fit_none>(&o.size)) return f->cross;
  return std::nullopt;
}

Sexp to_sexp(const Fit &f) {
  if (std::holds_alternative<fit::Fit_all>(f)) return sexp::atom("Fit_all");
  if (const auto *m = std::get_if<fit::Fit_main>(&f))
    return sexp::list({sexp::atom("Fit_main"), sexp::field("cross", to_sexp(m->cross))});
  // std::get throws on any other alternative; the two tests above leave only Fit_none, so an
  // alternative added to Fit needs its own test before this line.
  const auto &n = std::get<fit::Fit_none>(f);
  return sexp::list(
      {sexp::atom("Fit_none"), sexp::field("main", to_sexp(n.main)), sexp::field("cross", to_sexp(n.cross))});
}

namespace {
// Unset gives an empty list and set a list of one, which keeps unset apart from a zero length.
Sexp space(const std::optional<Stack_length> &l) {
  if (!l) return sexp::list({});
  return sexp::list({to_sexp(*l)});
}
}  // namespace

Sexp to_sexp(const Stack_override &o) {
  return sexp::record({{"main_space_before", space(o.main_space_before)},
                       {"main_space_after", space(o.main_space_after)},
                       {"cross_space_before", space(o.cross_space_before)},
                       {"cross_space_after", space(o.cross_space_after)},
                       {"size", to_sexp(o.size)}});
}

}  // namespace penlark::ui
