// The B-tree behind `Children`. Leaves hold up to `max_fill` children, inner nodes up to
// `max_fill` subtrees; every node but the root holds at least `min_fill`, and all leaves sit at
// the same depth. Concatenation merges or splits the nodes where the two trees meet, which keeps
// those bounds; a range is cut out by concatenating the pieces of the nodes it overlaps. Both
// touch O(log n) nodes of `max_fill` entries each.
#include "ui/children.h"

#include <algorithm>
#include <limits>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "ui/estimate.h"
#include "ui/paragraph_bytes.h"
#include "ui/selection.h"
#include "ui/view_kinds.h"

namespace penlark::ui {

namespace {
constexpr std::size_t max_fill = 32;
constexpr std::size_t min_fill = max_fill / 2;
}  // namespace

namespace {

// A leaf's children kept as bytes: paragraphs [first, first + count) of the table, each a text
// view of the default record, identifiers first_id, first_id + 1, ... (0: every child has the
// default record's), laid out as `estimates` say when set.
struct Kept_as_bytes {
  std::shared_ptr<const Paragraph_bytes> table;
  std::size_t first = 0;
  std::int64_t first_id = 0;
  std::optional<Children::Estimates> estimates;
};

}  // namespace

struct Children::Tree_node {
  int height = 0;  // 0: a leaf
  std::size_t count = 0;
  Metrics metrics;
  Layout_summary layout;
  // A leaf's children; for a leaf kept as bytes, made from them the first time they are asked
  // for (items_of), once, whichever thread asks.
  std::vector<Stack_child> items;
  std::vector<Ptr> kids;  // an inner node's subtrees
  std::optional<Kept_as_bytes> bytes;
  mutable std::atomic<bool> made{false};  // a leaf kept as bytes: `items` are made
};

namespace {

using Tree_node = Children::Tree_node;
using Ptr = Children::Ptr;

// A child's summary, from its override's being the default, whether it is a text or spacer, the
// node's `keepable` and its common values.
Layout_summary summary_of(bool plain, bool text_or_spacer, bool keepable, const Common &own) {
  Layout_summary s;
  s.plain = plain;
  s.all_keepable = text_or_spacer || keepable;
  if (keepable) s.kept_under = own.size_constraint;
  s.id_min = s.id_max = own.id.value;
  s.span_top = own.origin.y;
  s.span_bottom = own.origin.y + std::max(own.size.height, 0.0);
  s.height_sum = own.size.height;
  s.width_max = own.size.width;
  s.first_origin = own.origin;
  s.last_y = own.origin.y;
  s.last_height = own.size.height;
  s.ink_top = -std::numeric_limits<double>::infinity();
  s.ink_bottom = std::numeric_limits<double>::infinity();
  return s;
}

// An estimate's: nothing is drawn from it; its frame stands for its ink.
void estimated_ink(Layout_summary &s) {
  s.estimated = true;
  s.ink_top = s.span_top;
  s.ink_bottom = s.span_bottom;
}

Layout_summary summary_of(const Stack_child &c) {
  const Common &own = common(c.view);
  Layout_summary s = summary_of(c.stack_override == Stack_override::default_(),
                                is<Text_record>(c.view) || is<Empty_record>(c.view), c.view->keepable, own);
  if (const Text_record *text = text_val(c.view); text && estimated(*text)) {
    estimated_ink(s);
  } else if (text && text->layout_data) {
    const Rect layout = text->layout_data->layout_frame();
    const Rect ink = text->layout_data->render_frame();
    s.ink_top = own.origin.y + std::min(layout.y, ink.y);
    s.ink_bottom = own.origin.y + std::max(layout.y + layout.height, ink.y + ink.height);
  }
  return s;
}

// The summary of run `a` followed by run `b`.
Layout_summary joined(const Layout_summary &a, const Layout_summary &b) {
  Layout_summary s;
  s.plain = a.plain && b.plain;
  s.all_keepable = a.all_keepable && b.all_keepable;
  s.estimated = a.estimated || b.estimated;
  if (a.kept_under == b.kept_under) s.kept_under = a.kept_under;
  s.height_sum = a.height_sum + b.height_sum;
  s.width_max = std::max(a.width_max, b.width_max);
  s.span_top = std::min(a.span_top, b.span_top);
  s.span_bottom = std::max(a.span_bottom, b.span_bottom);
  s.id_min = std::min(a.id_min, b.id_min);
  s.id_max = std::max(a.id_max, b.id_max);
  s.ink_top = std::min(a.ink_top, b.ink_top);
  s.ink_bottom = std::max(a.ink_bottom, b.ink_bottom);
  s.first_origin = a.first_origin;
  s.last_y = b.last_y;
  s.last_height = b.last_height;
  s.chained = false;
  if (a.chained && b.chained && a.first_origin.x == b.first_origin.x) {
    const double gap = a.gap ? *a.gap : b.gap ? *b.gap : b.first_origin.y - a.last_height - a.last_y;
    const bool agree = (!a.gap || *a.gap == gap) && (!b.gap || *b.gap == gap);
    if (agree && (a.last_y + gap) + a.last_height == b.first_origin.y) {
      s.chained = true;
      s.gap = gap;
    }
  }
  return s;
}

// Walks the children of a leaf kept as bytes as the nodes made for them would hold them: f(k,
// text, common, estimate) for child k (the estimate when laid out).
template <class F>
void for_each_kept(const Kept_as_bytes &b, std::size_t count, const F &f) {
  Common own = Common::default_();
  const Children::Estimates *e = b.estimates ? &*b.estimates : nullptr;
  if (e) {
    own.size_constraint = e->constraint;
    own.origin = e->origin;
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (b.first_id != 0) own.id = Id{b.first_id + static_cast<std::int64_t>(k)};
    const std::size_t paragraph = b.first + k;
    if (e) {
      const Estimate estimate =
          estimate_paragraph(b.table->characters(paragraph), e->constraint, e->one_line_height, e->style);
      own.size = estimate.size;
      f(k, b.table->text(paragraph), own, &estimate);
      own.origin.y = (own.origin.y + e->gap) + estimate.size.height;
    } else {
      f(k, b.table->text(paragraph), own, nullptr);
    }
  }
}

// The nodes of a leaf kept as bytes: each what Text::create makes of its paragraph, with its
// identifier, and laid out as the layout pass makes an estimate.
std::vector<Stack_child> make_items(const Kept_as_bytes &b, std::size_t count) {
  std::vector<Stack_child> out;
  out.reserve(count);
  // Estimates of one line count share their source (which holds no text).
  std::vector<std::shared_ptr<const Typeset_source>> sources;
  for_each_kept(b, count, [&](std::size_t, std::string_view text, const Common &own, const Estimate *e) {
    Text_record rec{own, Metrics{index::of_paragraph(text), 0}, Shared_text(text), std::nullopt, 12};
    if (e) {
      for (const auto &source : sources)
        if (source->estimated_lines == e->lines) rec.layout_source = source;
      if (!rec.layout_source) {
        rec.layout_source =
            std::make_shared<const Typeset_source>(Typeset_source{{}, e->maximum, e->lines, b.estimates->style});
        sources.push_back(rec.layout_source);
      }
      rec.metrics.softwrap_lines = e->lines;
    }
    auto node = std::make_shared<Node>(std::in_place_type<Text_record>, std::move(rec));
    node->keepable = e != nullptr;
    out.push_back({std::move(node), Child_override{}});
  });
  return out;
}

// A leaf's children (made first for a leaf kept as bytes).
const std::vector<Stack_child> &items_of(const Tree_node &n) {
  if (n.bytes && !n.made.load(std::memory_order_acquire)) {
    // Rare (once per leaf) and short: one lock for all.
    static std::mutex making;
    const std::lock_guard<std::mutex> lock(making);
    if (!n.made.load(std::memory_order_relaxed)) {
      // Made by make_shared, so not a const object; the children are the same whoever makes them.
      const_cast<Tree_node &>(n).items = make_items(*n.bytes, n.count);
      n.made.store(true, std::memory_order_release);
    }
  }
  return n.items;
}

// The summaries of a leaf kept as bytes: what summarise_leaf makes of its nodes (their
// summaries joined one by one), worked out from the bytes without a summary per child (making
// and joining one per child costs a fifth more start-up at 100 MB; check() compares the two).
void summarise_kept(Tree_node &n) {
  const Kept_as_bytes &b = *n.bytes;
  const Paragraph_bytes &table = *b.table;
  const std::size_t last = b.first + n.count - 1;
  // Each paragraph's bytes and one position more: the leaf's bytes with the breaks between them, and one.
  n.metrics = Metrics{static_cast<std::int64_t>(table.end(last) - table.start(b.first)) + 1, 0};
  Common own = Common::default_();
  if (b.first_id != 0) own.id = Id{b.first_id};
  if (!b.estimates) {
    // Children alike but for their identifiers: joining more of them changes nothing else.
    const Layout_summary one = summary_of(true, true, false, own);
    n.layout = n.count == 1 ? one : joined(one, one);
    if (b.first_id != 0) n.layout.id_max = b.first_id + static_cast<std::int64_t>(n.count) - 1;
    return;
  }
  const Children::Estimates &e = *b.estimates;
  own.size_constraint = e.constraint;
  own.origin = e.origin;
  Layout_summary &s = n.layout;
  double y = e.origin.y;
  for (std::size_t k = 0; k < n.count; ++k) {
    const Estimate estimate =
        estimate_paragraph(table.characters(b.first + k), e.constraint, e.one_line_height, e.style);
    n.metrics.softwrap_lines += estimate.lines;
    const double h = estimate.size.height;
    if (k == 0) {
      own.size = estimate.size;
      s = summary_of(true, true, true, own);
      estimated_ink(s);
    } else {
      // joined(s, the summary of child k), its values known.
      const double top = y;
      const double bottom = y + std::max(h, 0.0);
      const std::int64_t id = b.first_id != 0 ? b.first_id + static_cast<std::int64_t>(k) : own.id.value;
      s.height_sum = s.height_sum + h;
      s.width_max = std::max(s.width_max, estimate.size.width);
      s.span_top = std::min(s.span_top, top);
      s.span_bottom = std::max(s.span_bottom, bottom);
      s.ink_top = std::min(s.ink_top, top);
      s.ink_bottom = std::max(s.ink_bottom, bottom);
      s.id_min = std::min(s.id_min, id);
      s.id_max = std::max(s.id_max, id);
      bool chained = false;
      std::optional<double> chain_gap;
      if (s.chained && s.first_origin.x == e.origin.x) {
        const double gap = s.gap ? *s.gap : y - s.last_height - s.last_y;
        if ((!s.gap || *s.gap == gap) && (s.last_y + gap) + s.last_height == y) {
          chained = true;
          chain_gap = gap;
        }
      }
      s.chained = chained;
      s.gap = chain_gap;
      s.last_y = y;
      s.last_height = h;
    }
    y = (y + e.gap) + h;
  }
}

// A leaf's count and summaries, from its children.
void summarise_leaf(Tree_node &n) {
  if (n.bytes) {
    summarise_kept(n);
    return;
  }
  n.count = n.items.size();
  n.metrics = Metrics{};
  for (std::size_t i = 0; i < n.items.size(); ++i) {
    n.metrics = n.metrics + metrics(n.items[i].view);
    n.layout = i == 0 ? summary_of(n.items[i]) : joined(n.layout, summary_of(n.items[i]));
  }
}

// An inner node's height, count and summaries, from its subtrees'.
void summarise_inner(Tree_node &n) {
  n.height = n.kids.front()->height + 1;
  n.count = 0;
  n.metrics = Metrics{};
  for (std::size_t i = 0; i < n.kids.size(); ++i) {
    n.count += n.kids[i]->count;
    n.metrics = n.metrics + n.kids[i]->metrics;
    n.layout = i == 0 ? n.kids[i]->layout : joined(n.layout, n.kids[i]->layout);
  }
}

Ptr make_leaf(std::vector<Stack_child> items) {
  auto n = std::make_shared<Tree_node>();
  n->items = std::move(items);
  summarise_leaf(*n);
  return n;
}

Ptr make_inner(std::vector<Ptr> kids) {
  auto n = std::make_shared<Tree_node>();
  n->kids = std::move(kids);
  summarise_inner(*n);
  return n;
}

// Every child's view replaced by f(child), in order, and the summaries made again, in the
// nodes themselves. Only for a tree nothing else holds (its nodes were made by make_shared, so
// they are not const objects).
void replace_views_in_place(const Tree_node &node, const std::function<View(const Stack_child &)> &f,
                            const std::function<std::int64_t(std::size_t)> &ids_for_bytes) {
  auto &n = const_cast<Tree_node &>(node);
  if (n.height == 0) {
    if (n.bytes && !n.made && ids_for_bytes) {
      n.bytes->first_id = ids_for_bytes(n.count);
    } else {
      items_of(n);
      n.bytes.reset();
      for (Stack_child &c : n.items) c.view = f(c);
    }
    summarise_leaf(n);
    return;
  }
  for (const Ptr &k : n.kids) replace_views_in_place(*k, f, ids_for_bytes);
  summarise_inner(n);
}

std::size_t fill(const Tree_node &n) { return n.height == 0 ? n.count : n.kids.size(); }
bool full_enough(const Tree_node &n) { return fill(n) >= min_fill; }

template <class T>
std::vector<T> joined(const T *a, std::size_t na, const T *b, std::size_t nb) {
  std::vector<T> out;
  out.reserve(na + nb);
  out.insert(out.end(), a, a + na);
  out.insert(out.end(), b, b + nb);
  return out;
}

// One node from the entries, or two under a new parent when they do not fit in one.
template <class T, class Make>
Ptr one_or_two(std::vector<T> all, const Make &make) {
  if (all.size() <= max_fill) return make(std::move(all));
  const auto half = static_cast<std::ptrdiff_t>(all.size() / 2);
  std::vector<T> first(std::make_move_iterator(all.begin()), std::make_move_iterator(all.begin() + half));
  std::vector<T> second(std::make_move_iterator(all.begin() + half), std::make_move_iterator(all.end()));
  return make_inner({make(std::move(first)), make(std::move(second))});
}

Ptr merge_kids(const Ptr *a, std::size_t na, const Ptr *b, std::size_t nb) {
  return one_or_two(joined(a, na, b, nb), make_inner);
}

// The sequence of `a` followed by that of `b`; either may be null (empty).
Ptr concat(const Ptr &a, const Ptr &b) {
  if (!a) return b;
  if (!b) return a;
  const int ha = a->height;
  const int hb = b->height;
  if (ha < hb) {
    const std::vector<Ptr> &kb = b->kids;
    if (ha == hb - 1 && full_enough(*a)) return merge_kids(&a, 1, kb.data(), kb.size());
    const Ptr n = concat(a, kb.front());
    if (n->height == hb - 1) return merge_kids(&n, 1, kb.data() + 1, kb.size() - 1);
    return merge_kids(n->kids.data(), n->kids.size(), kb.data() + 1, kb.size() - 1);
  }
  if (ha > hb) {
    const std::vector<Ptr> &ka = a->kids;
    if (hb == ha - 1 && full_enough(*b)) return merge_kids(ka.data(), ka.size(), &b, 1);
    const Ptr n = concat(ka.back(), b);
    if (n->height == ha - 1) return merge_kids(ka.data(), ka.size() - 1, &n, 1);
    return merge_kids(ka.data(), ka.size() - 1, n->kids.data(), n->kids.size());
  }
  if (full_enough(*a) && full_enough(*b)) return make_inner({a, b});
  if (ha == 0) {
    const std::vector<Stack_child> &ia = items_of(*a);
    const std::vector<Stack_child> &ib = items_of(*b);
    return one_or_two(joined(ia.data(), ia.size(), ib.data(), ib.size()), make_leaf);
  }
  return merge_kids(a->kids.data(), a->kids.size(), b->kids.data(), b->kids.size());
}

// Children [start, stop) of the subtree; shares every subtree wholly inside the range.
Ptr slice(const Ptr &n, std::size_t start, std::size_t stop) {
  if (start >= stop) return nullptr;
  if (start == 0 && stop == n->count) return n;
  if (n->height == 0)
    return make_leaf(std::vector<Stack_child>(items_of(*n).begin() + static_cast<std::ptrdiff_t>(start),
                                              items_of(*n).begin() + static_cast<std::ptrdiff_t>(stop)));
  Ptr out;
  std::size_t at = 0;
  for (const Ptr &k : n->kids) {
    const std::size_t end = at + k->count;
    if (end > start && at < stop) out = concat(out, slice(k, std::max(start, at) - at, std::min(stop, end) - at));
    at = end;
    if (at >= stop) break;
  }
  return out;
}

// A root with a single subtree gives way to that subtree.
Ptr collapse(Ptr n) {
  while (n && n->height > 0 && n->kids.size() == 1) n = n->kids.front();
  if (n && n->count == 0) return nullptr;
  return n;
}

// Entries into `count` groups of near-equal size (each at least min_fill when count > 1).
template <class T, class Make>
std::vector<Ptr> grouped(std::vector<T> all, const Make &make) {
  const std::size_t groups = (all.size() + max_fill - 1) / max_fill;
  std::vector<Ptr> out;
  out.reserve(groups);
  std::size_t at = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t end = all.size() * (g + 1) / groups;
    out.push_back(make(std::vector<T>(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(at)),
                                      std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(end)))));
    at = end;
  }
  return out;
}

