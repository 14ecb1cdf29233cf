// The paint pass: white background, selection highlights, paragraph text, carets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "os/draw.h"
#include "ui/palette.h"
#include "ui/reuse.h"
#include "ui/view.h"

namespace penlark::os {
class Layer;
}

namespace penlark::ui::Paint {

// The found matches a paragraph shows: given its text and a range [from, to) of its bytes (the
// lines that can show), the spans (byte offsets in the paragraph, start before end) of the
// matches that reach into the range. Painted under the text and the selections, and asked of
// the paragraphs that show only.
using Match_spans =
    std::function<std::vector<std::pair<std::int64_t, std::int64_t>>(std::string_view text, std::int64_t from, std::int64_t to)>;

// What the window's state changes in the picture: an inactive window draws its selections in
// muted colours and no caret; in an active one the carets show while they blink on. The found
// matches (none: null) are painted in either, and so are the misspelt words (none: null), with
// the platform's wavy underline; while `typing`, a misspelt word that touches a caret (the
// word being typed) is not marked. Everything is in the colours of the desktop's scheme
// (ui/palette).
struct Look {
  bool active = true;
  bool carets = true;
  std::shared_ptr<const Match_spans> matches = nullptr;
  std::shared_ptr<const Match_spans> misspelt = nullptr;
  bool typing = false;
  Color_scheme scheme = Color_scheme::Light;
  friend bool operator==(const Look &, const Look &) = default;
};

// Installs a draw callback on the layer that clears it and paints the tree.
void apply(const os::Layer &layer, const Visited_view &root, Reuse reuse = Reuse::On, Look look = {});
// What the layer's draw callback does: clears the frame's area to the page's colour and paints
// the tree.
// With reuse on, paragraphs that cannot reach the frame are skipped.
void draw_frame(const Visited_view &root, const Rect &frame, const os::Draw_context &context, Reuse reuse = Reuse::On,
                Look look = {});
// Paints one laid-out subtree into a drawing context.
void paint(const Visited_view &v, const os::Draw_context &context, Look look = {});

// round(v * 2) / 2, halves rounded up.
double snap(double v);
// Left and top edges snapped; width and height chosen so the right and bottom edges land on
// the grid too.
Rect snap_rect(const Rect &r);

}  // namespace penlark::ui::Paint
