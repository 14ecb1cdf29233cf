// Core-side drawing into a layer's context (top-left origin, y downward).
#pragma once

#include "os/platform.h"
#include "os/text.h"
#include "primitives/primitives.h"

namespace penlark::os {

class Draw_context {
 public:
  explicit Draw_context(pl_draw_context *raw) : raw_(raw) {}
  void rect(Point origin, Size size, const Color &color) const {
    draw_rect(raw_, to_pl(origin), to_pl(size), to_pl(color));
  }
  void rect_outline(Point origin, Size size, const Color &color, double line_width) const {
    draw_rect_outline(raw_, to_pl(origin), to_pl(size), to_pl(color), line_width);
  }
  void text(Point origin, const Text &t, const Color &color) const {
    draw_text(raw_, to_pl(origin), t.raw(), to_pl(color));
  }
  // A misspelt word's mark under a span of the line of a paragraph drawn at `origin`.
  void error_underline(Point origin, const Line &line, const Span &span, const Color &color) const {
    draw_error_underline(raw_, to_pl(origin), line.raw(), pl_span{span.x, span.width}, to_pl(color));
  }
  pl_draw_context *raw() const { return raw_; }

 private:
  pl_draw_context *raw_;
};

}  // namespace penlark::os