Ptr build(std::vector<Stack_child> items) {
  if (items.empty()) return nullptr;
  std::vector<Ptr> level = grouped(std::move(items), make_leaf);
  while (level.size() > 1) level = grouped(std::move(level), make_inner);
  return level.front();
}

// The leaf holding child i and i's offset in it; `passed` sees every subtree left of the path.
template <class Passed>
std::pair<const Tree_node *, std::size_t> descend(const Tree_node *n, std::size_t i, Passed passed) {
  while (n->height > 0) {
    for (const Ptr &k : n->kids) {
      if (i < k->count) {
        n = k.get();
        break;
      }
      i -= k->count;
      passed(*k);
    }
  }
  return {n, i};
}

std::pair<const Tree_node *, std::size_t> leaf_of(const Tree_node *n, std::size_t i) {
  return descend(n, i, [](const Tree_node &) {});
}

Ptr set_at(const Ptr &n, std::size_t i, Stack_child child) {
  if (n->height == 0) {
    std::vector<Stack_child> items = items_of(*n);
    items[i] = std::move(child);
    return make_leaf(std::move(items));
  }
  std::vector<Ptr> kids = n->kids;
  for (Ptr &k : kids) {
    if (i < k->count) {
      k = set_at(k, i, std::move(child));
      break;
    }
    i -= k->count;
  }
  return make_inner(std::move(kids));
}

