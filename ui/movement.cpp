#include "ui/movement.h"

#include <algorithm>
#include <variant>

#include "std/error.h"
#include "std/overloaded.h"
#include "std/utf8.h"
#include "std/words.h"

namespace penlark::ui::Movements {

// The metrics before the paragraph give its first index. With paragraphs "abc" and "de", holding 4
// and 3 positions, index 3 is the end of the first and index 4 gives the second with first = 4. An
// id that leads to no paragraph raises.
Paragraph_at paragraph_at(const Visited_view &field, Index index) {
  const auto &record = text_field_val_exn(field.view);
  Id id = Text_field::lookup_by_text_position(record, index);
  auto paragraph = value_exn(Visited::descendant(field, id));
  if (!text_val(paragraph.view)) raise_value_exn_none();
  // Must be read before the return moves the paragraph away.
  Index first = Visited::prefix(paragraph).text_positions;
  return {std::move(paragraph), first};
}

Index field_positions(const Visited_view &field) { return Text_field::text_positions(text_field_val_exn(field.view)); }

namespace {

// One character (grapheme cluster) left or right; from a paragraph's start or end the step
// crosses the break: one index.
Position grapheme_step(const Visited_view &field, const Position &p, bool forward) {
  // Positions count from 0, so the last valid index is n - 1. The inner max keeps the upper bound
  // from falling below the lower one, for which std::clamp is undefined.
  const Index n = field_positions(field);
  const Index i = std::clamp<Index>(p.index, 0, std::max<Index>(n - 1, 0));
  if (!forward) {
    if (i <= 0) return {0, Affinity::Downstream};
    auto para = paragraph_at(field, i);
    Index k = i - para.first;
    // From a paragraph's start the step crosses the break before it: one index.
    Index to = k == 0 ? i - 1 : para.first + utf8::previous_grapheme_boundary(para.text(), k);
    // Downstream keeps a leftward step that lands on a wrap at the start of the line it came from,
    // not at the end of the line above.
    return {to, Affinity::Downstream};
  }
  if (i >= n - 1) return {std::max<Index>(n - 1, 0), Affinity::Upstream};
  auto para = paragraph_at(field, i);
  Index k = i - para.first;
  const auto len = static_cast<Index>(para.text().size());
  // At the paragraph's end no grapheme is left, so i + 1 is the next paragraph's first index: with
  // "abc" and "de", 3 goes to 4.
  Index to = k >= len ? i + 1 : para.first + utf8::next_grapheme_boundary(para.text(), k);
  return {std::min(to, n - 1), Affinity::Upstream};
}

// To the end of the next word (forward) or the start of the previous one. With no word left
// in the paragraph the step goes to its far end; from there it crosses the break and looks on
// in the next paragraph.
Position word_step(const Visited_view &field, const Position &p, bool forward) {
  const Index n = field_positions(field);
  const Index i = std::clamp<Index>(p.index, 0, std::max<Index>(n - 1, 0));
  auto para = paragraph_at(field, i);
  const auto len = static_cast<Index>(para.text().size());
  const Index k = i - para.first;
  if (forward) {
    // Word offsets count from the paragraph's start, hence the added first index.
    if (auto e = words::next_word_end(para.text(), k)) return {para.first + *e, Affinity::Upstream};
    // Short of the paragraph's end, trailing text without a word is crossed first. At the end of
    // the last paragraph the same return leaves the caret in place.
    if (k < len || i >= n - 1) return {para.first + len, Affinity::Upstream};
    auto next = paragraph_at(field, i + 1);
    // The search goes only one paragraph on: if that one has no word, the caret stops at its end.
    const Index to = words::next_word_end(next.text(), 0).value_or(static_cast<Index>(next.text().size()));
    return {next.first + to, Affinity::Upstream};
  }
  if (auto s = words::previous_word_start(para.text(), k)) return {para.first + *s, Affinity::Downstream};
  // Mirrors the forward case: text before the first word is crossed to the paragraph's start, and
  // index 0 stays put.
  if (k > 0 || i <= 0) return {para.first, Affinity::Downstream};
  auto previous = paragraph_at(field, i - 1);
  const auto previous_len = static_cast<Index>(previous.text().size());
  return {previous.first + words::previous_word_start(previous.text(), previous_len).value_or(0), Affinity::Downstream};
}

// To the start or the end of the visual line that holds the position.
Position line_edge(const Visited_view &field, const Position &p, bool end) {
  const Index n = field_positions(field);
  const Position at{std::clamp<Index>(p.index, 0, std::max<Index>(n - 1, 0)), p.affinity};
  auto para = paragraph_at(field, at.index);
  const auto &layout = Visited::typeset_layout_data(text_val_exn(para.view.view));
  if (!layout) raise_value_exn_none();
  const auto line_no = static_cast<std::size_t>(Visited::text_line_index(para.view, at));
  const auto [start, stop] = value_exn(layout->line(line_no)).character_range();
  // The end of a wrapped line is also the start of the next: the affinity keeps the caret on
  // this one.
  return end ? Position{para.first + stop, Affinity::Upstream} : Position{para.first + start, Affinity::Downstream};
}

// To the paragraph's start (or end); from there to the previous paragraph's start (or the next
// one's end).
Position paragraph_edge(const Visited_view &field, const Position &p, bool end) {
  const Index n = field_positions(field);
  const Index i = std::clamp<Index>(p.index, 0, std::max<Index>(n - 1, 0));
  auto para = paragraph_at(field, i);
  const auto len = static_cast<Index>(para.text().size());
  if (end) {
    // With "abc" and "de", index 1 goes to 3, and from 3 the next call goes to 4 + 2 = 6.
    if (i - para.first < len || i >= n - 1) return {para.first + len, Affinity::Upstream};
    auto next = paragraph_at(field, i + 1);
    return {next.first + static_cast<Index>(next.text().size()), Affinity::Upstream};
  }
  // Backwards, 5 goes to 4, and from 4 the lookup of index 3 finds the first paragraph and gives
  // 0.
  if (i > para.first || i <= 0) return {para.first, Affinity::Downstream};
  return {paragraph_at(field, i - 1).first, Affinity::Downstream};
}

}  // namespace

double page_height(const Visited_view &field, Index index) {
  auto para = paragraph_at(field, std::clamp<Index>(index, 0, std::max<Index>(field_positions(field) - 1, 0)));
  auto scroll = Visited::bubble(field, id(para.view.view), [](const Visited_view &v) -> std::optional<double> {
    if (scroll_val(v.view)) return Visited::size(v).height;
    return std::nullopt;
  });
  return scroll ? *scroll : Visited::size(field).height;
}

Position page_movement(const Visited_view &field, const Position &p, int d, std::optional<Inset> inset) {
  const auto &record = text_field_val_exn(field.view);
  const Index n = Text_field::text_positions(record);
  const Position at{std::clamp<Index>(p.index, 0, std::max<Index>(n - 1, 0)), p.affinity};
  auto para = paragraph_at(field, at.index);
  const auto &layout = Visited::typeset_layout_data(text_val_exn(para.view.view));
  if (!layout) raise_value_exn_none();
  const Rect line =
      value_exn(layout->line(static_cast<std::size_t>(Visited::text_line_index(para.view, at)))).layout_frame();
  // The middle of the caret's line, a page up or down, in the root's coordinates.
  const double y = Visited::origin_from_root(para.view).y + line.y + line.height / 2 + d * page_height(field, at.index);

  // Past the first or the last line there is nowhere further to go but the document's end.
  auto edge = [&](Index index) { return paragraph_at(field, index).view; };
  const Visited_view first = edge(0);
  const Visited_view last = edge(std::max<Index>(n - 1, 0));
  if (y < Visited::origin_from_root(first).y) return {0, Affinity::Upstream};
  if (y >= Visited::origin_from_root(last).y + Visited::size(last).height) return {n - 1, Affinity::Downstream};

  const Inset aim = inset && inset::known(*inset) ? *inset : Visited::inset(field, at);
  const double x = std::visit(overloaded{[](const inset::From_left &l) { return l.x; },
                                         [&](const inset::From_right &r) { return Visited::size(field).width - r.x; }},
                              aim);
  const Point root_point{Visited::origin_from_root(field).x + x, y};
  auto found = Visited::position(field, root_point - Visited::origin(field));
  return found ? *found : at;
}

namespace {}  // namespace

// ---- Writing movements -------------------------------------------------------------------------------

Position writing_movement(const Visited_view &field, const Position &p, const Movement &m, const Inset &inset) {
  const Index n = field_positions(field);
  return std::visit(overloaded{
                        [&](const movement::Grapheme &g) {
                          // Right and downstream both mean forward; any other direction counts as
                          // backward, here and in the word and line cases.
                          bool forward = g.direction == Direction::Right || g.direction == Direction::Downstream;
                          return grapheme_step(field, p, forward);
                        },
                        [&](const movement::Word &w) {
                          bool forward = w.direction == Direction::Right || w.direction == Direction::Downstream;
                          return word_step(field, p, forward);
                        },
                        [&](const movement::Line &l) {
                          bool end = l.direction == Direction::Right || l.direction == Direction::Downstream;
                          return line_edge(field, p, end);
                        },
                        [&](const movement::Paragraph_start &) { return paragraph_edge(field, p, false); },
                        [&](const movement::Paragraph_end &) { return paragraph_edge(field, p, true); },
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
                              return page_movement(field, p, -1, inset);
                            case Vertical_direction::Page_down:
                              return page_movement(field, p, +1, inset);
                          }
                          // Reached only for a direction that no case names; the caret then stays
                          // where it is.
                          return p;
                        },
                    },
                    m);
}

