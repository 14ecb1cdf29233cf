// The software updater, which a platform may not have.
#pragma once

#include <optional>
#include <utility>

#include "os/handle.h"

namespace penlark::os {

class Sparkle {
 public:
  explicit Sparkle(Handle<pl_updater> h) : h_(std::move(h)) {}
  // Nothing when the platform has no update framework.
  static std::optional<Sparkle> create();
  void check_for_updates() const;

 private:
  Handle<pl_updater> h_;
};

}  // namespace penlark::os
