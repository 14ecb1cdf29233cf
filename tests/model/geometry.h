// Where things are on screen, worked out independently from the headless shell's fixed metrics
// (every code point 10 points wide, a tab to the next 40-point stop, lines 18 high and 5 apart, word wrap) and the
// editor's page (paragraphs 30 points in from the window's edges and 12 apart, one vertical scroll): lines, paragraph
// boxes, the text position under a point, caret places and line-by-line moves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "primitives/primitives.h"

namespace penlark::model {

using Index = std::int64_t;

// A text position: an index and the side of a soft wrap it clings to.
struct Pos {
  Index index = 0;
  bool downstream = false;
  friend bool operator==(const Pos &, const Pos &) = default;
};
// By index, then upstream before downstream.
bool operator<(const Pos &a, const Pos &b);

// One visual line of a typeset paragraph.
struct Line_box {
  Index start = 0;  // byte range in the paragraph, hanging spaces included
  Index end = 0;
  double width = 0;  // hanging spaces left out
  double top = 0;
  std::vector<Index> code_points;  // byte offset of each code point on the line
  std::vector<double> xs;          // where each code point starts, and where the last one ends
  std::vector<Index> clusters;     // byte offset of each grapheme cluster on the line
};

struct Paragraph_box {
  std::vector<Line_box> lines;
  double width = 0;  // the widest line
  double height = 0;
};

inline constexpr double glyph_width = 10.0;
inline constexpr double line_box_height = 18.0;
inline constexpr double line_gap = 5.0;  // the default style: line height 20, font size 15
inline constexpr double margin = 30.0;
inline constexpr double paragraph_gap = 12.0;
inline constexpr double wheel_line = 20.0;
inline constexpr double tab_stop = 40.0;  // a tab goes on to the next multiple, from the line's start

// Word wrap at `max_width` (<= 0: a code point per line; infinite: one line).
Paragraph_box typeset(std::string_view text, double max_width);

// The x of a byte index on a line (clamped to the line; inside a grapheme cluster: its start).
double line_x(const Line_box &line, std::string_view text, Index i);
// The grapheme cluster under x on a line and how far through it: (byte offset, fraction).
std::pair<Index, double> line_location(const Line_box &line, double x);

// The whole page at one window size.
struct Layout {
  Size size;
  std::vector<std::string> texts;
  std::vector<Paragraph_box> boxes;
  // Each paragraph view's width: its typeset width held to the width offered, which may be
  // negative when the window is narrower than both margins.
  std::vector<double> widths;
  std::vector<double> tops;     // each paragraph's top in the unscrolled page
  std::vector<Index> prefixes;  // each paragraph's first index
  std::vector<std::int64_t> lines_before;
  std::int64_t line_count = 0;
  double height = 0;  // the page: margins, paragraphs and gaps

  double overflow() const;
  std::size_t paragraph_of(Index index) const;
  // The visual line of a paragraph holding a position; -1 when none does.
  std::int64_t line_of(std::size_t paragraph, Pos p) const;
  // The horizontal caret place of a position, from the page's left edge.
  double inset(Pos p) const;
  // The position a point (window coordinates, top left) designates with the page scrolled by
  // `offset`.
  Pos position_at(Point q, double offset) const;
  // One visual line up (d = -1) or down (+1), aiming at x.
  Pos vertical(Pos p, int d, double x) const;
  // The start (downstream) or the end (upstream) of the visual line holding p.
  Pos line_edge(Pos p, bool end) const;
  // The window's height up (d = -1) or down (+1) from the middle of p's line, aiming at x;
  // above the first paragraph the document's start, below the last its end.
  Pos page(Pos p, int d, double x) const;
  // The top of p's line in the unscrolled page.
  double line_top(Pos p) const;

 private:
  Pos on_line(std::size_t paragraph, const Line_box &line, double x) const;
};

Layout lay_out(std::vector<std::string> paragraphs, Size size);

// ---- Painting ------------------------------------------------------------------------------------

// A rectangle drawn: filled (line width 0) or outlined, or a paragraph's text at an origin.
struct Paint_op {
  enum class Kind { Fill, Outline, Text };
  Kind kind = Kind::Fill;
  Rect rect;  // for text: the origin and the typeset paragraph's size
  Color color;
  std::string text;
  friend bool operator==(const Paint_op &, const Paint_op &) = default;
};

// What one refresh of a layer of `layer` size draws: the background, then every paragraph's
// highlights, text and carets. Selections are (anchor, extent) pairs, the one being dragged
// first; where a drag would drop its text is a caret collected after them.
std::vector<Paint_op> expected_paint(const Layout &layout, double offset,
                                     const std::vector<std::pair<Pos, Pos>> &selections, Size layer,
                                     const std::optional<Pos> &drop = std::nullopt);

}  // namespace penlark::model
