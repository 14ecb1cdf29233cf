#include "ui/caret_blink.h"

#include <cmath>

namespace penlark::ui {

Caret_phase caret_phase(const os::Caret_blink &blink, double since, double now) {
  const double cycle = blink.cycle;
  const double stop = since + blink.timeout;
  if (!blink.blinks || !(cycle > 0) || !(blink.timeout > 0) || !(now < stop)) return {true, std::nullopt};
  Caret_phase phase;
  double next;
  if (now < since + cycle) {
    next = since + cycle;
  } else {
    // The periods after the first: off for the first third of each.
    const double period_start = since + cycle * (1 + std::floor((now - since - cycle) / cycle));
    phase.shown = now >= period_start + cycle / 3;
    next = phase.shown ? period_start + cycle : period_start + cycle / 3;
  }
  // Past the timeout the caret stays shown: a hidden one shows at the timeout.
  if (next >= stop) {
    if (phase.shown) return phase;
    next = stop;
  }
  phase.next_change = next;
  return phase;
}

}  // namespace penlark::ui
