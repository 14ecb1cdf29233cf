/*
 * Keeps a stack's children in a sum tree whose items are either one child node or a run of
 * paragraphs, so a child index is first turned into an item and an offset inside it. Lookups by
 * index, metric or identifier use the summaries to skip what cannot match, and the walks can offer
 * a whole subtree or run to a pass-over function before going into it. Edits return a new Children
 * and leave the old one as it was, cutting a run where a range ends inside it. Comparing two
 * sequences looks for shared subtrees and shared bytes before it compares texts.
 */
#include "ui/children.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ui/view_kinds.h"

namespace penlark::ui {

// An item is a run or a single child, so child() is not null once run() is. A single child has its
// own identifier as both least and greatest.
Child_summary Child_summary::of(const Child_item &item) {
  if (const Paragraph_run *run = item.run()) return run->summary();
  const Stack_child &c = *item.child();
  const std::int64_t id = common(c.view).id.value;
  return {1, ui::metrics(c.view), id, id, Layout_summary::of(c)};
}

namespace {

using Tree = Sum_tree<Child_item, Child_summary>;

// How many children, and their metrics: where a child lies in the sequence.
struct Place {
  std::size_t count = 0;
  Metrics metrics;
  friend Place operator+(const Place &a, const Place &b) { return {a.count + b.count, a.metrics + b.metrics}; }
};
// The overload for a subtree's summary and the one for an item must measure alike, or a seek that
// mixes them would stop at the wrong item.
struct Place_of {
  Place operator()(const Child_summary &s) const { return {s.count, s.metrics}; }
  Place operator()(const Child_item &item) const {
    if (const Paragraph_run *run = item.run()) return {run->size(), run->summary().metrics};
    return {1, ui::metrics(item.child()->view)};
  }
};

struct Count_of {
  std::size_t operator()(const Child_summary &s) const { return s.count; }
  std::size_t operator()(const Child_item &item) const { return item.count(); }
};

// The item holding child i (i <= size: the end is past the last item, which is null) and i's
// offset in it.
struct Spot {
  std::size_t item;
  std::size_t offset;
  const Child_item *held;
};
// With items of 1, 5 and 1 children, child 3 is in item 1 at offset 2, and 7, the end, gives item
// 3 with nothing held.
Spot spot_of(const Tree &tree, std::size_t i) {
  // The comparison is strict so that an index on the border between two items belongs to the later
  // one, at offset 0; spliced relies on that to see that no run is cut.
  const auto found = tree.seek(Count_of{}, [i](std::size_t count) { return count > i; });
  if (!found) return {tree.size(), 0, nullptr};
  return {found->index, i - found->before, found->item};
}

// A child that is not text counts as an empty text, both in for_each_text and when sequences are
// compared.
std::string_view text_of(const Stack_child &c) {
  const Text_record *text = text_val(c.view);
  return text ? text->text.view() : std::string_view();
}

// Children [start, stop) of the items in [first item, ...) that `f(child index, item, from, to)`
// is given, each item with the part of it in the range.
template <class F>
void for_each_item_in(const Tree &tree, std::size_t start, std::size_t stop, const F &f) {
  // An empty range must end here, since its start may be the end of the sequence, where no item is
  // held.
  if (start >= stop) return;
  const Spot s = spot_of(tree, start);
  // Index is the first child of the current item, which can lie before start when the range begins
  // inside a run.
  std::size_t index = start - s.offset;
  for (auto c = tree.from(s.item); !c.done() && index < stop; c.next()) {
    const std::size_t n = c.get().count();
    // For an item holding children 4 to 9 and the range [6, 8), from is 2 and to is 4, both
    // counted within the item.
    const std::size_t from = std::max(start, index) - index;
    const std::size_t to = std::min(stop, index + n) - index;
    f(index, c.get(), from, to);
    index += n;
  }
}

}  // namespace

Children::Children(std::vector<Stack_child> items)
    : tree_(std::vector<Child_item>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()))) {}

Children::Children(std::vector<Paragraph_run> runs)
    : tree_(std::vector<Child_item>(std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()))) {}

