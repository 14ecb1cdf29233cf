// When a blinking caret shows: as in GTK's text views, shown for a whole period after the user
// typed or moved it, then off for a third and on for two thirds of each period, and shown for
// good once the platform's timeout has passed.
#pragma once

#include <optional>

#include "os/window.h"

namespace penlark::ui {

struct Caret_phase {
  bool shown = true;
  // When `shown` next changes; nothing once the caret stays as it is.
  std::optional<double> next_change;
  friend bool operator==(const Caret_phase &, const Caret_phase &) = default;
};

// The caret at time `now`, its blinking started anew at `since` (seconds on one clock).
Caret_phase caret_phase(const os::Caret_blink &blink, double since, double now);

}  // namespace penlark::ui
