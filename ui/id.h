// View identifiers: one process-wide counter, the first identifier is 1, never reused.
#pragma once

#include <compare>
#include <cstdint>
#include <set>

#include "std/sexp.h"

namespace penlark::ui {

struct Id {
  std::int64_t value = 0;
  // The next identifier (counter + 1).
  static Id make();
  // The first of `count` new consecutive identifiers (count >= 1).
  static Id make_block(std::int64_t count);
  friend auto operator<=>(const Id &, const Id &) = default;
  friend bool operator==(const Id &, const Id &) = default;
};

inline Sexp to_sexp(Id id) { return sexp::of_int(id.value); }

using Id_set = std::set<Id>;
Sexp to_sexp(const Id_set &s);

}  // namespace penlark::ui
