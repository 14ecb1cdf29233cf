/*
 * Pure arithmetic on the character count, the style and the offered width; nothing is typeset.
 */
#include "ui/estimate.h"

#include <cmath>

namespace penlark::ui {

Estimate estimate_paragraph(std::int64_t characters, const Size_constraint &constraint, double one_line_height,
                            const Text_style &style) {
  Size maximum = constraint.max;
  if (maximum.width < 0) maximum.width = 0;
  const double wide = static_cast<double>(characters) * style.font_size / 2;
  std::int64_t lines = 1;
  // 100 characters at font size 16 count as 800 wide, so a width of 300 gives ceil(2.67) = 3
  // lines; a width of 0 stays at one.
  if (maximum.width > 0 && wide > maximum.width) lines = static_cast<std::int64_t>(std::ceil(wide / maximum.width));
  const double height = static_cast<double>(lines) * one_line_height +
                        static_cast<double>(lines - 1) * (style.line_height - style.font_size);
  const Size natural{lines > 1 ? maximum.width : wide, height};
  return {constraint.clamp(natural), lines, maximum};
}

}  // namespace penlark::ui
