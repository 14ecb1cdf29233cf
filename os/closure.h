// Closures for the seam made from C++ callables: the callable lives on the heap until the
// shell calls destroy.
#pragma once

#include <functional>
#include <utility>

#include "os/platform.h"

namespace penlark::os {

template <class F>
void destroy_boxed(void *data) {
  delete static_cast<F *>(data);
}

// A no-argument closure.
template <class F>
pl_closure make_closure(F fn) {
  using Box = F;
  return pl_closure{[](void *data) { (*static_cast<Box *>(data))(); }, new Box(std::move(fn)), &destroy_boxed<Box>};
}

}  // namespace penlark::os