using Map_fn = std::function<View(std::size_t, const Stack_child &)>;
using Pass_over_fn = std::function<bool(const Children::Run &)>;

Children::Run run_of(const Tree_node &n, std::size_t first) {
  return Children::Run{first, n.count, n.metrics, n.layout,
                       n.bytes && n.bytes->estimates ? &*n.bytes->estimates : nullptr};
}

// A leaf kept as bytes laid out as `e` says (its nodes not made).
Ptr with_estimates(const Ptr &n, const Children::Estimates &e) {
  if (n->bytes->estimates == e) return n;
  auto out = std::make_shared<Tree_node>();
  out->count = n->count;
  out->bytes = n->bytes;
  out->bytes->estimates = e;
  summarise_leaf(*out);
  return out;
}

Ptr map_at(const Ptr &n, std::size_t first, const Map_fn &f, const Pass_over_fn &pass_over,
           const Children::Bytes_layout *bytes_layout) {
  if (pass_over && pass_over(run_of(*n, first))) return n;
  bool changed = false;
  if (n->height == 0) {
    if (n->bytes && bytes_layout) {
      if (const auto e = bytes_layout->estimates(run_of(*n, first))) {
        Ptr out = with_estimates(n, *e);
        bytes_layout->laid_out(run_of(*out, first));
        return out;
      }
    }
    const std::vector<Stack_child> &own = items_of(*n);
    std::vector<Stack_child> items;
    for (std::size_t i = 0; i < own.size(); ++i) {
      View v = f(first + i, own[i]);
      if (!changed && v != own[i].view) {
        changed = true;
        items.reserve(own.size());
        items.assign(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (changed) items.push_back({std::move(v), own[i].stack_override});
    }
    return changed ? make_leaf(std::move(items)) : n;
  }
  std::vector<Ptr> kids;
  kids.reserve(n->kids.size());
  for (const Ptr &k : n->kids) {
    kids.push_back(map_at(k, first, f, pass_over, bytes_layout));
    changed = changed || kids.back() != k;
    first += k->count;
  }
  return changed ? make_inner(std::move(kids)) : n;
}

void for_each_at(const Tree_node &n, std::size_t first, const std::function<void(std::size_t, const Stack_child &)> &f,
                 const Pass_over_fn &pass_over) {
  if (pass_over(run_of(n, first))) return;
  if (n.height == 0) {
    const std::vector<Stack_child> &items = items_of(n);
    for (std::size_t i = 0; i < items.size(); ++i) f(first + i, items[i]);
    return;
  }
  for (const Ptr &k : n.kids) {
    for_each_at(*k, first, f, pass_over);
    first += k->count;
  }
}

std::optional<std::size_t> index_of_id_at(const Tree_node &n, std::size_t first, std::int64_t id) {
  if (id < n.layout.id_min || id > n.layout.id_max) return std::nullopt;
  if (n.height == 0) {
    if (n.bytes && n.bytes->first_id != 0) {
      // Identifiers in order, one per child.
      const std::int64_t k = id - n.bytes->first_id;
      if (k >= 0 && k < static_cast<std::int64_t>(n.count)) return first + static_cast<std::size_t>(k);
      return std::nullopt;
    }
    const std::vector<Stack_child> &items = items_of(n);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (common(items[i].view).id.value == id) return first + i;
    return std::nullopt;
  }
  for (const Ptr &k : n.kids) {
    if (auto found = index_of_id_at(*k, first, id)) return found;
    first += k->count;
  }
  return std::nullopt;
}

void check_at(const Tree_node &n, bool root, int depth, int &leaf_depth, std::string &out) {
  if (!out.empty()) return;
  if (n.height == 0) {
    if (leaf_depth < 0) leaf_depth = depth;
    if (leaf_depth != depth) out = "leaves at different depths";
  }
  const std::size_t k = fill(n);
  if (k > max_fill) out = "node over full";
  if (!root && k < min_fill) out = "node under full";
  if (n.height > 0 && k == 0) out = "inner node without subtrees";
  std::size_t count = 0;
  Metrics m;
  std::optional<Layout_summary> layout;
  auto add = [&layout](const Layout_summary &s) { layout = layout ? joined(*layout, s) : s; };
  if (n.height == 0) {
    const std::vector<Stack_child> &items = items_of(n);
    count = items.size();
    for (const Stack_child &c : items) {
      m = m + metrics(c.view);
      add(summary_of(c));
    }
  } else {
    for (const Ptr &kid : n.kids) {
      if (kid->height != n.height - 1) out = "subtree height off by more than one";
      count += kid->count;
      m = m + kid->metrics;
      add(kid->layout);
      check_at(*kid, false, depth + 1, leaf_depth, out);
    }
  }
  if (out.empty() && (count != n.count || !(m == n.metrics) || layout != n.layout))
    out = "cached summary differs from the subtree's";
}

}  // namespace

Children::Children(std::vector<Stack_child> items) : root_(build(std::move(items))) {}

std::size_t Children::size() const { return root_ ? root_->count : 0; }

const Stack_child &Children::operator[](std::size_t i) const {
  auto [leaf, offset] = leaf_of(root_.get(), i);
  return items_of(*leaf)[offset];
}

const Stack_child &Children::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("Children::at");
  return (*this)[i];
}

