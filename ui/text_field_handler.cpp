#include "ui/text_field_handler.h"

#include <utf8proc.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "std/diag.h"
#include "std/error.h"
#include "std/overloaded.h"

namespace penlark::ui::Text_field_handler {

namespace {

// ---- Grapheme clusters of one paragraph ------------------------------------------------------
//
// Positions count bytes, but a character step must never stop inside a character or between
// the parts of one user-perceived character (an accent and its base, the members of an emoji
// sequence). Boundaries are found with the extended grapheme cluster rules.

bool is_ascii(unsigned char c) { return c < 0x80; }

// Between two ASCII bytes there is always a cluster boundary, except inside "\r\n".
bool ascii_boundary_at(std::string_view text, Index j) {
  if (j <= 0 || j >= static_cast<Index>(text.size())) return true;
  auto a = static_cast<unsigned char>(text[j - 1]);
  auto b = static_cast<unsigned char>(text[j]);
  return is_ascii(a) && is_ascii(b) && !(a == '\r' && b == '\n');
}

// A byte offset at or before j that is certainly a cluster boundary.
Index safe_start(std::string_view text, Index j) {
  for (Index i = std::min<Index>(j, static_cast<Index>(text.size())); i > 0; --i)
    if (ascii_boundary_at(text, i)) return i;
  return 0;
}

// Calls visit(b) for every cluster boundary b after `from` (itself a boundary) up to and
// including the end of the text, in order, until visit answers false. A byte that does not
// start a well-formed UTF-8 sequence is a cluster of its own.
template <class Visit>
void for_each_boundary_after(std::string_view text, Index from, Visit visit) {
  const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data());
  const auto len = static_cast<Index>(text.size());
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;  // -1: no previous code point, or an invalid byte
  Index pos = from;
  while (pos < len) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(bytes + pos, len - pos, &cp);
    if (n <= 0) {
      cp = -1;
      n = 1;
    }
    if (pos > from) {
      bool brk = previous < 0 || cp < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state);
      if (brk) {
        state = 0;
        if (!visit(pos)) return;
      }
    }
    previous = cp;
    pos += n;
  }
  visit(len);
}

// The last cluster boundary strictly before k (0 < k <= length).
Index previous_boundary(std::string_view text, Index k) {
  if (k <= 0) return 0;
  if (k == 1 || ascii_boundary_at(text, k - 1)) {
    if (is_ascii(static_cast<unsigned char>(text[k - 1]))) return k - 1;
  }
  Index result = safe_start(text, k - 1);
  for_each_boundary_after(text, result, [&](Index b) {
    if (b >= k) return false;
    result = b;
    return true;
  });
  return result;
}

// The first cluster boundary strictly after k (0 <= k < length).
Index next_boundary(std::string_view text, Index k) {
  const auto len = static_cast<Index>(text.size());
  if (k >= len) return len;
  if (is_ascii(static_cast<unsigned char>(text[k])) && ascii_boundary_at(text, k + 1)) return k + 1;
  Index result = len;
  for_each_boundary_after(text, safe_start(text, k), [&](Index b) {
    if (b <= k) return true;
    result = b;
    return false;
  });
  return result;
}

// The paragraph holding an index, with its first index.
struct Paragraph_at {
  Visited_view view;
  Index first;
  const std::string &text() const { return text_val_exn(view.view).text; }
};

Paragraph_at paragraph_at(const Visited_view &field, Index index) {
  const auto &record = text_field_val_exn(field.view);
  Id id = Text_field::lookup_by_text_position(record, index);
  auto paragraph = value_exn(Visited::descendant(field, id));
  if (!text_val(paragraph.view)) raise_value_exn_none();
  Index first = Visited::prefix(paragraph).text_positions;
  return {std::move(paragraph), first};
}

Index field_positions(const Visited_view &field) { return Text_field::text_positions(text_field_val_exn(field.view)); }

Position grapheme_step(const Visited_view &field, const Position &p, bool forward) {
  const Index n = field_positions(field);
  const Index i = std::clamp<Index>(p.index, 0, std::max<Index>(n - 1, 0));
  if (!forward) {
    if (i <= 0) return {0, Affinity::Downstream};
    auto para = paragraph_at(field, i);
    Index k = i - para.first;
    // From a paragraph's start the step crosses the break before it: one index.
    Index to = k == 0 ? i - 1 : para.first + previous_boundary(para.text(), k);
    return {to, Affinity::Downstream};
  }
  if (i >= n - 1) return {std::max<Index>(n - 1, 0), Affinity::Upstream};
  auto para = paragraph_at(field, i);
  Index k = i - para.first;
  const auto len = static_cast<Index>(para.text().size());
  Index to = k >= len ? i + 1 : para.first + next_boundary(para.text(), k);
  return {std::min(to, n - 1), Affinity::Upstream};
}

