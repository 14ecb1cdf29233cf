// The fields every view kind carries.
#pragma once

#include "primitives/primitives.h"
#include "ui/id.h"

namespace penlark::ui {

struct Common {
  Id id;
  Size size;
  Size_constraint size_constraint;
  Point origin;  // in the parent's coordinates

  // The identifier made once while the module initialises: the first Id::make of the process.
  static Id unmounted_id();
  static Common default_();
  friend bool operator==(const Common &, const Common &) = default;
};

Sexp to_sexp(const Common &c);

}  // namespace penlark::ui
