// A paragraph's size guessed from its length, for paragraphs the window does not show: its code
// points at an average advance of half the font size, wrapped at the width offered, in lines as
// high as the typesetter makes one, with the style's spacing between them. A paragraph of one
// line (an empty one too) is estimated at its typeset height.
#pragma once

#include <cstdint>

#include "primitives/primitives.h"

namespace penlark::ui {

struct Estimate {
  Size size;           // within the constraint
  std::int64_t lines;  // at least 1
  Size maximum;        // the size offered, its width at least 0 (what the estimate's source records)
};

// `one_line_height`: a line's height as the typesetter makes one in `style`.
Estimate estimate_paragraph(std::int64_t characters, const Size_constraint &constraint, double one_line_height,
                            const Text_style &style);

}  // namespace penlark::ui
