/*
 * Turns a null updater into an empty optional, so create never wraps a null pointer.
 */
#include "os/sparkle.h"

namespace penlark::os {

std::optional<Sparkle> Sparkle::create() {
  pl_updater *u = sparkle_create();
  if (u == nullptr) return std::nullopt;
  return Sparkle(Handle<pl_updater>::adopt(u));
}

void Sparkle::check_for_updates() const { sparkle_check_for_updates(h_.get()); }

}  // namespace penlark::os
