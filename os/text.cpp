/*
 * Wraps the shell's typeset paragraphs and lines, turning its plain structs into the core's
 * records through to_pl and of_pl. A Text comes from create or create_lent; line and lines take
 * Line handles from it, and both classes answer queries by passing their handle to the shell.
 * Objects the shell hands out are adopted, so the wrapper takes over the reference.
 */
#include "os/text.h"

#include <algorithm>

namespace penlark::os {

Rect Line::layout_frame() const { return of_pl(typesetting_line_layout_frame(h_.get())); }

std::pair<std::int64_t, std::int64_t> Line::character_range() const {
  pl_range r = typesetting_line_character_range(h_.get());
  return {r.start, r.end};
}

std::pair<std::int64_t, double> Line::location(Point p) const {
  pl_line_location l = typesetting_line_location(h_.get(), to_pl(p));
  return {l.index, l.fraction};
}

Point Line::point(std::int64_t index) const { return of_pl(typesetting_line_point(h_.get(), index)); }

std::vector<Span> Line::spans(std::int64_t start, std::int64_t end) const {
  // Up to four spans need a single call. The shell returns the full count, so n = 6 copies four,
  // grows raw to 6 and asks again for the whole set; the min keeps the copy inside few.
  pl_span few[4];
  std::size_t n = typesetting_line_spans(h_.get(), start, end, few, 4);
  std::vector<pl_span> raw(few, few + std::min<std::size_t>(n, 4));
  if (n > 4) {
    raw.resize(n);
    n = typesetting_line_spans(h_.get(), start, end, raw.data(), n);
    raw.resize(n);
  }
  std::vector<Span> out;
  out.reserve(raw.size());
  for (const pl_span &s : raw) out.push_back({s.x, s.width});
  return out;
}

Text Text::create(Text_style style, Size max_size, int line_break, std::string_view text) {
  return Text(Handle<pl_text>::adopt(typesetting_create(pl_text_style{style.font_size, style.line_height},
                                                        to_pl(max_size), line_break, text.data(), text.size())));
}

Text Text::create_lent(Text_style style, Size max_size, int line_break, std::string_view text,
                       std::shared_ptr<const void> holder, const Text_change *change) {
  // The shell gives the holder back exactly once, through `destroy`.
  pl_lent_bytes bytes{new std::shared_ptr<const void>(std::move(holder)),
                      [](void *data) { delete static_cast<std::shared_ptr<const void> *>(data); }};
  // Without a change the shell gets a null previous text and no shared bytes. With one, the raw
  // pointer is only borrowed from change->previous, so change must stay alive through the call.
  const pl_text_change c =
      change ? pl_text_change{change->previous.raw(), change->prefix, change->suffix} : pl_text_change{nullptr, 0, 0};
  return Text(
      Handle<pl_text>::adopt(typesetting_create_lent(pl_text_style{style.font_size, style.line_height}, to_pl(max_size),
                                                     line_break, text.data(), text.size(), bytes, c)));
}

Rect Text::layout_frame() const { return of_pl(typesetting_layout_frame(h_.get())); }
Rect Text::render_frame() const { return of_pl(typesetting_render_frame(h_.get())); }

std::size_t Text::line_count() const { return typesetting_lines(h_.get(), nullptr, 0); }

std::optional<Line> Text::line(std::size_t index) const {
  pl_line *l = typesetting_line(h_.get(), index);
  if (!l) return std::nullopt;
  return Line(Handle<pl_line>::adopt(l));
}

std::optional<std::size_t> Text::line_index_of(std::int64_t k, bool last) const {
  const std::int64_t i = typesetting_line_index_of(h_.get(), k, last);
  // The test comes before the cast: -1 as a std::size_t would be a huge index.
  if (i < 0) return std::nullopt;
  return static_cast<std::size_t>(i);
}

std::size_t Text::line_nearest(Point p) const { return typesetting_line_nearest(h_.get(), to_pl(p)); }

std::vector<Line> Text::lines() const {
  std::size_t n = typesetting_lines(h_.get(), nullptr, 0);
  std::vector<pl_line *> raw(n);
  // The first call only counts; this one fills raw with line pointers, which the loop adopts one
  // by one.
  n = typesetting_lines(h_.get(), raw.data(), n);
  std::vector<Line> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(Handle<pl_line>::adopt(raw[i]));
  return out;
}

}  // namespace penlark::os
