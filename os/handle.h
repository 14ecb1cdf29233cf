// A shared, reference-counted platform handle on the core side.
#pragma once

#include <utility>

#include "os/platform.h"

namespace penlark::os {

template <class T>
class Handle {
 public:
  Handle() = default;
  // Takes over the reference the shell handed out.
  static Handle adopt(T *raw) {
    Handle h;
    h.raw_ = raw;
    return h;
  }
  // Takes a new reference of its own.
  static Handle retain(T *raw) {
    pl_retain(raw);
    return adopt(raw);
  }
  Handle(const Handle &o) : raw_(o.raw_) { pl_retain(raw_); }
  Handle(Handle &&o) noexcept : raw_(std::exchange(o.raw_, nullptr)) {}
  Handle &operator=(Handle o) noexcept {
    std::swap(raw_, o.raw_);
    return *this;
  }
  ~Handle() { pl_release(raw_); }

  T *get() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  friend bool operator==(const Handle &a, const Handle &b) { return a.raw_ == b.raw_; }

 private:
  T *raw_ = nullptr;
};

}  // namespace penlark::os
