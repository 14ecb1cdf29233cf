#include "ui/movement.h"

#include <algorithm>
#include <variant>

#include "std/error.h"
#include "std/overloaded.h"
#include "std/utf8.h"

namespace penlark::ui::Movements {

Paragraph_at paragraph_at(const Visited_view &field, Index index) {
  const auto &record = text_field_val_exn(field.view);
  Id id = Text_field::lookup_by_text_position(record, index);
  auto paragraph = value_exn(Visited::descendant(field, id));
  if (!text_val(paragraph.view)) raise_value_exn_none();
  Index first = Visited::prefix(paragraph).text_positions;
  return {std::move(paragraph), first};
}

Index field_positions(const Visited_view &field) { return Text_field::text_positions(text_field_val_exn(field.view)); }


namespace {

// One character (grapheme cluster) left or right; from a paragraph's start or end the step
// crosses the break: one index.
Position grapheme_step(const Visited_view &field, const Position &p, bool forward) {
  const Index n = field_positions(field);
  const Index i = std::clamp<Index>(p.index, 0, std::max<Index>(n - 1, 0));
  if (!forward) {
    if (i <= 0) return {0, Affinity::Downstream};
    auto para = paragraph_at(field, i);
    Index k = i - para.first;
    // From a paragraph's start the step crosses the break before it: one index.
    Index to = k == 0 ? i - 1 : para.first + utf8::previous_grapheme_boundary(para.text(), k);
    return {to, Affinity::Downstream};
  }
  if (i >= n - 1) return {std::max<Index>(n - 1, 0), Affinity::Upstream};
  auto para = paragraph_at(field, i);
  Index k = i - para.first;
  const auto len = static_cast<Index>(para.text().size());
  Index to = k >= len ? i + 1 : para.first + utf8::next_grapheme_boundary(para.text(), k);
  return {std::min(to, n - 1), Affinity::Upstream};
}

}  // namespace

// ---- Writing movements -------------------------------------------------------------------------------

Position writing_movement(const Visited_view &field, const Position &p, const Movement &m, const Inset &inset) {
  const Index n = field_positions(field);
  return std::visit(overloaded{
                        [&](const movement::Grapheme &g) {
                          bool forward = g.direction == Direction::Right || g.direction == Direction::Downstream;
                          return grapheme_step(field, p, forward);
                        },
                        [&](const movement::Vertical &v) {
                          switch (v.direction) {
                            case Vertical_direction::Line_up:
                              return vertical_line_movement(field, p, -1, inset);
                            case Vertical_direction::Line_down:
                              return vertical_line_movement(field, p, +1, inset);
                            case Vertical_direction::Document_start:
                              return Position{0, Affinity::Upstream};
                            case Vertical_direction::Document_end:
                              return Position{n - 1, Affinity::Downstream};
                            case Vertical_direction::Page_up:
                            case Vertical_direction::Page_down:
                              break;
                          }
                          return p;
                        },
                        [&](const auto &) { return p; },
                    },
                    m);
}

Position vertical_line_movement(const Visited_view &field, const Position &p, int d, std::optional<Inset> inset) {
  const auto &record = text_field_val_exn(field.view);
  const Index n = Text_field::text_positions(record);

  auto para = paragraph_at(field, p.index);
  const std::int64_t lines_before = Visited::prefix(para.view).softwrap_lines;
  const std::int64_t k = Visited::text_line_index(para.view, p);

  const Inset aim = inset ? *inset : Visited::inset(field, p);
  const double x = std::visit(overloaded{[](const inset::From_left &l) { return l.x; },
                                         [&](const inset::From_right &r) { return Visited::size(field).width - r.x; }},
                              aim);

  const std::int64_t t = lines_before + k + d;
  if (t < 0) return {0, Affinity::Upstream};
  if (t >= Text_field::softwrap_lines(record)) return {n - 1, Affinity::Downstream};

  Id target = Text_field::lookup_by_softwrap_line(record, t);
  auto q_view = value_exn(Visited::descendant(field, target));
  const auto &q_text = text_val_exn(q_view.view);
  const Metrics q_prefix = Visited::prefix(q_view);
  const auto &layout = Visited::layout_data(q_text);
  if (!layout) raise_value_exn_none();
  auto lines = layout->lines();
  const auto line_no = t - q_prefix.softwrap_lines;
  if (line_no < 0 || line_no >= static_cast<std::int64_t>(lines.size())) raise_value_exn_none();
  const os::Line &line = lines[static_cast<std::size_t>(line_no)];

  const double dx = Visited::origin_from_root(q_view).x - Visited::origin_from_root(field).x;
  Point point = line.layout_frame().clamp_point({x - dx, 0.0});
  return of_line_point(line, point, q_prefix.text_positions, q_text.text);
}

}  // namespace penlark::ui::Movements
