// Where a scroll view stands: how far it is scrolled, how much it shows and how tall its content
// is, as a scrollbar shows them.
#pragma once

#include <optional>

#include "ui/view.h"

namespace penlark::ui {

struct Scroll_position {
  double offset = 0;  // points scrolled down
  double page = 0;    // the scroll view's height
  double extent = 0;  // its content's height
  // The greatest offset: how far the content reaches below the page (0 when it all shows).
  double overflow() const;
  friend bool operator==(const Scroll_position &, const Scroll_position &) = default;
};

// A laid-out scroll view's position.
Scroll_position scroll_position(const Scroll_record &scroll);

// The scroll view a window's scrollbar stands for: the first one met going down from the root
// through views of one child (a document's text field holds its scroll view). None (null) when
// the root has none there.
const Scroll_record *main_scroll_view(const Root &root);
std::optional<Scroll_position> main_scroll(const Root &root);

// The root with its main scroll view's offset set (layout then holds it within the content); the
// same root when it has none.
Root scrolled_to(const Root &root, double offset);

}  // namespace penlark::ui
