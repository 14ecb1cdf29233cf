#include "bin/selection_replay.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace penlark::editor {

using namespace ui;

namespace {

// The steps of deleting [start, end], then inserting `added` positions at start; `insert` puts
// the insertion's steps after the deletion's, given what is left of the last paragraph.
template <class Insert>
Edit_steps steps_of(const Edit_geometry &g, Index added, const Insert &insert) {
  Edit_steps out;
  out.start = g.start;
  // A join's last step touches the index after the last paragraph's break; one more for the
  // upper end of a selection standing there.
  out.reach = g.last_end + 2;
  out.shift = added - (g.end - g.start);

  // What is left of the last paragraph after the deletion: it follows the insertion point.
  const Index rest = g.last_end - g.end;
  if (g.last_start <= g.start) {
    out.steps.push_back(step::Replace{g.start, g.end, 0});
  } else {
    // The later paragraph loses its head first, then the first its tail; the paragraphs
    // between go; what is left of the later one moves to the end of the first, and its
    // emptied paragraph goes too.
    const Index between = g.last_start - g.first_end - 1;
    out.steps.push_back(step::Replace{g.last_start, g.end, 0});
    out.steps.push_back(step::Replace{g.start, g.first_end, 0});
    out.steps.push_back(step::Replace{g.start + 1, g.start + 1 + between, 0});
    out.steps.push_back(step::Note_join{g.start});
    out.steps.push_back(step::Splice_out{g.start + 1, g.start + 1 + rest});
    out.steps.push_back(step::Splice_in{g.start});
    out.steps.push_back(step::Replace{g.start + rest + 1, g.start + rest + 2, 0});
    out.steps.push_back(step::Fix_join{g.start});
  }
  insert(out.steps, rest);
  return out;
}

}  // namespace

Edit_steps steps_of_edit(const Edit_geometry &g, const std::shared_ptr<const std::vector<Index>> &pieces) {
  Index added = static_cast<Index>(pieces->size()) - 1;  // the breaks
  for (Index piece : *pieces) added += piece;
  return steps_of(g, added, [&](std::vector<Step> &steps, Index rest) {
    steps.push_back(step::Insert_pieces{g.start, rest, pieces});
  });
}

Edit_steps steps_of_edit(const Edit_geometry &g, Index inserted) {
  return steps_of(g, inserted, [&](std::vector<Step> &steps, Index) {
    if (inserted > 0) steps.push_back(step::Replace{g.start, g.start, inserted});
  });
}

namespace {

// One selection on its way through the steps.
struct Carried {
  Selection selection;
  bool in_flight = false;  // taken out with text not yet put back
  std::optional<std::pair<Index, Splice::End>> overlap;
  Index spliced_length = 0;
  bool anchor_at_join = false;
  bool extent_at_join = false;
};

void apply(Carried &c, const step::Replace &r) {
  if (!c.in_flight) c.selection = map_indices_for_replace(c.selection, r.a, r.b, r.inserted);
}

void apply(Carried &c, const step::Splice_out &o) {
  Spliced_out one = splice_out_one(c.selection, o.a, o.b, true);
  c.selection = one.selection;
  c.in_flight = one.contained;
  c.overlap = one.overlap;
  c.spliced_length = o.b - o.a;
}

void apply(Carried &c, const step::Splice_in &i) {
  if (c.in_flight)
    c.selection = map_indices(c.selection, [&](Index x) { return x + i.at; });
  else
    c.selection = splice_in_remaining(c.selection, c.overlap, c.spliced_length, i.at);
  c.in_flight = false;
  c.overlap.reset();
}

void apply(Carried &c, const step::Note_join &n) {
  c.anchor_at_join = c.selection.anchor.index == n.at;
  c.extent_at_join = c.selection.extent.index == n.at;
}

void apply(Carried &c, const step::Fix_join &f) {
  if (c.anchor_at_join) c.selection.anchor.index = f.at;
  if (c.extent_at_join) c.selection.extent.index = f.at;
  c.anchor_at_join = c.extent_at_join = false;
}

void apply(Carried &c, const step::Insert_pieces &ins) {
  const std::vector<Index> &pieces = *ins.pieces;
  Index p = ins.at;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) {
      // A break: the rest of the paragraph moves to a new paragraph after it.
      apply(c, step::Splice_out{p, p + ins.rest});
      apply(c, step::Replace{p + 1, p + 1, 1});
      apply(c, step::Splice_in{p + 1});
      p += 1;
    }
    if (pieces[k] > 0) apply(c, step::Replace{p, p, pieces[k]});
    p += pieces[k];
  }
}

