/*
 * Builds the starting common fields, with zero size and origin under the shared unmounted id, and
 * prints such fields as a record.
 */
#include "ui/common.h"

namespace penlark::ui {

Common Common::default_() { return Common{unmounted_id(), Size::zero(), Size_constraint{}, Point::zero()}; }

Sexp to_sexp(const Common &c) {
  return sexp::record({{"id", to_sexp(c.id)},
                       {"size", to_sexp(c.size)},
                       {"size_constraint", to_sexp(c.size_constraint)},
                       {"origin", to_sexp(c.origin)}});
}

}  // namespace penlark::ui