Metrics Children::metrics() const { return root_ ? root_->metrics : Metrics::zero(); }

Metrics Children::prefix(std::size_t i) const {
  if (i >= size()) return metrics();
  Metrics sum;
  const auto [leaf, offset] = descend(root_.get(), i, [&](const Tree_node &k) { sum = sum + k.metrics; });
  const std::vector<Stack_child> &items = items_of(*leaf);
  for (std::size_t j = 0; j < offset; ++j) sum = sum + ui::metrics(items[j].view);
  return sum;
}

std::optional<Children::Found> Children::find(std::int64_t Metrics::*field, std::int64_t target) const {
  if (!root_ || root_->metrics.*field <= target) return std::nullopt;
  Metrics before;
  std::size_t index = 0;
  const Tree_node *n = root_.get();
  while (n->height > 0) {
    const Tree_node *next = nullptr;
    for (const Ptr &k : n->kids) {
      if (before.*field + k->metrics.*field > target) {
        next = k.get();
        break;
      }
      before = before + k->metrics;
      index += k->count;
    }
    n = next;
  }
  for (const Stack_child &c : items_of(*n)) {
    const Metrics own = ui::metrics(c.view);
    if (before.*field + own.*field > target) return Found{index, before};
    before = before + own;
    ++index;
  }
  return std::nullopt;  // unreachable while the summaries hold
}

