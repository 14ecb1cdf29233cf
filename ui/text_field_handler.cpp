#include "ui/text_field_handler.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "std/diag.h"
#include "std/error.h"
#include "std/overloaded.h"
#include "std/utf8.h"
#include "ui/follow_caret.h"
#include "ui/movement.h"

namespace penlark::ui::Text_field_handler {

using Movements::field_positions;
using Movements::paragraph_at;
using Movements::writing_movement;

namespace {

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

// The ranges of one edit for the spans, as the edit handler takes them (the last range applied
// first, each naming the text as the ranges after it in the list left it): selections that
// overlap act as one, so a span lying within one already edited (or equal to it) has had its
// text replaced already and is left out; the others are carried over the edits before them.
std::vector<std::pair<Position, Position>> carried_ranges(std::vector<std::pair<Position, Position>> spans,
                                                          Index inserted) {
  // Spans in document order, apart from each other (carets made one after another): applied from
  // the last, each names the text as it was, and the handler edits them in one pass.
  bool apart = true;
  for (std::size_t k = 1; k < spans.size() && apart; ++k) apart = spans[k - 1].second.index < spans[k].first.index;
  if (apart) return spans;

  std::vector<std::pair<Position, Position>> ranges;
  std::vector<Applied> applied;
  std::vector<std::pair<Index, Index>> done;  // spans already edited, as first computed
  for (auto [from, to] : spans) {
    const std::pair<Index, Index> original{from.index, to.index};
    const bool covered = std::any_of(done.begin(), done.end(), [&](const auto &d) {
      return d == original || (d.first < d.second && d.first <= original.first && original.second <= d.second);
    });
    if (covered) continue;
    done.push_back(original);

    auto [lo, hi] = carry_span(from.index, to.index, applied);
    from.index = lo;
    to.index = hi;
    ranges.push_back({from, to});
    applied.push_back({lo, hi, inserted});
  }
  // The handler applies the last range first.
  std::reverse(ranges.begin(), ranges.end());
  return ranges;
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

  // One edit for the whole request, so it is laid out once and is one step of the history.
  std::vector<std::pair<Position, Position>> ranges = carried_ranges(std::move(spans), inserted_length(content));
  state.update([&](Root root) {
    if (ranges.empty()) return root;
    return (*handler)(Edit{std::move(ranges), content, {}}, root);
  });
}

// A span from the input system, forced into the text and onto character starts.
std::pair<Index, Index> clamp_range(const Visited_view &field, Index start, Index stop) {
  const Index last = std::max<Index>(field_positions(field) - 1, 0);
  auto clamp = [&](Index i, bool up) {
    i = std::clamp<Index>(i, 0, last);
    auto para = paragraph_at(field, i);
    const std::string_view text = para.text();
    const Index k = i - para.first;
    return para.first + (up ? utf8::char_start_at_or_after(text, k) : utf8::char_start_at_or_before(text, k));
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

// The page a movement pages by: -1 up, +1 down, 0 for any other movement.
int page_direction(const Movement &m) {
  const auto *v = std::get_if<movement::Vertical>(&m);
  if (!v) return 0;
  return v->direction == Vertical_direction::Page_up ? -1 : v->direction == Vertical_direction::Page_down ? 1 : 0;
}

// The scroll view showing the field's text scrolls by `delta` points.
Visited_view scroll_by(const Visited_view &field, double delta) {
  if (text_field_val_exn(field.view).selections.empty()) return field;
  const Index last = std::max<Index>(field_positions(field) - 1, 0);
  const Index caret = text_field_val_exn(field.view).selections.begin()->second.extent.index;
  auto para = paragraph_at(field, std::clamp<Index>(caret, 0, last));
  auto scroll = Visited::bubble(field, id(para.view.view), [](const Visited_view &v) -> std::optional<Id> {
    if (scroll_val(v.view)) return id(v.view);
    return std::nullopt;
  });
  if (!scroll) return field;
  auto moved = update_descendant(field, *scroll, [&](Visited_view s) {
    return Scroll::update(scroll_val_exn(s.view).offset + delta, nullptr, s);
  });
  return moved ? std::move(*moved) : field;
}

// After a keyboard edit or move the view follows the newest caret.
void follow(const State &state) { follow_caret(state.update, state.id); }

void not_implemented(const Command &command) {
  diag(sexp::list({sexp::atom("action not yet implemented"), sexp::field("action", penlark::to_sexp(command))}));
}

}  // namespace

// ---- Requests from the text input system -----------------------------------------------------

State create(Update update, Id id) { return State{std::move(update), id}; }

void replace(const State &state, std::string_view text, std::optional<std::pair<Index, Index>> range) {
  if (!range) {
    replace_(state, std::string(text), Selections_target{});
  } else {
    auto field = read_text_field(state);
    auto clamped = clamp_range(field, range->first, range->second);
    replace_(state, std::string(text), Ranges_target{clamped}, field);
  }
  follow(state);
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

  // Writes moved selections; the inset follows the new extent when the command asks for it. A
  // page move scrolls the view by the page with the caret.
  auto move_all = [&](std::function<Selection(const Selection &)> g, int page = 0) {
    Selection_map next;
    for (const auto &[sid, s] : record.selections) {
      // A place not worked out yet (a caret left in a paragraph that was not typeset) is worked
      // out where a move that keeps it starts, so that the moves after it keep to it.
      Selection from = s;
      if (!reset && !inset::known(from.inset)) from.inset = Visited::inset(field, from.extent);
      Selection moved = g(from);
      if (reset) moved.inset = Visited::inset_if_typeset(field, moved.extent);
      next.emplace(sid, moved);
    }
    const double scrolled = page == 0 || record.selections.empty()
                                ? 0.0
                                : page * Movements::page_height(field, record.selections.begin()->second.extent.index);
    update_text_field(state, [&](const Visited_view &f) {
      Visited_view moved = Text_field::update(f, next, std::nullopt, nullptr);
      return scrolled == 0.0 ? moved : scroll_by(moved, scrolled);
    });
  };

  std::visit(overloaded{
                 [&](const command::Select_all &) {
                   Selection all{{0, Affinity::Upstream}, {n - 1, Affinity::Downstream}, inset::From_left{0.0}};
                   Selection::Id sid =
                       record.selections.empty() ? Selection::Id::create() : record.selections.begin()->first;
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
                     move_all(
                         [&](const Selection &s) {
                           Position p = writing_movement(field, s.extent, c.movement, s.inset);
                           return Selection{p, p, s.inset};
                         },
                         page_direction(c.movement));
                   }
                   follow(state);
                 },
                 [&](const command::Move_selecting &c) {
                   move_all(
                       [&](const Selection &s) {
                         return Selection{s.anchor, writing_movement(field, s.extent, c.movement, s.inset), s.inset};
                       },
                       page_direction(c.movement));
                   follow(state);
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
                   follow(state);
                 },
                 [&](const command::Insert_new_line &) {
                   replace_(state, Edit::Newline{}, Selections_target{}, field);
                   follow(state);
                 },
                 [&](const command::Cancel &) {
                   // Escape: back to the main selection alone; one selection stays as it is.
                   if (record.selections.size() < 2) return;
                   const auto main = *record.selections.begin();
                   update_text_field(state, [&](const Visited_view &f) {
                     return Text_field::update(f, Selection_map{main}, std::nullopt, nullptr);
                   });
                   follow(state);
                 },
                 [&](const command::Insert_tab &) {
                   // A tab character, typed like any other text.
                   replace_(state, std::string("\t"), Selections_target{}, field);
                   follow(state);
                 },
                 [&](const auto &) { not_implemented(command); },
             },
             command);
}

}  // namespace penlark::ui::Text_field_handler
