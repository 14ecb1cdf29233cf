// The layout pass: sizes, constraints and origins for every view; typesets every paragraph.
#pragma once

#include "ui/view.h"

namespace penlark::ui::Layout {

// Lays the whole tree out at exactly the root context's size.
Root apply_root(const Root &root);

// Whether a pass keeps what did not change since an earlier pass: a paragraph typeset from the
// same text at the same width keeps its typeset result, and a subtree that an earlier pass laid
// out under the same constraint is kept whole. On by default; switching it off gives the full
// pass, which benchmarks and equivalence tests compare against. Either way the values are the
// same.
void set_reuse(bool on);
bool reuse();

}  // namespace penlark::ui::Layout
