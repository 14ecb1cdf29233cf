// A stack's child: its view and its layout override.
#pragma once

#include <memory>

#include "ui/stack_override.h"

namespace penlark::ui {

struct Node;
using View = std::shared_ptr<const Node>;

// A child's override, held by reference: the default one (what nearly every child has) costs a
// null pointer, so a document's children are two pointers each.
class Child_override {
 public:
  Child_override() = default;
  Child_override(const Stack_override &o)  // NOLINT(google-explicit-constructor): an override is a value
      : shared_(o == Stack_override::default_() ? nullptr : std::make_shared<const Stack_override>(o)) {}
  const Stack_override &get() const { return shared_ ? *shared_ : default_override(); }
  operator const Stack_override &() const { return get(); }  // NOLINT(google-explicit-constructor)
  const Stack_override *operator->() const { return &get(); }
  friend bool operator==(const Child_override &a, const Child_override &b) {
    return a.shared_ == b.shared_ || a.get() == b.get();
  }
  friend bool operator==(const Child_override &a, const Stack_override &b) { return a.get() == b; }

 private:
  static const Stack_override &default_override() {
    static const Stack_override none = Stack_override::default_();
    return none;
  }
  std::shared_ptr<const Stack_override> shared_;  // null: the default
};

struct Stack_child {
  View view;
  Child_override stack_override;
};

}  // namespace penlark::ui