Children Children::set(std::size_t i, Stack_child child) const {
  if (i >= size()) throw std::out_of_range("Children::set");
  return Children(set_at(root_, i, std::move(child)));
}

Children Children::splice(std::size_t start, std::size_t stop, std::vector<Stack_child> items) const {
  if (start > stop || stop > size()) throw std::out_of_range("Children::splice");
  if (!root_) return Children(build(std::move(items)));
  Ptr out = concat(slice(root_, 0, start), build(std::move(items)));
  out = concat(out, slice(root_, stop, root_->count));
  return Children(collapse(std::move(out)));
}

Children Children::splice_sequence(std::size_t start, std::size_t stop, const Children &items) const {
  if (start > stop || stop > size()) throw std::out_of_range("Children::splice_sequence");
  if (!root_) return items;
  Ptr out = concat(slice(root_, 0, start), items.root_);
  out = concat(out, slice(root_, stop, root_->count));
  return Children(collapse(std::move(out)));
}

Children Children::map_views(const Map_fn &f, const Pass_over_fn &pass_over, const Bytes_layout *bytes_layout) const {
  if (!root_) return *this;
  return Children(map_at(root_, 0, f, pass_over, bytes_layout));
}

std::optional<Layout_summary> Children::layout_summary() const {
  if (!root_) return std::nullopt;
  return root_->layout;
}