// ---- Reading and writing the field through the root tree's update ---------------------------

Visited_view read(const State &state) {
  std::optional<Root> recorded;
  state.update([&](Root root) {
    recorded = root;
    return root;
  });
  return Visited::of_root(value_exn(std::move(recorded)));
}

Visited_view read_text_field(const State &state) {
  auto field = value_exn(Visited::descendant(read(state), state.id));
  if (!text_field_val(field.view)) raise_value_exn_none();
  return field;
}

void update_text_field(const State &state, const std::function<Visited_view(const Visited_view &)> &f) {
  const Id id = state.id;
  state.update([&](Root root) {
    return apply_root(
        [&](Visited_view top) {
          auto updated = update_descendant(top, id, [&](Visited_view field) {
            if (!text_field_val(field.view)) raise_value_exn_none();
            return f(field);
          });
          if (!updated) throw Error("TODO: handle when text field is removed from the tree? 1");
          return std::move(*updated);
        },
        root);
  });
}

// ---- Replacements ----------------------------------------------------------------------------

// How an applied edit moved the indices after it: [start, stop) became `inserted` indices.
struct Applied {
  Index start;
  Index stop;
  Index inserted;
};

// Carries a span computed before earlier edits of the same request over those edits, so that
// every span still names the text it named when the request arrived. Text of the span that an
// earlier edit already replaced is not touched again.
std::pair<Index, Index> carry_span(Index lo, Index hi, const std::vector<Applied> &applied) {
  for (const auto &e : applied) {
    auto low = [&](Index x) {
      return x < e.start ? x : x >= e.stop ? x - (e.stop - e.start) + e.inserted : e.start + e.inserted;
    };
    auto high = [&](Index y) { return y <= e.start ? y : y >= e.stop ? y - (e.stop - e.start) + e.inserted : e.start; };
    Index nlo = low(lo);
    Index nhi = high(hi);
    lo = nlo;
    hi = std::max(nlo, nhi);
  }
  return {lo, hi};
}

Index inserted_length(const Edit::Content &content) {
  return std::visit(overloaded{[](const std::string &s) { return static_cast<Index>(s.size()); },
                               [](const Edit::Newline &) { return Index{1}; }},
                    content);
}

struct Selections_target {};
using Ranges_target = std::vector<std::pair<Index, Index>>;
using Target = std::variant<Selections_target, Ranges_target>;

// `field` is the field as just read by the caller, if it has read it (a second read would
// only repeat the layout pass).
void replace_(const State &state, const Edit::Content &content, const Target &target,
              std::optional<Visited_view> field = std::nullopt) {
  if (!field) field = read_text_field(state);
  const auto &record = text_field_val_exn(field->view);

  // Every span is taken from the field as it is now, before any edit of this request.
  std::vector<std::pair<Position, Position>> spans;
  std::visit(overloaded{[&](const Selections_target &) {
                          for (const auto &[sid, s] : record.selections) spans.push_back(to_position_range(s));
                        },
                        [&](const Ranges_target &ranges) {
                          for (auto [start, stop] : ranges)
                            spans.push_back({{start, Affinity::Upstream}, {stop, Affinity::Upstream}});
                        }},
             target);
  if (!record.edit_handler) return;
  const auto handler = record.edit_handler;

  std::vector<Applied> applied;
  std::vector<std::pair<Index, Index>> done;  // spans already edited, as first computed
  const Index inserted = inserted_length(content);
  for (auto [from, to] : spans) {
    // Selections that overlap act as one: a span lying within one already edited (or equal to
    // it) has had its text replaced already and is not edited a second time.
    const std::pair<Index, Index> original{from.index, to.index};
    const bool covered = std::any_of(done.begin(), done.end(), [&](const auto &d) {
      return d == original || (d.first < d.second && d.first <= original.first && original.second <= d.second);
    });
    if (covered) continue;
    done.push_back(original);

    auto [lo, hi] = carry_span(from.index, to.index, applied);
    from.index = lo;
    to.index = hi;
    Edit edit{{{from, to}}, content};
    state.update([&](Root root) { return (*handler)(edit, root); });
    applied.push_back({lo, hi, inserted});
  }
}

