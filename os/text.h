// Core-side typesetting: one typeset paragraph (Text) and its visual lines (Line).
// Character indices are byte offsets into the paragraph's UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "os/handle.h"
#include "primitives/primitives.h"

namespace penlark::os {

// A horizontal extent [x, x + width).
struct Span {
  double x = 0, width = 0;
  friend bool operator==(const Span &, const Span &) = default;
};

class Line {
 public:
  explicit Line(Handle<pl_line> h) : h_(std::move(h)) {}
  Rect layout_frame() const;
  // (start, end), end exclusive.
  std::pair<std::int64_t, std::int64_t> character_range() const;
  // (character index, fraction through its glyph).
  std::pair<std::int64_t, double> location(Point p) const;
  Point point(std::int64_t index) const;
  // What a selection of [start, end) covers on the line, left to right: one span, or several
  // where it takes in runs of both directions; none for an empty range.
  std::vector<Span> spans(std::int64_t start, std::int64_t end) const;
  pl_line *raw() const { return h_.get(); }

 private:
  Handle<pl_line> h_;
};

struct Text_change;

class Text {
 public:
  explicit Text(Handle<pl_text> h) : h_(std::move(h)) {}
  static Text create(Text_style style, Size max_size, int line_break, std::string_view text);
  // The same, for bytes that `holder` keeps in place and unchanged while it lives: the shell
  // reads them instead of copying them, and given `change` (may be null) reads again only
  // the bytes that changed.
  static Text create_lent(Text_style style, Size max_size, int line_break, std::string_view text,
                          std::shared_ptr<const void> holder, const Text_change *change);
  Rect layout_frame() const;
  Rect render_frame() const;
  // Every line, top to bottom. A paragraph of many lines makes as many handles: the queries
  // below answer for one line instead.
  std::vector<Line> lines() const;
  std::size_t line_count() const;
  // Line `index` (0 at the top); none past the last.
  std::optional<Line> line(std::size_t index) const;
  // The index of the first (`last`: the last) line whose [start, end] holds character index k.
  std::optional<std::size_t> line_index_of(std::int64_t k, bool last) const;
  // The index of the line whose layout frame is nearest p (vertically, then horizontally; the
  // first of equals); 0 without lines.
  std::size_t line_nearest(Point p) const;
  pl_text *raw() const { return h_.get(); }
  friend bool operator==(const Text &a, const Text &b) { return a.h_ == b.h_; }

 private:
  Handle<pl_text> h_;
};

// What a paragraph's text shares with the text `previous` was typeset from: its first `prefix`
// and its last `suffix` bytes, not overlapping in either text.
struct Text_change {
  Text previous;
  std::size_t prefix = 0, suffix = 0;
};

// Conversions between the core's records and the seam's plain structs.
inline pl_point to_pl(Point p) { return {p.x, p.y}; }
inline pl_size to_pl(Size s) { return {s.width, s.height}; }
inline pl_rect to_pl(const Rect &r) { return {r.x, r.y, r.width, r.height}; }
inline pl_color to_pl(const Color &c) { return {c.red, c.green, c.blue, c.alpha}; }
inline Point of_pl(pl_point p) { return {p.x, p.y}; }
inline Size of_pl(pl_size s) { return {s.width, s.height}; }
inline Rect of_pl(pl_rect r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace penlark::os