// Needs i < size(), as the end holds no item; at() checks that first. The result is a value
// because a paragraph in a run has no stored node to refer to.
Stack_child Children::operator[](std::size_t i) const {
  const Spot s = spot_of(tree_, i);
  if (const Stack_child *c = s.held->child()) return *c;
  return s.held->run()->child(s.offset);
}

Stack_child Children::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("Children::at");
  return (*this)[i];
}

// Null when child i is a paragraph in a run, which has no node of its own. Needs i < size().
const Stack_child *Children::node_at(std::size_t i) const { return spot_of(tree_, i).held->child(); }

// Asks the run for the identifier directly, without building a child for the paragraph.
std::int64_t Children::id_at(std::size_t i) const {
  const Spot s = spot_of(tree_, i);
  if (const Stack_child *c = s.held->child()) return common(c->view).id.value;
  return s.held->run()->id(s.offset).value;
}

Common Children::common_at(std::size_t i) const {
  const Spot s = spot_of(tree_, i);
  if (const Stack_child *c = s.held->child()) return common(c->view);
  return s.held->run()->common(s.offset);
}

// The sum over the children before i; any i at or past the end gives the total.
Metrics Children::prefix(std::size_t i) const {
  if (i >= size()) return metrics();
  const auto found = tree_.seek(Place_of{}, [i](const Place &p) { return p.count > i; });
  Metrics sum = found->before.metrics;
  // The seek stops at the run's start, so its paragraphs before i are added one by one. With items
  // of 1, 5 and 1 children and i = 3, these are the run's paragraphs 0 and 1.
  if (const Paragraph_run *run = found->item->run())
    for (std::size_t k = 0; k < i - found->before.count; ++k) sum = sum + run->metrics(k);
  return sum;
}

std::optional<Layout_summary> Children::layout_summary() const {
  if (empty()) return std::nullopt;
  return tree_.summary().layout;
}

// Finds the child whose own amount takes the running sum past target. With amounts 3, 0, 4 and
// target 3 the sums are 3, 3, 7, so the answer is index 2 with 3 before it: a child that ends
// exactly at target, or adds nothing there, is passed.
std::optional<Children::Found> Children::find(std::int64_t Metrics::*field, std::int64_t target) const {
  const auto found = tree_.seek(Place_of{}, [&](const Place &p) { return p.metrics.*field > target; });
  if (!found) return std::nullopt;
  Found out{found->before.count, found->before.metrics};
  if (const Paragraph_run *run = found->item->run()) {
    // Index and sum move together, so out describes the paragraph about to be tested.
    for (std::size_t k = 0; k < run->size(); ++k, ++out.index) {
      const Metrics own = run->metrics(k);
      if (out.before.*field + own.*field > target) return out;
      out.before = out.before + own;
    }
    return std::nullopt;  // unreachable while the summaries hold
  }
  return out;
}

// Finds the first child whose bottom edge is below y. The walk cannot be stopped, so once there is
// an answer the pass-over function skips every group still to come.
std::optional<std::size_t> Children::first_reaching_below(double y) const {
  std::optional<std::size_t> found;
  for_each(
      [&](std::size_t i, const Stack_child &child) {
        const Common &c = common(child.view);
        // The test of found is still needed here: the rest of a run already entered goes on being
        // visited.
        if (!found && c.origin.y + c.size.height > y) found = i;
      },
      [&](const Group &g) { return found || g.layout.span_bottom <= y; });
  return found;
}