std::optional<Position> line_beyond(const Visited_view &field, const Position &p, int d, std::optional<Inset> inset) {
  const Index n = field_positions(field);
  const auto para = paragraph_at(field, p.index);
  // The paragraph's own lines, typeset for the question when it holds an estimate: the target
  // line is found from them and its neighbour's, never from estimated line counts.
  const std::optional<os::Text> own = Visited::typeset_layout_data(text_val_exn(para.view.view));
  if (!own) raise_value_exn_none();
  const std::int64_t k = Visited::text_line_index(para.view, p);
  const auto lines = static_cast<std::int64_t>(own->line_count());

  const Inset aim = inset && inset::known(*inset) ? *inset : Visited::inset(field, p);
  const double x = std::visit(overloaded{[](const inset::From_left &l) { return l.x; },
                                         [&](const inset::From_right &r) { return Visited::size(field).width - r.x; }},
                              aim);

  // The line a step up or down: in the same paragraph, else the last line of the one before or
  // the first of the one after.
  const Index end = para.first + static_cast<Index>(para.text().size());
  std::optional<Paragraph_at> target;
  std::int64_t line_no = k + d;
  if (line_no >= 0 && line_no < lines) {
    target = para;
  } else if (d < 0) {
    if (para.first == 0) return std::nullopt;
    target = paragraph_at(field, para.first - 1);
    line_no = -1;
  } else {
    if (end >= n - 1) return std::nullopt;
    target = paragraph_at(field, end + 1);
    line_no = 0;
  }
  const Text_record &q_text = text_val_exn(target->view.view);
  const std::optional<os::Text> layout = Visited::typeset_layout_data(q_text);
  if (!layout) raise_value_exn_none();
  if (line_no < 0) line_no = static_cast<std::int64_t>(layout->line_count()) - 1;
  const os::Line line = value_exn(layout->line(static_cast<std::size_t>(line_no)));

  const double dx = Visited::origin_from_root(target->view).x - Visited::origin_from_root(field).x;
  Point point = line.layout_frame().clamp_point({x - dx, 0.0});
  return of_line_point(line, point, target->first, q_text.text);
}

Position vertical_line_movement(const Visited_view &field, const Position &p, int d, std::optional<Inset> inset) {
  if (auto q = line_beyond(field, p, d, inset)) return *q;
  // Past the first or the last line: the document's start or end.
  const Index n = field_positions(field);
  return d < 0 ? Position{0, Affinity::Upstream} : Position{n - 1, Affinity::Downstream};
}

}  // namespace penlark::ui::Movements