std::optional<std::size_t> Children::index_of_id(std::int64_t id) const {
  if (!root_) return std::nullopt;
  return index_of_id_at(*root_, 0, id);
}

std::optional<std::size_t> Children::descend_lowest(
    const std::function<double(const Layout_summary &)> &run_score,
    const std::function<double(const Stack_child &)> &child_score) const {
  if (!root_) return std::nullopt;
  const Tree_node *n = root_.get();
  std::size_t first = 0;
  while (n->height > 0) {
    const Tree_node *best = nullptr;
    std::size_t best_first = 0;
    double best_score = 0;
    std::size_t at = first;
    for (const Ptr &k : n->kids) {
      const double score = run_score(k->layout);
      if (!best || score < best_score) {
        best = k.get();
        best_first = at;
        best_score = score;
      }
      at += k->count;
    }
    n = best;
    first = best_first;
  }
  std::size_t best = 0;
  double best_score = 0;
  const std::vector<Stack_child> &items = items_of(*n);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double score = child_score(items[i]);
    if (i == 0 || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  return first + best;
}

namespace {
void for_each_in_at(const Tree_node &n, std::size_t first, std::size_t start, std::size_t stop,
                    const std::function<void(const Stack_child &)> &f,
                    const std::function<void(std::int64_t, std::size_t)> &kept) {
  if (first >= stop || first + n.count <= start) return;
  if (n.height > 0) {
    for (const Ptr &k : n.kids) {
      for_each_in_at(*k, first, start, stop, f, kept);
      first += k->count;
    }
    return;
  }
  const std::size_t from = std::max(start, first) - first;
  const std::size_t to = std::min(stop, first + n.count) - first;
  if (n.bytes && n.bytes->first_id != 0 && !n.made.load(std::memory_order_acquire)) {
    kept(n.bytes->first_id + static_cast<std::int64_t>(from), to - from);
    return;
  }
  const std::vector<Stack_child> &items = items_of(n);
  for (std::size_t i = from; i < to; ++i) f(items[i]);
}
}  // namespace

void Children::for_each_in(std::size_t start, std::size_t stop, const std::function<void(const Stack_child &)> &f,
                           const std::function<void(std::int64_t, std::size_t)> &kept) const {
  if (start > stop || stop > size()) throw std::out_of_range("Children::for_each_in");
  if (root_) for_each_in_at(*root_, 0, start, stop, f, kept);
}

void Children::for_each(const std::function<void(std::size_t, const Stack_child &)> &f,
                        const Pass_over_fn &pass_over) const {
  if (root_) for_each_at(*root_, 0, f, pass_over);
}

std::optional<std::size_t> Children::first_reaching_below(double y) const {
  std::optional<std::size_t> found;
  for_each(
      [&](std::size_t i, const Stack_child &child) {
        const Common &c = common(child.view);
        if (!found && c.origin.y + c.size.height > y) found = i;
      },
      [&](const Run &run) { return found || run.layout.span_bottom <= y; });
  return found;
}

namespace {
bool held_once(const Ptr &node) {
  if (node.use_count() != 1) return false;
  for (const Ptr &kid : node->kids)
    if (!held_once(kid)) return false;
  return true;
}
}  // namespace

bool Children::sole_owner() const { return !root_ || held_once(root_); }

Children Children::replace_views_in_place(const std::function<View(const Stack_child &)> &f,
                                          const std::function<std::int64_t(std::size_t)> &ids_for_bytes) && {
  if (!sole_owner()) throw std::logic_error("Children::replace_views_in_place: the tree is shared");
  if (root_) ui::replace_views_in_place(*root_, f, ids_for_bytes);
  return Children(std::move(root_));
}

namespace {
// False once f said to stop.
bool for_each_text_at(const Tree_node &n, std::size_t first, std::size_t start,
                      const std::function<bool(std::string_view)> &f) {
  if (first + n.count <= start) return true;
  if (n.height > 0) {
    for (const Ptr &k : n.kids) {
      if (!for_each_text_at(*k, first, start, f)) return false;
      first += k->count;
    }
    return true;
  }
  for (std::size_t k = std::max(start, first) - first; k < n.count; ++k) {
    if (n.bytes) {
      if (!f(n.bytes->table->text(n.bytes->first + k))) return false;
    } else {
      const Text_record *text = text_val(n.items[k].view);
      if (!f(text ? text->text.view() : std::string_view())) return false;
    }
  }
  return true;
}
}  // namespace

void Children::for_each_text(std::size_t start, const std::function<bool(std::string_view)> &f) const {
  if (root_) for_each_text_at(*root_, 0, start, f);
}

Children Children::of_paragraphs(const std::shared_ptr<const Paragraph_bytes> &bytes) {
  const std::size_t n = bytes->size();
  if (n == 0) return {};
  const std::size_t groups = (n + max_fill - 1) / max_fill;
  std::vector<Ptr> level;
  level.reserve(groups);
  std::size_t at = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    // Groups of near-equal size, as `grouped` makes them.
    const std::size_t end = n * (g + 1) / groups;
    auto leaf = std::make_shared<Tree_node>();
    leaf->count = end - at;
    leaf->bytes = Kept_as_bytes{bytes, at, 0, std::nullopt};
    summarise_leaf(*leaf);
    level.push_back(std::move(leaf));
    at = end;
  }
  while (level.size() > 1) level = grouped(std::move(level), make_inner);
  return Children(std::move(level.front()));
}