// The tree reports item positions, so next counts children separately, and both callbacks must
// advance it by whatever they leave behind.
std::optional<std::size_t> Children::index_of_id(std::int64_t id) const {
  std::optional<std::size_t> found;
  std::size_t next = 0;  // the first child of what comes next
  tree_.for_each(
      [&](std::size_t, const Child_item &item) {
        const std::size_t first = next;
        // Advanced before the early returns, so that the count stays right whichever way this item
        // turns out.
        next += item.count();
        if (found) return;
        if (const Stack_child *c = item.child()) {
          if (common(c->view).id.value == id) found = first;
          return;
        }
        // A run that starts at child 3 with first identifier 40 has identifier 42 at child 5.
        const Paragraph_run &run = *item.run();
        if (id < run.summary().id_min || id > run.summary().id_max) return;
        // Identifiers in order, one per paragraph (or all the default record's).
        found = first + (run.first_id() != 0 ? static_cast<std::size_t>(id - run.first_id()) : 0);
      },
      [&](std::size_t, std::size_t, const Child_summary &s) {
        // A range that includes the identifier does not prove it is there, so the subtree is
        // entered and the search may go on beyond it. After a find, everything is passed over.
        if (!found && id >= s.id_min && id <= s.id_max) return false;
        next += s.count;
        return true;
      });
  return found;
}