void apply(Carried &c, const Step &s) {
  std::visit([&](const auto &one) { apply(c, one); }, s);
}

}  // namespace

Selection_map replay(const Selection_map &selections, const std::vector<Edit_steps> &edits) {
  // Most edits leave a selection alone (it lies before them) or only shift it (it lies after
  // them): those are passed over in runs. With S(j) the shift of the edits before edit j, a
  // selection whose low end is lo before edit k lies after every edit j >= k, and so only
  // shifts by S(n) - S(k), when lo - S(k) > reach(j) - S(j) for each of them: when it exceeds
  // their greatest reach(j) - S(j). It lies before every one of them when its high end lies
  // before their lowest start. Edits made one range after another in document order (or the
  // reverse) have these ends in order, so the run a selection starts with is found by halving.
  const std::size_t n = edits.size();
  std::vector<Index> shifted(n + 1, 0);  // S
  for (std::size_t j = 0; j < n; ++j) shifted[j + 1] = shifted[j] + edits[j].shift;
  std::vector<Index> reach_back(n);                                           // reach(j) - S(j)
  std::vector<Index> furthest(n + 1, std::numeric_limits<Index>::min());      // greatest of those from j on
  std::vector<Index> lowest_start(n + 1, std::numeric_limits<Index>::max());  // lowest start from j on
  for (std::size_t j = n; j-- > 0;) {
    reach_back[j] = edits[j].reach - shifted[j];
    furthest[j] = std::max(furthest[j + 1], reach_back[j]);
    lowest_start[j] = std::min(lowest_start[j + 1], edits[j].start);
  }
  const bool ascending = std::is_sorted(reach_back.begin(), reach_back.end());
  const bool descending = std::is_sorted(edits.begin(), edits.end(),
                                         [](const Edit_steps &a, const Edit_steps &b) { return a.start > b.start; });

  Selection_map out;
  for (const auto &[id, s] : selections) {
    Carried c;
    c.selection = s;
    // Plain names, not a structured binding: the lambdas below capture them.
    const Index lo0 = to_range(s).first;
    const Index hi0 = to_range(s).second;
    std::size_t j = 0;
    if (ascending) {
      // The edits it lies after, at the front.
      j = static_cast<std::size_t>(
          std::partition_point(reach_back.begin(), reach_back.end(), [&](Index r) { return lo0 > r; }) -
          reach_back.begin());
      c.selection.anchor.index += shifted[j];
      c.selection.extent.index += shifted[j];
    } else if (descending) {
      // The edits it lies before, at the front.
      j = static_cast<std::size_t>(
          std::partition_point(edits.begin(), edits.end(), [&](const Edit_steps &e) { return hi0 < e.start; }) -
          edits.begin());
    }
    for (; j < n; ++j) {
      const Edit_steps &e = edits[j];
      auto [lo, hi] = to_range(c.selection);
      if (lo - shifted[j] > furthest[j]) {
        c.selection.anchor.index += shifted[n] - shifted[j];
        c.selection.extent.index += shifted[n] - shifted[j];
        break;
      }
      if (hi < lowest_start[j]) break;
      if (hi < e.start) continue;
      if (lo > e.reach) {
        c.selection.anchor.index += e.shift;
        c.selection.extent.index += e.shift;
        continue;
      }
      for (const Step &st : e.steps) apply(c, st);
    }
    out.emplace_hint(out.end(), id, c.selection);
  }
  return out;
}

}  // namespace penlark::editor