namespace {

// Where child i of a tree lies, seen from the front (the nodes whose first child it is) or from
// the back (the nodes whose last child it is), outermost first; and the leaf holding it.
struct Spot {
  std::vector<const Tree_node *> ends_here;
  const Tree_node *leaf = nullptr;
  std::size_t offset = 0;
};

Spot spot_of(const Tree_node *root, std::size_t i, bool front) {
  Spot s;
  const Tree_node *n = root;
  std::size_t first = 0;  // n's first index
  for (;;) {
    if (front ? first == i : first + n->count == i + 1) s.ends_here.push_back(n);
    if (n->height == 0) break;
    for (const Ptr &k : n->kids) {
      if (i < first + k->count) {
        n = k.get();
        break;
      }
      first += k->count;
    }
  }
  s.leaf = n;
  s.offset = i - first;
  return s;
}

// Child k's text in a leaf (from the bytes a leaf kept as bytes was made of: its children were
// made from them and a leaf's children never change).
std::string_view text_in(const Tree_node &leaf, std::size_t k) {
  if (leaf.bytes) return leaf.bytes->table->text(leaf.bytes->first + k);
  const Text_record *text = text_val(leaf.items[k].view);
  return text ? text->text.view() : std::string_view();
}

bool same_text_in(const Tree_node &a, std::size_t ka, const Tree_node &b, std::size_t kb) {
  if (!a.bytes && !b.bytes) {
    const Text_record *ta = text_val(a.items[ka].view);
    const Text_record *tb = text_val(b.items[kb].view);
    if (ta && tb && ta->text.same_bytes(tb->text)) return true;
  }
  const std::string_view x = text_in(a, ka);
  const std::string_view y = text_in(b, kb);
  return (x.data() == y.data() && x.size() == y.size()) || x == y;
}

// How many children from (a_at, b_at) on, forwards (step +1) or backwards (the children before
// them), hold the same texts, up to `limit`.
std::size_t same_texts(const Tree_node *a, std::size_t a_at, const Tree_node *b, std::size_t b_at, std::size_t limit,
                       bool forwards) {
  std::size_t done = 0;
  while (done < limit) {
    const std::size_t ia = forwards ? a_at + done : a_at - done - 1;
    const std::size_t ib = forwards ? b_at + done : b_at - done - 1;
    const Spot sa = spot_of(a, ia, forwards);
    const Spot sb = spot_of(b, ib, forwards);
    // The largest subtree both hold there, and that fits.
    const Tree_node *shared = nullptr;
    for (const Tree_node *n : sa.ends_here) {
      if (n->count > limit - done) continue;
      if (std::find(sb.ends_here.begin(), sb.ends_here.end(), n) != sb.ends_here.end()) {
        shared = n;
        break;
      }
    }
    if (shared) {
      done += shared->count;
      continue;
    }
    const Tree_node &la = *sa.leaf;
    const Tree_node &lb = *sb.leaf;
    // Children of the two leaves from here on (towards their far end), at most what is left.
    const std::size_t room_a = forwards ? la.count - sa.offset : sa.offset + 1;
    const std::size_t room_b = forwards ? lb.count - sb.offset : sb.offset + 1;
    const std::size_t run = std::min({room_a, room_b, limit - done});
    std::size_t same = 0;
    if (la.bytes && lb.bytes && la.bytes->table == lb.bytes->table &&
        la.bytes->first + sa.offset == lb.bytes->first + sb.offset) {
      same = run;  // the same paragraphs of the same bytes
    } else {
      while (same < run) {
        const std::size_t ka = forwards ? sa.offset + same : sa.offset - same;
        const std::size_t kb = forwards ? sb.offset + same : sb.offset - same;
        if (!same_text_in(la, ka, lb, kb)) break;
        ++same;
      }
    }
    done += same;
    if (same < run) break;
  }
  return done;
}

}  // namespace

