#include "bin/multi_caret.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bin/find.h"
#include "std/words.h"
#include "ui/movement.h"

namespace penlark::editor::multi_caret {

using namespace ui;

namespace {

// The selections' spans, for asking whether a place is taken. Spans sorted by their low end;
// `reach[k]` is the furthest high end among the first k + 1.
class Taken {
 public:
  explicit Taken(const Selection_map &selections) {
    spans_.reserve(selections.size());
    for (const auto &[sid, s] : selections) spans_.push_back(to_range(s));
    std::sort(spans_.begin(), spans_.end());
    reach_.reserve(spans_.size());
    for (const auto &[lo, hi] : spans_) reach_.push_back(reach_.empty() ? hi : std::max(reach_.back(), hi));
  }
  // Whether [a, b) overlaps a selection (a caret inside it counts, one at either end does not).
  bool overlaps(Index a, Index b) const {
    return furthest_below(std::lower_bound(spans_.begin(), spans_.end(), std::pair{b, b})) > a;
  }
  // Whether p lies within a selection, its ends included.
  bool holds(Index p) const {
    return furthest_below(
               std::upper_bound(spans_.begin(), spans_.end(), std::pair{p, std::numeric_limits<Index>::max()})) >= p;
  }

 private:
  // The furthest high end of the spans before `it`.
  Index furthest_below(std::vector<std::pair<Index, Index>>::const_iterator it) const {
    const auto k = it - spans_.begin();
    return k == 0 ? std::numeric_limits<Index>::min() : reach_[static_cast<std::size_t>(k - 1)];
  }
  std::vector<std::pair<Index, Index>> spans_;
  std::vector<Index> reach_;
};

// A selection over [start, end) with its caret at the end, as a double click makes one.
Selection over(Index start, Index end) {
  return Selection{{start, Affinity::Downstream}, {end, Affinity::Upstream}, inset::From_left{0.0}};
}

// The word at a caret, in field indices.
std::optional<std::pair<Index, Index>> word_at(const Visited_view &field, Index caret) {
  const Index last = std::max<Index>(Movements::field_positions(field) - 1, 0);
  const auto para = Movements::paragraph_at(field, std::clamp<Index>(caret, 0, last));
  const std::string_view text = para.text();
  const auto w = words::word_at(text, caret - para.first);
  if (!w) return std::nullopt;
  return std::pair{para.first + w->first, para.first + w->second};
}

// What the occurrence commands search for: the text of [lo, hi), when it is not empty and lies
// within one paragraph.
std::optional<std::string> text_within_paragraph(const Visited_view &field, Index lo, Index hi) {
  if (lo >= hi) return std::nullopt;
  const auto para = Movements::paragraph_at(field, lo);
  const std::string_view text = para.text();
  if (hi > para.first + static_cast<Index>(text.size())) return std::nullopt;
  return std::string(text.substr(static_cast<std::size_t>(lo - para.first), static_cast<std::size_t>(hi - lo)));
}

std::shared_ptr<const find::Pattern> pattern_of(const std::string &query, bool whole_words) {
  return find::Pattern::compile(query, {/*case_sensitive=*/true, whole_words, /*regex=*/false});
}

// The root with the field's selections replaced; their insets are worked out from their carets
// when the tree is next laid out, unless `keep_insets`.
Root with_selections(const Root &root, Selection_map selections, bool keep_insets = false) {
  const Text_field_record &field = text_field_val_exn(root.view);
  With::Text_field_args args;
  args.selections = Shared_selection_map(std::move(selections));
  if (!keep_insets) args.needs_inset_update = true;
  return Root{make_view(With::text_field(field, std::move(args))), root.ctx};
}

}  // namespace

std::optional<Occurrences> select_next_occurrence(const Root &root, bool whole_words) {
  const Visited_view field = Visited::of_root(root);
  const Selection_map &selections = text_field_val_exn(root.view).selections;
  if (selections.empty()) return std::nullopt;
  const Selection &newest = selections.rbegin()->second;

  if (newest.collapsed()) {
    // Every caret on a word selects it; carets on one word make one selection.
    Selection_map next;
    std::set<std::pair<Index, Index>> words;
    bool changed = false;
    for (const auto &[sid, s] : selections) {
      const auto w = s.collapsed() ? word_at(field, s.extent.index) : std::nullopt;
      if (!w) {
        next.emplace_hint(next.end(), sid, s);
        continue;
      }
      changed = true;
      if (words.insert(*w).second) next.emplace_hint(next.end(), sid, over(w->first, w->second));
    }
    if (!changed) return std::nullopt;
    return Occurrences{with_selections(root, std::move(next)), true};
  }

  const auto [lo, hi] = to_range(newest);
  const auto query = text_within_paragraph(field, lo, hi);
  if (!query) return std::nullopt;
  const auto pattern = pattern_of(*query, whole_words);
  const Taken taken(selections);
  std::optional<find::Span> found;
  auto first_free = [&](find::Span m) {
    if (taken.overlaps(m.start, m.end)) return true;
    found = m;
    return false;
  };
  find::for_each_match(*pattern, root, hi, find::document_end(root), first_free);
  if (!found) find::for_each_match(*pattern, root, 0, hi, first_free);
  if (!found) return std::nullopt;
  Selection_map next = selections;
  next.emplace_hint(next.end(), Selection::Id::create(), over(found->start, found->end));
  return Occurrences{with_selections(root, std::move(next)), whole_words};
}

std::optional<Occurrences> select_all_occurrences(const Root &root, bool whole_words) {
  const Visited_view field = Visited::of_root(root);
  const Selection_map &selections = text_field_val_exn(root.view).selections;
  if (selections.empty()) return std::nullopt;
  Selection source = selections.rbegin()->second;
  if (source.collapsed()) {
    const auto w = word_at(field, source.extent.index);
    if (!w) return std::nullopt;
    source = over(w->first, w->second);
    whole_words = true;
  }
  const auto [lo, hi] = to_range(source);
  const auto query = text_within_paragraph(field, lo, hi);
  if (!query) return std::nullopt;
  const std::vector<find::Span> matches = find::all_matches(*pattern_of(*query, whole_words), root);

  // The occurrences in document order, less those the source overlaps; the source last.
  Selection_map next;
  std::vector<std::pair<Index, Index>> spans;
  spans.reserve(matches.size() + 1);
  for (const find::Span &m : matches) {
    if (m.start < hi && lo < m.end) continue;
    next.emplace_hint(next.end(), Selection::Id::create(), over(m.start, m.end));
    spans.emplace_back(m.start, m.end);
  }
  // Nothing to do when these are the selections already (the command again).
  spans.emplace_back(lo, hi);
  std::vector<std::pair<Index, Index>> before;
  before.reserve(selections.size());
  for (const auto &[sid, s] : selections) before.push_back(to_range(s));
  std::sort(spans.begin(), spans.end());
  std::sort(before.begin(), before.end());
  if (spans == before) return std::nullopt;
  next.emplace_hint(next.end(), Selection::Id::create(), source);
  return Occurrences{with_selections(root, std::move(next)), whole_words};
}

std::optional<Root> add_carets_vertically(const Root &root, int d) {
  const Visited_view field = Visited::of_root(root);
  const Selection_map &selections = text_field_val_exn(root.view).selections;
  const Taken taken(selections);
  std::vector<Selection> added;
  std::set<Index> places;
  for (const auto &[sid, s] : selections) {
    const Inset aim = inset::known(s.inset) ? s.inset : Visited::inset(field, s.extent);
    const std::optional<Position> p = Movements::line_beyond(field, s.extent, d, aim);
    if (!p || taken.holds(p->index) || !places.insert(p->index).second) continue;
    added.push_back(Selection{*p, *p, aim});
  }
  if (added.empty()) return std::nullopt;
  std::sort(added.begin(), added.end(),
            [d](const Selection &a, const Selection &b) { return d > 0 ? a.extent < b.extent : b.extent < a.extent; });
  Selection_map next = selections;
  for (const Selection &s : added) next.emplace_hint(next.end(), Selection::Id::create(), s);
  return with_selections(root, std::move(next), /*keep_insets=*/true);
}

}  // namespace penlark::editor::multi_caret
