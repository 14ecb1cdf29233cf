#pragma once

#include "std/sexp.h"

namespace penlark::os {

// What a mouse event reports: the button went down, came up, or moved while down.
enum class Mouse_kind { Down, Up, Drag };
Sexp to_sexp(Mouse_kind k);

}  // namespace penlark::os