std::size_t Children::same_texts_after(const Children &a, std::size_t a_from, const Children &b, std::size_t b_from,
                                       std::size_t limit) {
  limit = std::min({limit, a.size() - std::min(a_from, a.size()), b.size() - std::min(b_from, b.size())});
  return limit == 0 ? 0 : same_texts(a.root_.get(), a_from, b.root_.get(), b_from, limit, true);
}

std::size_t Children::same_texts_before(const Children &a, std::size_t a_end, const Children &b, std::size_t b_end,
                                        std::size_t limit) {
  limit = std::min({limit, std::min(a_end, a.size()), std::min(b_end, b.size())});
  return limit == 0 ? 0 : same_texts(a.root_.get(), a_end, b.root_.get(), b_end, limit, false);
}

std::int64_t Children::id_at(std::size_t i) const {
  auto [leaf, offset] = leaf_of(root_.get(), i);
  if (leaf->bytes && !leaf->made.load(std::memory_order_acquire))
    return leaf->bytes->first_id != 0 ? leaf->bytes->first_id + static_cast<std::int64_t>(offset)
                                      : Common::default_().id.value;
  return common(leaf->items[offset].view).id.value;
}

std::vector<Stack_child> Children::to_vector() const {
  std::vector<Stack_child> out;
  out.reserve(size());
  for (const Stack_child &c : *this) out.push_back(c);
  return out;
}

std::string Children::check() const {
  if (!root_) return {};
  std::string out;
  int leaf_depth = -1;
  check_at(*root_, true, 0, leaf_depth, out);
  if (out.empty() && root_->height > 0 && root_->kids.size() < 2) out = "root with a single subtree";
  if (out.empty() && root_->count == 0) out = "empty root";
  return out;
}

Children::const_iterator::const_iterator(const Tree_node *root, std::size_t index) : root_(root), index_(index) {
  if (root_ && index_ < root_->count) {
    auto [leaf, offset] = leaf_of(root_, index_);
    leaf_ = &items_of(*leaf);
    offset_ = offset;
  }
}

Children::const_iterator &Children::const_iterator::operator++() {
  ++index_;
  if (++offset_ < leaf_->size()) return *this;
  // The next leaf: found from the root once per leaf, so a whole walk costs O(n).
  *this = const_iterator(root_, index_);
  return *this;
}

}  // namespace penlark::ui
