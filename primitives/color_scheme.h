// The desktop's colour scheme: light (dark text on a light page) or dark (light text on a dark
// page).
#pragma once

namespace penlark {

enum class Color_scheme { Light, Dark };

}  // namespace penlark