namespace {

// The tree with children [start, stop) replaced by `middle`: the items the range covers go, and
// a run that either end cuts is split, its part outside the range staying.
Tree spliced(const Tree &tree, std::size_t start, std::size_t stop, std::vector<Child_item> middle,
             const Tree *middle_tree) {
  // Both ends are located in the old tree and may fall in the same run. Replacing [2, 3) of a lone
  // run of five leaves slice (0, 2), the middle, and slice (3, 5) in place of item 0.
  const Spot a = spot_of(tree, start);
  const Spot b = spot_of(tree, stop);
  std::vector<Child_item> before;
  std::vector<Child_item> after;
  // An offset above 0 occurs only inside a run, so run() is not null here or for the other end.
  if (a.offset > 0) before.push_back(a.held->run()->slice(0, a.offset));
  if (b.offset > 0) {
    const Paragraph_run &run = *b.held->run();
    after.push_back(run.slice(b.offset, run.size()));
  }
  // An item cut by the end of the range is replaced as well, its tail having been kept in after.
  // At offset 0 that item is outside the range and stays.
  const std::size_t last = b.offset > 0 ? b.item + 1 : b.item;
  if (!middle_tree) {
    before.insert(before.end(), std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    before.insert(before.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    return tree.splice(a.item, last, std::move(before));
  }
  // A sequence given as a tree is joined as a tree, so its items are not copied out one at a time.
  return tree.splice(a.item, last, Tree(std::move(before)) + *middle_tree + Tree(std::move(after)));
}

}  // namespace

// A node is replaced in its own item; a paragraph in a run has no item to replace, so the run is
// split around the new child.
Children Children::set(std::size_t i, Stack_child child) const {
  if (i >= size()) throw std::out_of_range("Children::set");
  const Spot s = spot_of(tree_, i);
  if (s.held->child()) return Children(tree_.set(s.item, std::move(child)));
  return Children(spliced(tree_, i, i + 1, {std::move(child)}, nullptr));
}

// With start equal to stop this inserts, and with no items it removes. Both ends are positions in
// the sequence before the change.
Children Children::splice(std::size_t start, std::size_t stop, std::vector<Stack_child> items) const {
  if (start > stop || stop > size()) throw std::out_of_range("Children::splice");
  std::vector<Child_item> middle(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return Children(spliced(tree_, start, stop, std::move(middle), nullptr));
}

Children Children::splice_sequence(std::size_t start, std::size_t stop, const Children &items) const {
  if (start > stop || stop > size()) throw std::out_of_range("Children::splice_sequence");
  return Children(spliced(tree_, start, stop, {}, &items.tree_));
}

// A view equal to the old one means no change. The item callback returns false to keep its item
// and true to replace it with what it put in out.
Children Children::map(
    const std::function<View(std::size_t, const Stack_child &)> &f, const std::function<bool(const Group &)> &pass_over,
    const std::function<std::optional<Paragraph_run>(std::size_t, const Paragraph_run &)> &lay_out_run) const {
  std::size_t next = 0;  // the first child of what comes next
  return Children(tree_.map(
      [&](std::size_t, const Child_item &item, std::vector<Child_item> &out) {
        const std::size_t first = next;
        next += item.count();
        if (const Stack_child *c = item.child()) {
          View v = f(first, *c);
          if (v == c->view) return false;
          out.emplace_back(Stack_child{std::move(v), c->stack_override});
          return true;
        }
        const Paragraph_run &run = *item.run();
        const Child_summary &s = run.summary();
        // Runs are offered here too, because a subtree that was not passed over can still contain
        // a run that may be.
        if (pass_over && pass_over(Group{first, run.size(), s.metrics, s.layout})) return false;
        if (lay_out_run) {
          // No result from lay_out_run means the run must go through f paragraph by paragraph; the
          // same run back means nothing changed.
          if (std::optional<Paragraph_run> laid = lay_out_run(first, run)) {
            if (laid->same_run(run)) return false;
            out.emplace_back(std::move(*laid));
            return true;
          }
        }
        // Paragraph by paragraph: those f changes become nodes, the others stay in runs.
        std::size_t unchanged_from = 0;
        // If f changes paragraphs 1 and 2 of five, out becomes slice (0, 1), two nodes and slice
        // (3, 5). Testing unchanged_from < k keeps empty slices out between neighbouring changes.
        run.for_each_child([&](std::size_t k, const Stack_child &c) {
          View v = f(first + k, c);
          if (v == c.view) return;
          if (unchanged_from < k) out.emplace_back(run.slice(unchanged_from, k));
          out.emplace_back(Stack_child{std::move(v), c.stack_override});
          unchanged_from = k + 1;
        });
        // Nothing was put out, so no paragraph changed and the run stays whole.
        if (out.empty()) return false;
        if (unchanged_from < run.size()) out.emplace_back(run.slice(unchanged_from, run.size()));
        return true;
      },
      [&](std::size_t, std::size_t, const Child_summary &s) {
        // Without a pass-over function every subtree is entered.
        if (!pass_over || !pass_over(Group{next, s.count, s.metrics, s.layout})) return false;
        next += s.count;
        return true;
      }));
}

// Runs are handed over whole and stay runs. Nothing is passed over, and every item is replaced
// even if its function returns an equal one.
Children Children::map_items(const std::function<Stack_child(const Stack_child &)> &child,
                             const std::function<Paragraph_run(const Paragraph_run &)> &run) const {
  return Children(tree_.map(
      [&](std::size_t, const Child_item &item, std::vector<Child_item> &out) {
        if (const Stack_child *c = item.child())
          out.emplace_back(child(*c));
        else
          out.emplace_back(run(*item.run()));
        return true;
      },
      [](std::size_t, std::size_t, const Child_summary &) { return false; }));
}

// The tree picks an item by its groups' layout summaries; child_score is then used only to choose
// among the paragraphs of a run, and a single node is the answer as it stands.
std::optional<std::size_t> Children::descend_lowest(
    const std::function<double(const Layout_summary &)> &group_score,
    const std::function<double(const Stack_child &)> &child_score) const {
  const std::optional<std::size_t> item =
      tree_.descend_lowest([&](const Child_summary &s) { return group_score(s.layout); });
  if (!item) return std::nullopt;
  const std::size_t first = tree_.before(*item, Place_of{}).count;
  const Paragraph_run *run = tree_[*item].run();
  if (!run) return first;
  std::size_t best = 0;
  double best_score = 0;
  run->for_each_child([&](std::size_t k, const Stack_child &c) {
    const double score = child_score(c);
    // The first paragraph sets the score to beat, and the strict comparison leaves a tie with the
    // earlier one.
    if (k == 0 || score < best_score) {
      best = k;
      best_score = score;
    }
  });
  return first + best;
}

namespace {

// Children::for_each, and with `nodes_only` Children::for_each_node.
void for_each_of(const Tree &tree, const std::function<void(std::size_t, const Stack_child &)> &f,
                 const std::function<bool(const Children::Group &)> &pass_over, bool nodes_only) {
  using Group = Children::Group;
  std::size_t next = 0;  // the first child of what comes next
  tree.for_each(
      [&](std::size_t, const Child_item &item) {
        const std::size_t first = next;
        // Counted even for a run that is then skipped, so that the nodes after it are given their
        // true child index.
        next += item.count();
        if (const Stack_child *c = item.child()) {
          f(first, *c);
          return;
        }
        if (nodes_only) return;
        const Paragraph_run &run = *item.run();
        const Child_summary &s = run.summary();
        if (pass_over && pass_over(Group{first, run.size(), s.metrics, s.layout})) return;
        run.for_each_child([&](std::size_t k, const Stack_child &c) { f(first + k, c); });
      },
      [&](std::size_t, std::size_t, const Child_summary &s) {
        if (!pass_over || !pass_over(Group{next, s.count, s.metrics, s.layout})) return false;
        next += s.count;
        return true;
      });
}

}  // namespace

void Children::for_each(const std::function<void(std::size_t, const Stack_child &)> &f,
                        const std::function<bool(const Group &)> &pass_over) const {
  for_each_of(tree_, f, pass_over, false);
}

void Children::for_each_node(const std::function<void(std::size_t, const Stack_child &)> &f,
                             const std::function<bool(const Group &)> &pass_over) const {
  for_each_of(tree_, f, pass_over, true);
}

// A node goes to child. A run goes to run, whole if the range covers it and otherwise as a slice
// of just the part inside.
void Children::for_each_in(std::size_t start, std::size_t stop, const std::function<void(const Stack_child &)> &child,
                           const std::function<void(const Paragraph_run &)> &run) const {
  if (start > stop || stop > size()) throw std::out_of_range("Children::for_each_in");
  for_each_item_in(tree_, start, stop, [&](std::size_t, const Child_item &item, std::size_t from, std::size_t to) {
    if (const Stack_child *c = item.child())
      child(*c);
    else if (from == 0 && to == item.count())
      run(*item.run());
    else
      run(item.run()->slice(from, to));
  });
}

void Children::for_each_text(std::size_t start, const std::function<bool(std::string_view)> &f) const {
  // The walk over the items has no way to stop, so after f returns false this flag makes the
  // remaining ones do nothing.
  bool going = true;
  for_each_item_in(tree_, start, size(), [&](std::size_t, const Child_item &item, std::size_t from, std::size_t to) {
    if (!going) return;
    if (const Stack_child *c = item.child()) {
      going = f(text_of(*c));
      return;
    }
    for (std::size_t k = from; k < to && going; ++k) going = f(item.run()->text(k));
  });
}

namespace {

// The text of the child at a spot, and whether two children hold the same text.
std::string_view text_at(const Spot &s) {
  if (const Stack_child *c = s.held->child()) return text_of(*c);
  return s.held->run()->text(s.offset);
}

// How many children from child a_at of `a` and b_at of `b` on, forwards, or backwards (the
// children before them), hold the same texts, up to `limit`.
std::size_t same_texts(const Tree &a, std::size_t a_at, const Tree &b, std::size_t b_at, std::size_t limit,
                       bool forwards) {
  std::size_t done = 0;
  while (done < limit) {
    // Backwards, the given positions are ends, so from 7 the first child compared is 6. The
    // callers keep limit within what lies before each end, so the subtraction does not wrap.
    const std::size_t ia = forwards ? a_at + done : a_at - done - 1;
    const std::size_t ib = forwards ? b_at + done : b_at - done - 1;
    // Both places are looked up afresh each time round, since one step may skip a whole subtree or
    // the rest of a run.
    const Spot sa = spot_of(a, ia);
    const Spot sb = spot_of(b, ib);
    const Child_item &xa = *sa.held;
    const Child_item &xb = *sb.held;
    // At the near end of an item on both sides: the largest subtree both hold there, and that fits.
    const bool at_edge_a = forwards ? sa.offset == 0 : sa.offset + 1 == xa.count();
    const bool at_edge_b = forwards ? sb.offset == 0 : sb.offset + 1 == xb.count();
    if (at_edge_a && at_edge_b) {
      const auto in_a = a.subtrees_at(sa.item, forwards);
      const auto in_b = b.subtrees_at(sb.item, forwards);
      std::size_t shared = 0;
      for (const auto &t : in_a) {
        // A subtree larger than what is left would take the count past limit, so a smaller one is
        // tried.
        if (t.summary->count > limit - done) continue;
        // One node present in both trees means the same children there, so they are counted
        // without reading any text.
        if (std::any_of(in_b.begin(), in_b.end(), [&](const auto &u) { return u.node == t.node; })) {
          shared = t.summary->count;
          break;
        }
      }
      if (shared > 0) {
        done += shared;
        continue;
      }
    }
    const Paragraph_run *ra = xa.run();
    const Paragraph_run *rb = xb.run();
    if (ra && rb && ra->same_bytes(sa.offset, *rb, sb.offset)) {
      // The same paragraphs of the same bytes, as far as both runs go.
      const std::size_t room_a = forwards ? ra->size() - sa.offset : sa.offset + 1;
      // Forwards from offset 2 of a run of five, three paragraphs remain; backwards from it,
      // offset 2 and the two before it, again three.
      const std::size_t room_b = forwards ? rb->size() - sb.offset : sb.offset + 1;
      done += std::min({room_a, room_b, limit - done});
      continue;
    }
    if (!ra && !rb) {
      const Text_record *ta = text_val(xa.child()->view);
      const Text_record *tb = text_val(xb.child()->view);
      if (ta && tb && ta->text.same_bytes(tb->text)) {
        ++done;
        continue;
      }
    }
    const std::string_view x = text_at(sa);
    const std::string_view y = text_at(sb);
    // Texts at the same address with the same length are equal without comparing bytes. The first
    // pair that differs ends the count.
    if (!((x.data() == y.data() && x.size() == y.size()) || x == y)) break;
    ++done;
  }
  return done;
}

}  // namespace

std::size_t Children::same_texts_after(const Children &a, std::size_t a_from, const Children &b, std::size_t b_from,
                                       std::size_t limit) {
  // A start past the end is brought back to it before subtracting, as the sizes are unsigned and
  // would otherwise wrap to a huge limit.
  limit = std::min({limit, a.size() - std::min(a_from, a.size()), b.size() - std::min(b_from, b.size())});
  return limit == 0 ? 0 : same_texts(a.tree_, a_from, b.tree_, b_from, limit, true);
}

std::size_t Children::same_texts_before(const Children &a, std::size_t a_end, const Children &b, std::size_t b_end,
                                        std::size_t limit) {
  limit = std::min({limit, std::min(a_end, a.size()), std::min(b_end, b.size())});
  return limit == 0 ? 0 : same_texts(a.tree_, a_end, b.tree_, b_end, limit, false);
}

std::vector<Stack_child> Children::to_vector() const {
  std::vector<Stack_child> out;
  out.reserve(size());
  for (const Stack_child &c : *this) out.push_back(c);
  return out;
}

// An empty string means that all holds. The tree's own finding comes first, and once there is a
// message the runs are no longer tested.
std::string Children::check() const {
  std::string out = tree_.check();
  tree_.for_each([&](std::size_t, const Child_item &item) {
    const Paragraph_run *run = item.run();
    if (!out.empty() || !run) return;
    // What the run says of its paragraphs against the nodes it makes for them.
    Child_summary made;
    // Starts from the summary of none, which adds nothing, and sums in paragraph order as the tree
    // would for separate nodes.
    run->for_each_child([&](std::size_t, const Stack_child &c) { made = made + Child_summary::of(c); });
    if (!(made == run->summary())) out = "a run's summary differs from its paragraphs'";
  });
  return out;
}

// Returns a value: for a paragraph in a run the child is made anew at each call.
Stack_child Children::const_iterator::operator*() const {
  const Child_item &item = items_.get();
  if (const Stack_child *c = item.child()) return *c;
  return item.run()->child(offset_);
}

Children::const_iterator &Children::const_iterator::operator++() {
  ++index_;
  // The item changes only after its last child, and a single node counts as one. Needs an iterator
  // that is not at the end.
  if (++offset_ < items_.get().count()) return *this;
  offset_ = 0;
  items_.next();
  return *this;
}

}  // namespace penlark::ui