// A span from the input system, forced into the text and onto character starts.
std::pair<Index, Index> clamp_range(const Visited_view &field, Index start, Index stop) {
  const Index last = std::max<Index>(field_positions(field) - 1, 0);
  auto clamp = [&](Index i, bool up) {
    i = std::clamp<Index>(i, 0, last);
    auto para = paragraph_at(field, i);
    const std::string &text = para.text();
    Index k = i - para.first;
    while (k > 0 && k < static_cast<Index>(text.size()) && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80)
      k += up ? 1 : -1;
    return para.first + k;
  };
  if (stop < start) std::swap(start, stop);
  return {clamp(start, false), clamp(stop, true)};
}

bool is_grapheme(const Movement &m, bool forward) {
  const auto *g = std::get_if<movement::Grapheme>(&m);
  if (!g) return false;
  bool fwd = g->direction == Direction::Right || g->direction == Direction::Downstream;
  return fwd == forward;
}

void not_implemented(const Command &command) {
  diag(sexp::list({sexp::atom("action not yet implemented"), sexp::field("action", penlark::to_sexp(command))}));
}

}  // namespace

// ---- Movements -------------------------------------------------------------------------------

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

// ---- Requests from the text input system -----------------------------------------------------

State create(Update update, Id id) { return State{std::move(update), id}; }

void replace(const State &state, std::string_view text, std::optional<std::pair<Index, Index>> range) {
  if (!range) {
    replace_(state, std::string(text), Selections_target{});
    return;
  }
  auto field = read_text_field(state);
  auto clamped = clamp_range(field, range->first, range->second);
  replace_(state, std::string(text), Ranges_target{clamped}, field);
}

std::optional<std::pair<Index, Index>> selection(const State &state) {
  const auto field = read_text_field(state);
  const auto &selections = text_field_val_exn(field.view).selections;
  if (selections.empty()) return std::nullopt;
  return to_range(selections.begin()->second);
}

void action(const State &state, const Command &command) {
  const auto field = read_text_field(state);
  const auto &record = text_field_val_exn(field.view);
  const Index n = Text_field::text_positions(record);
  const bool collapsed = std::all_of(record.selections.begin(), record.selections.end(),
                                     [](const auto &e) { return e.second.collapsed(); });
  const bool reset = resets_inset(command);

  // Writes moved selections; the inset follows the new extent when the command asks for it.
  auto move_all = [&](std::function<Selection(const Selection &)> g) {
    Selection_map next;
    for (const auto &[sid, s] : record.selections) {
      Selection moved = g(s);
      if (reset) moved.inset = Visited::inset(field, moved.extent);
      next.emplace(sid, moved);
    }
    update_text_field(state, [&](const Visited_view &f) { return Text_field::update(f, next, std::nullopt, nullptr); });
  };

  std::visit(
      overloaded{
          [&](const command::Select_all &) {
            Selection all{{0, Affinity::Upstream}, {n - 1, Affinity::Downstream}, inset::From_left{0.0}};
            Selection::Id sid = record.selections.empty() ? Selection::Id::create() : record.selections.begin()->first;
            update_text_field(state, [&](const Visited_view &f) {
              return Text_field::update(f, Selection_map{{sid, all}}, std::nullopt, nullptr);
            });
          },
          [&](const command::Move &c) {
            if (!collapsed && is_grapheme(c.movement, false)) {
              move_all([](const Selection &s) {
                Position p = min(s.anchor, s.extent);
                return Selection{p, p, s.inset};
              });
            } else if (!collapsed && is_grapheme(c.movement, true)) {
              move_all([](const Selection &s) {
                Position p = max(s.anchor, s.extent);
                return Selection{p, p, s.inset};
              });
            } else {
              move_all([&](const Selection &s) {
                Position p = writing_movement(field, s.extent, c.movement, s.inset);
                return Selection{p, p, s.inset};
              });
            }
          },
          [&](const command::Move_selecting &c) {
            move_all([&](const Selection &s) {
              return Selection{s.anchor, writing_movement(field, s.extent, c.movement, s.inset), s.inset};
            });
          },
          [&](const command::Delete &c) {
            Ranges_target ranges;
            for (const auto &[sid, s] : record.selections) {
              if (!collapsed) {
                ranges.push_back(to_range(s));
              } else {
                Position p = writing_movement(field, s.extent, c.movement, s.inset);
                ranges.push_back({std::min(s.anchor.index, p.index), std::max(s.anchor.index, p.index)});
              }
            }
            replace_(state, std::string(), ranges, field);
          },
          [&](const command::Insert_new_line &) { replace_(state, Edit::Newline{}, Selections_target{}, field); },
          [&](const auto &) { not_implemented(command); },
      },
      command);
}

}  // namespace penlark::ui::Text_field_handler
