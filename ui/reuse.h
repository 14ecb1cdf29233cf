#pragma once

namespace penlark::ui {

// Whether the layout and paint passes keep what did not change since an earlier pass: a
// paragraph typeset from the same text at the same width keeps its typeset result, a subtree
// that an earlier pass laid out under the same constraint is kept whole, paint draws only what
// the window shows, and an unchanged frame draws nothing. Off gives the full passes, which
// benchmarks and equivalence tests compare against. Either way the values and pixels are the
// same.
enum class Reuse { Off, On };

}  // namespace penlark::ui
