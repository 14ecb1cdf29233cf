// The paint pass: the page's background, selection highlights, paragraph text, carets, in the
// colours of the desktop's colour scheme (ui/palette).
#pragma once

#include "os/draw.h"
#include "ui/palette.h"
#include "ui/reuse.h"
#include "ui/view.h"

namespace penlark::os {
class Layer;
}

namespace penlark::ui::Paint {

// Installs a draw callback on the layer that clears it and paints the tree.
void apply(const os::Layer &layer, const Visited_view &root, Reuse reuse = Reuse::On,
           Color_scheme scheme = Color_scheme::Light);
// What the layer's draw callback does: clears the frame's area to the page's colour and paints the
// tree. With reuse on, paragraphs that cannot reach the frame are skipped.
void draw_frame(const Visited_view &root, const Rect &frame, const os::Draw_context &context, Reuse reuse = Reuse::On,
                Color_scheme scheme = Color_scheme::Light);
// Paints one laid-out subtree into a drawing context.
void paint(const Visited_view &v, const os::Draw_context &context, Color_scheme scheme = Color_scheme::Light);

// round(v * 2) / 2, halves rounded up.
double snap(double v);
// Left and top edges snapped; width and height chosen so the right and bottom edges land on
// the grid too.
Rect snap_rect(const Rect &r);

}  // namespace penlark::ui::Paint
