// The layout pass: every view gets its constraint, its size and, where its parent places it, its
// origin; every paragraph is typeset at the width it is offered.
//
// The pass walks visited views (so that text fields, responsive and overlay callbacks see their
// context) and keeps one function per kind and per stack step.
#include "ui/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "std/error.h"
#include "std/overloaded.h"
#include "std/utf8.h"
#include "ui/estimate.h"
#include "ui/scroll_position.h"
#include "ui/view_for_layout.h"

namespace penlark::ui::Layout {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// One layout pass. With reuse, a pass keeps what earlier passes laid out (see below); without,
// it is the full pass that every shortcut must agree with.
class Pass {
 public:
  // `restyle`: the tree was laid out in another text style than `style`, so no earlier result
  // is kept (every paragraph is typeset or estimated anew, as at a new width).
  Pass(Reuse reuse, const Text_style &style, bool restyle)
      : reuse_on(reuse == Reuse::On), style_(style), restyle_(restyle) {}

  // ---- What earlier passes laid out ---------------------------------------------------------------
  //
  // Layout is idempotent: a subtree that a pass returned, laid out again under the same
  // constraint, comes out with the same values. So a view this pass meets that an earlier pass
  // returned (the very node: views are immutable) under the same constraint is kept as it is.
  // Responsive and overlay views run callbacks on every pass, so a subtree holding one is never
  // kept. Nothing in a view's context changes what layout makes of it, except through those
  // callbacks. Each node carries what a pass learnt about it (Node::keepable): a pass returned
  // it under the constraint it holds.

  // Whether an earlier pass returned this node under this constraint, with nothing inside that
  // must run again.
  bool kept(const View &v, const Size_constraint &constraint) {
    return reuse_on && !restyle_ && v->keepable && common(v).size_constraint == constraint;
  }

  // Whether a run of children was laid out under this constraint, in this pass's style, and may be
  // kept as it is.
  bool run_kept(const Layout_summary &r, const Size_constraint &constraint) {
    return !restyle_ && r.settled_under == constraint;
  }

  // Whether nothing in the laid-out subtree needs update_overlays.
  bool no_overlays(const View &v) { return reuse_on && v->keepable; }

  // Records a node this pass returned under this constraint.
  void remember(const View &v, const Size_constraint &constraint) {
    if (!reuse_on) return;
    // The flag stands for the constraint the node's record holds: every pass sets it there.
    bool keepable = !is<Responsive_record>(v) && !is<Overlay_record>(v) && common(v).size_constraint == constraint;
    if (keepable) {
      if (const Stack_record *s = stack_val(v)) {
        // The children's summary says it for all of them at once.
        keepable = s->children.empty() || s->children.layout_summary()->all_settled;
      } else {
        // A text or spacer child has nothing inside that runs again.
        for (const View &child : children(v))
          if (!is<Text_record>(child) && !is<Empty_record>(child) && !child->keepable) {
            keepable = false;
            break;
          }
      }
    }
    v->keepable = keepable;
  }

  // ---- Visible first -----------------------------------------------------------------------------
  //
  // With reuse, a long document (a stack under a scroll view holding at least
  // `visible_first_from` text positions) is typeset only where the window shows it, one window
  // height above and below, and around its selections' ends (their paragraphs and the ones next
  // to them, which vertical moves reach). Every other paragraph gets a size estimated from its
  // length (`estimate`) and no layout data; queries that meet one typeset it for the call
  // (Visited::layout_data). When a pass replaces estimates above the top of the window by
  // typeset sizes, the scroll offset moves by the difference, so what the window shows stays
  // where it was. Once every paragraph is typeset, the tree is the one the full pass makes.

  static constexpr std::int64_t visible_first_from = 64 * 1024;
  // Up to this many selections, the paragraphs at every one's ends are typeset.
  static constexpr std::size_t typeset_selections = 64;

  // Along y in the scroll view's child: the part to typeset and the window's top.
  struct Band {
    double top;
    double bottom;
    double window_top;
  };
  std::optional<Band> band_;                 // set by a scroll view for its child's pass
  std::vector<std::int64_t> selection_ids_;  // paragraphs holding selection ends
  double anchor_shift_ = 0;                  // what the child's pass moved the window's contents by
  std::map<std::tuple<double, double, std::int64_t>, std::shared_ptr<const Typeset_source>> estimate_sources_;
  std::optional<double> one_line_height_;  // a line's height as typeset, once a pass needs it

  // A line's height as the typesetter makes one.
  double one_line_height(const Size_constraint &constraint) {
    Size maximum = constraint.max;
    if (maximum.width < 0) maximum.width = 0;
    return one_line_height(maximum);
  }
  double one_line_height(Size maximum) {
    if (!one_line_height_) one_line_height_ = os::Text::create(style_, maximum, 0, "x").layout_frame().height;
    return *one_line_height_;
  }

  // Whether a kept stack must still be laid out: it holds estimates, and a window or selections
  // may want some of them typeset.
  bool estimates_wanted(const View &v, const std::optional<Band> &band) {
    const Stack_record *s = stack_val(v);
    if (!s || s->children.empty() || !s->children.layout_summary()->estimated) return false;
    return band || !selection_ids_.empty();
  }

  // The paragraph's size guessed from its length: code points at an average advance of half the
  // font size, wrapped at the width offered, in lines as high as the typesetter makes one.
  // `origin`: where the estimate goes, when the caller knows.
  Visited_view estimate(const Size_constraint &constraint, const Visited_view &v,
                        std::optional<Point> origin = std::nullopt) {
    if (!is<Text_record>(v.view)) return layout(constraint, v);
    const Text_record &rec = text_val_exn(v.view);
    const Estimate e =
        estimate_paragraph(utf8::character_starts(rec.text), constraint, one_line_height(constraint), style_);
    // Estimates of one width and line count share their source (which holds no text).
    std::shared_ptr<const Typeset_source> &source = estimate_sources_[{e.maximum.width, e.maximum.height, e.lines}];
    if (!source) source = std::make_shared<const Typeset_source>(Typeset_source{{}, e.maximum, e.lines, style_});
    // One new node: what update_layout would set, set here.
    Text_record out = For_layout::set_estimate(rec, source);
    out.common.size_constraint = constraint;
    out.common.size = e.size;
    if (origin) out.common.origin = *origin;
    View view = make_view(std::move(out));
    remember(view, constraint);
    return {std::move(view), v.ctx};
  }

  // `layout` then `update_overlays`: how overlay contents are laid out.
  Visited_view apply(const Size_constraint &constraint, const Visited_view &v) {
    return update_overlays(layout(constraint, v));
  }

  Visit_fn layout_with(const Size_constraint &constraint) {
    return [this, constraint](Visited_view child) { return layout(constraint, child); };
  }

  // The child is left as it is: Stack::mapi does not visit it.
  Visit_fn identity() { return {}; }

  // layout_with(constraint) for the child, or the identity when an earlier pass laid out this very
  // child under this constraint (layout would return it unchanged).
  Visit_fn layout_unless_kept(const View &child, const Size_constraint &constraint) {
    if (kept(child, constraint)) return identity();
    return layout_with(constraint);
  }

  // Forces v into [lo, hi]; a minimum above the maximum is a broken invariant of the stack.
  double clamp_exn(double v, double lo, double hi, const char *axis) {
    if (lo > hi) {
      throw Error("stack layout: minimum greater than maximum",
                  {{"axis", sexp::atom(axis)}, {"min", sexp::of_double(lo)}, {"max", sexp::of_double(hi)}});
    }
    if (v < lo) return lo;
    if (hi < v) return hi;
    return v;
  }

  // The node moved: a copy of it at the new origin, with what passes learnt of it (moving changes
  // nothing else a record holds, its metrics included).
  View with_origin(const View &v, Point origin) {
    if (common(v).origin == origin) return v;
    auto moved = std::make_shared<Node>(*v);
    std::visit([&origin](auto &rec) { rec.common.origin = origin; }, moved->kind);
    if (!reuse_on) moved->keepable = false;
    return moved;
  }

  // Whether any child of the stack has an override size of kind F; a pass over the children
  // that would visit none of them is skipped (visiting with the identity changes nothing).
  template <class F>
  bool any_fit(const Stack_record &s) {
    for (const Stack_child &c : s.children)
      if (std::holds_alternative<F>(c.stack_override->size)) return true;
    return false;
  }

  // ---- Per kind --------------------------------------------------------------------------------

  struct Laid_out {
    Size natural;
    Visited_view view;
  };

  Laid_out text_layout(const Visited_view &v) {
    const Text_record &rec = text_val_exn(v.view);
    Size maximum = rec.common.size_constraint.max;
    // A window narrower than its margins offers a negative width; the typesetter gets none.
    if (maximum.width < 0) maximum.width = 0;
    const bool typeset_before = reuse_on && rec.layout_data && rec.layout_source;
    // How the text differs from the one typeset before, when the edits since tell it.
    const Edits_since_typeset *edits =
        typeset_before ? edits_between(rec.edits, rec.layout_source->text, rec.text) : nullptr;
    // The same text at the same width in the same style typesets the same: keep the earlier result.
    if (typeset_before && rec.layout_source->max_size == maximum && rec.layout_source->style == style_) {
      const Shared_text &source = rec.layout_source->text;
      // Edits that left every byte in place show the texts equal without reading them.
      const bool same = same_bytes(source, rec.text) ||
                        (edits ? source.size() == rec.text.size() && edits->prefix + edits->suffix == source.size()
                               : source == rec.text);
      if (same) return {rec.layout_data->layout_frame().size(), v};
    }
    // The typesetter reads the paragraph's own bytes (held while it needs them), and of a
    // text it typeset before only what changed.
    std::optional<os::Text_change> change;
    if (edits) change = os::Text_change{*rec.layout_data, edits->prefix, edits->suffix};
    os::Text typeset = os::Text::create_lent(
        style_, maximum, 0, rec.text, std::make_shared<const Shared_text>(rec.text), change ? &*change : nullptr);
    const Size natural = typeset.layout_frame().size();
    Text_record out = For_layout::set_layout_data(rec, std::move(typeset));
    out.layout_source = std::make_shared<const Typeset_source>(Typeset_source{rec.text, maximum, 0, style_});
    out.edits = nullptr;
    return {natural, {make_view(std::move(out)), v.ctx}};
  }

  Laid_out text_field_layout(const Size_constraint &constraint, const Visited_view &v) {
    const Text_field_record &field = text_field_val_exn(v.view);
    std::vector<std::int64_t> ends;
    const std::int64_t positions = Text_field::text_positions(field);
    if (reuse_on && positions >= visible_first_from) {
      std::vector<Index> at;
      auto add = [&](const Selection &s) {
        for (const Index i : {s.anchor.index, s.extent.index}) at.push_back(std::clamp<Index>(i, 0, positions - 1));
      };
      // Past a few selections (an edit at every occurrence), only the main and the newest ones'.
      const Selection_map &all = field.selections;
      if (all.size() <= typeset_selections) {
        at.reserve(2 * all.size());
        for (const auto &[sid, s] : all) add(s);
      } else {
        add(all.begin()->second);
        add(all.rbegin()->second);
      }
      for (const Id id : Text_field::lookup_all_by_text_position(field, std::move(at))) ends.push_back(id.value);
    }
    std::vector<std::int64_t> outer = std::exchange(selection_ids_, std::move(ends));
    Visited_view out = For_layout::update_inset_if_needed(Text_field::update_child(v, layout_with(constraint)));
    selection_ids_ = std::move(outer);
    return {For_layout::size(out.view), std::move(out)};
  }

  Laid_out scroll_layout(const Size_constraint &constraint, const Visited_view &v) {
    const Scroll_record &record = scroll_val_exn(v.view);
    const double current = record.offset;
    const Size_constraint child_constraint{{constraint.min.width, 0}, {constraint.max.width, infinity}};
    const double window = constraint.max.height;
    double offset = 0;
    Visit_fn f = [&](Visited_view child) {
      double top = current;
      Visited_view laid;
      for (int round = 0;; ++round) {
        if (reuse_on && std::isfinite(window)) band_ = Band{top - window, top + 2 * window, top};
        anchor_shift_ = 0;
        laid = layout(child_constraint, child);
        band_.reset();
        const double wanted = top + anchor_shift_;
        const Scroll_position at{wanted, window, For_layout::size(laid.view).height, record.top_inset};
        offset = std::max(at.least(), std::min(wanted, at.overflow()));
        // An offset held inside the child may show a part the pass left estimated: once more
        // for the part shown.
        if (offset == wanted || !reuse_on || round == 2) break;
        child = laid;
        top = offset;
      }
      laid.view = with_origin(laid.view, {0, -offset});
      return laid;
    };
    Visited_view out = Scroll::update(std::nullopt, &f, v);
    out = Scroll::update(offset, nullptr, out);
    return {For_layout::size(out.view), std::move(out)};
  }

  Laid_out responsive_layout(const Size_constraint &constraint, const Visited_view &v) {
    Visited_view shown = For_layout::responsive_apply_callback(v);
    Visited_view out = Responsive::update_child(shown, layout_with(constraint));
    return {For_layout::size(out.view), std::move(out)};
  }

  // ---- Stacks ----------------------------------------------------------------------------------

  // Gap 0 before the first child, gap i between children i-1 and i, gap n after the last.
  std::vector<Stack_length> calc_gaps(const Stack_record &s) {
    const std::size_t n = s.children.size();
    if (n == 0) return {s.leading_space() + s.trailing_space()};
    std::vector<Stack_length> gaps;
    gaps.reserve(n + 1);
    // The gap before each child, then the one after the last.
    const Stack_override *previous = nullptr;
    auto gap = [&](const Stack_override *next) {
      const std::optional<Stack_length> before = previous ? previous->main_space_after : std::nullopt;
      const std::optional<Stack_length> after = next ? next->main_space_before : std::nullopt;
      if (before && after)
        gaps.push_back(*before + *after);
      else if (before)
        gaps.push_back(*before);
      else if (after)
        gaps.push_back(*after);
      else if (!previous)
        gaps.push_back(s.leading_space());
      else if (!next)
        gaps.push_back(s.trailing_space());
      else
        gaps.push_back(s.spacing());
    };
    for (const Stack_child &child : s.children) {
      gap(&child.stack_override.get());
      previous = &child.stack_override.get();
    }
    gap(nullptr);
    return gaps;
  }

  // The cross spaces before and after a child: its override's, else the stack's defaults.
  std::pair<Stack_length, Stack_length> cross_of_child(const Stack_record &s, const Stack_override &o) {
    return {o.cross_space_before.value_or(s.cross_space_before()), o.cross_space_after.value_or(s.cross_space_after())};
  }

  // Children that measure themselves on both axes, bounded on the cross axis by what the cross
  // spaces leave.
  Visited_view layout_a(Visited_view v, const Size_constraint &constraint) {
    const Stack_record &s = stack_val_exn(v.view);
    const Orientation m = s.orientation;
    const Orientation c = flip(m);
    const double max_c = Size::axis(constraint.max, c);
    if (!any_fit<fit::Fit_all>(s)) return v;
    return Stack::map_children(v, [&](std::size_t, const Stack_child &child) -> Visit_fn {
      const Stack_override &o = child.stack_override;
      if (!std::holds_alternative<fit::Fit_all>(o.size)) return identity();
      auto [cb, ca] = cross_of_child(s, o);
      const std::optional<double> taken = Stack_length::min_dp_given_parent(cb + ca, max_c);
      const double room = taken ? max_c - *taken : 0;
      return layout_unless_kept(child.view, {Size::zero(), Size::create(infinity, room, m)});
    });
  }

  double calc_cross_dp(const Stack_record &s, const Size_constraint &constraint) {
    const Orientation c = flip(s.orientation);
    const double min_c = Size::axis(constraint.min, c);
    const double max_c = Size::axis(constraint.max, c);
    std::optional<double> largest;
    for (const Stack_child &child : s.children) {
      auto [cb, ca] = cross_of_child(s, child.stack_override);
      const Stack_length len = Stack_override::cross_length(child.stack_override)
                                   .value_or(Stack_length::dp(Size::axis(For_layout::size(child.view), c)));
      const Stack_length total_c = (len + cb) + ca;
      if (!Stack_length::only_dp(total_c)) return max_c;
      // Only display points: the smallest parent that holds it always exists.
      const double need = *Stack_length::min_possible_dp(total_c);
      if (!largest || need > *largest) largest = need;
    }
    return clamp_exn(largest.value_or(0), min_c, max_c, "cross");
  }

  // Children whose cross length the stack fixes; they measure themselves on the main axis.
  Visited_view layout_b(Visited_view v, double cross) {
    const Stack_record &s = stack_val_exn(v.view);
    if (!any_fit<fit::Fit_main>(s)) return v;
    const Orientation m = s.orientation;
    return Stack::map_children(v, [&](std::size_t, const Stack_child &child) -> Visit_fn {
      const Stack_override &o = child.stack_override;
      const auto *f = std::get_if<fit::Fit_main>(&o.size);
      if (!f) return identity();
      auto [cb, ca] = cross_of_child(s, o);
      const double w = Stack_length::calculate(f->cross, cross, (cb + ca) + f->cross);
      return layout_unless_kept(child.view, {Size::create(0, w, m), Size::create(infinity, w, m)});
    });
  }

  // (total of the main axis, the stack's main length).
  std::pair<Stack_length, double> calc_main_length_and_dp(const Stack_record &s, const std::vector<Stack_length> &gaps,
                                                          const Size_constraint &constraint) {
    const Orientation m = s.orientation;
    const double min_m = Size::axis(constraint.min, m);
    const double max_m = Size::axis(constraint.max, m);
    Stack_length children = Stack_length::zero();
    for (const Stack_child &child : s.children)
      children = children + Stack_override::main_length(child.stack_override)
                                .value_or(Stack_length::dp(Size::axis(For_layout::size(child.view), m)));
    Stack_length all_gaps = Stack_length::zero();
    for (const Stack_length &g : gaps) all_gaps = all_gaps + g;
    const Stack_length total = children + all_gaps;
    const bool finite = std::isfinite(max_m);
    if (total.stretch_units != 0 && finite) return {total, max_m};
    const std::optional<double> need = Stack_length::min_possible_dp(total);
    if (!need) return {total, finite ? max_m : 0};
    return {total, clamp_exn(*need, min_m, max_m, "main")};
  }

  // Children whose size the stack fixes on both axes.
  Visited_view layout_c(Visited_view v, double main, const Stack_length &total, double cross) {
    const Stack_record &s = stack_val_exn(v.view);
    if (!any_fit<fit::Fit_none>(s)) return v;
    const Orientation m = s.orientation;
    return Stack::map_children(v, [&](std::size_t, const Stack_child &child) -> Visit_fn {
      const Stack_override &o = child.stack_override;
      const auto *f = std::get_if<fit::Fit_none>(&o.size);
      if (!f) return identity();
      auto [cb, ca] = cross_of_child(s, o);
      const Size size = Size::create(Stack_length::calculate(f->main, main, total),
                                     Stack_length::calculate(f->cross, cross, (cb + ca) + f->cross), m);
      return layout_unless_kept(child.view, Size_constraint::exactly(size));
    });
  }

  // The record of a stack node, moved out when nothing else holds the node (a node this pass
  // just made), copied otherwise.
  Stack_record take_stack_record(View &&stack) {
    if (stack.use_count() == 1) return std::move(std::get<Stack_record>(const_cast<Node &>(*stack).kind));
    return stack_val_exn(stack);
  }

  // Origins along the main axis (gaps resolved against the main length) and across it; the
  // stack comes out with `common` (its constraint and size). Moving children changes no metrics.
  View position_children(View stack, const std::vector<Stack_length> &gaps, double main, const Stack_length &total,
                         double cross, const Common &common) {
    Stack_record out = take_stack_record(std::move(stack));
    out.common = common;
    const Orientation m = out.orientation;
    const Orientation c = flip(m);
    double p = Stack_length::calculate(gaps[0], main, total);
    // Children that stay where they were keep their view, and subtrees of them stay shared.
    out.children = out.children.map([&](std::size_t i, const Stack_child &child) {
      auto [cb, ca] = cross_of_child(out, child.stack_override);
      const Size size = For_layout::size(child.view);
      const double across = Stack_length::calculate(cb, cross, (cb + ca) + Stack_length::dp(Size::axis(size, c)));
      View moved = with_origin(child.view, Point::create(p, across, m));
      p = p + Stack_length::calculate(gaps[i + 1], main, total) + Size::axis(size, m);
      return moved;
    });
    return make_view(std::move(out));
  }

  // ---- Stacks laid out from their children's summaries ----------------------------------------
  //
  // A vertical stack whose children all have the default override and whose spaces are display
  // points only (a document's paragraphs) has one constraint for every child, one gap between
  // them and one x for all. With reuse, its pass visits only the runs of children that were not
  // laid out under that constraint, takes the widest width and the heights' sum from the
  // summaries, and moves only the children that are not where they belong. Every value is what
  // the steps above compute; sums of heights are added in another order, which gives the same
  // double while heights are multiples of 1/1024 (as typeset line heights are).

  bool summarised(const Stack_record &s) {
    if (!reuse_on || s.orientation != Orientation::Vertical) return false;
    const std::optional<Layout_summary> sum = s.children.layout_summary();
    return sum && sum->plain && Stack_length::only_dp(s.leading_space()) && Stack_length::only_dp(s.trailing_space()) &&
           Stack_length::only_dp(s.spacing()) && Stack_length::only_dp(s.cross_space_before()) &&
           Stack_length::only_dp(s.cross_space_after());
  }

  // The constraint every child of a summarised stack is laid out under: it measures itself,
  // bounded across by what the cross spaces leave (layout_a).
  Size_constraint summarised_child_constraint(const Stack_record &s, const Size_constraint &constraint) {
    const double max_c = Size::axis(constraint.max, Orientation::Horizontal);
    const std::optional<double> taken =
        Stack_length::min_dp_given_parent(s.cross_space_before() + s.cross_space_after(), max_c);
    return {Size::zero(), Size::create(infinity, taken ? max_c - *taken : 0, Orientation::Vertical)};
  }

  Visited_view summarised_stack_layout(const Size_constraint &constraint, const Visited_view &v,
                                       const std::optional<Band> &band) {
    const Stack_record &before = stack_val_exn(v.view);
    const Size_constraint each = summarised_child_constraint(before, constraint);
    const bool visible_first = band && before.children.metrics().text_positions >= visible_first_from;
    auto typeset = [this, each](Visited_view child) { return layout(each, child, false); };
    if (!visible_first) {
      // Estimates left from a longer document or another pass are typeset now.
      Visited_view a = Stack::map_children(
          v,
          [&](std::size_t, const Stack_child &ch) -> Visit_fn {
            if (const Text_record *text = text_val(ch.view); text && estimated(*text)) return typeset;
            return layout_unless_kept(ch.view, each);
          },
          [&](const Children::Group &g) { return run_kept(g.layout, each) && !g.layout.estimated; });
      return place_summarised(constraint, std::move(a));
    }

    // At a new width (or in a new style) every paragraph not typeset at it is estimated anew, so
    // heights change all the way down to the window, whose top would then show another
    // paragraph: the paragraph at the window's top keeps its place there instead (anchored_top).
    const std::optional<Placed> anchor =
        (before.common.size_constraint != constraint || restyle_) && band->window_top > 0
            ? first_reaching_below(before.children, band->window_top)
            : std::nullopt;

    // The paragraphs around selection ends, in order.
    std::vector<std::size_t> near_ends;
    for (const std::int64_t id : selection_ids_)
      if (const auto i = before.children.index_of_id(id))
        for (std::size_t k = *i == 0 ? 0 : *i - 1; k <= *i + 1 && k < before.children.size(); ++k)
          near_ends.push_back(k);
    std::sort(near_ends.begin(), near_ends.end());
    near_ends.erase(std::unique(near_ends.begin(), near_ends.end()), near_ends.end());
    auto listed = [](const std::vector<std::size_t> &list, std::size_t first, std::size_t count) {
      auto it = std::lower_bound(list.begin(), list.end(), first);
      return it != list.end() && *it < first + count;
    };

    // Where each child will be placed, found as place_summarised finds it while it can be (a run
    // passed over is followed only when its chain is in place): estimates are made there, so
    // placing them copies nothing.
    const double gap = before.spacing().display_points;
    const double across = before.cross_space_before().display_points;
    double p = before.leading_space().display_points;
    bool known = true;
    auto after = [&](double height) { p = chained_after(p, gap, height); };
    // What the next visit does (the callback below says it just before the child is visited).
    // One visiting function serves every child: the callback hands out a copy small enough to
    // need no allocation, as a document has a child per paragraph.
    enum class How { Typeset, Estimate, Layout } how = How::Layout;
    std::optional<Point> at;
    const Visit_fn visit = [&](Visited_view child) {
      Visited_view laid = how == How::Typeset    ? layout(each, child, false)
                          : how == How::Estimate ? estimate(each, child, at)
                                                 : layout(each, child);
      after(For_layout::size(laid.view).height);
      return laid;
    };
    const Visit_fn visit_next = [&visit](Visited_view child) { return visit(std::move(child)); };
    // A run of paragraphs whose every one would be estimated where it is known to go is laid out
    // so without making their nodes.
    const Run_layout_fn lay_out_run = [&](std::size_t first, const Paragraph_run &run) -> std::optional<Paragraph_run> {
      if (!known || listed(near_ends, first, run.size())) return std::nullopt;
      Paragraph_run laid =
          run.laid_out({each, one_line_height(each), Point::create(p, across, Orientation::Vertical), gap, style_});
      const Layout_summary &r = laid.summary().layout;
      p = chained_after(r.last_y, gap, r.last_height);
      return laid;
    };
    Visited_view a = Stack::map_children(
        v,
        [&](std::size_t i, const Stack_child &ch) -> Visit_fn {
          const Text_record *text = text_val(ch.view);
          const bool near = listed(near_ends, i, 1);
          if (text && near && estimated(*text))
            how = How::Typeset;
          else if (kept(ch.view, each)) {
            after(For_layout::size(ch.view).height);
            return identity();
          } else if (text && !near) {
            how = How::Estimate;
            at = known ? std::optional(Point::create(p, across, Orientation::Vertical)) : std::nullopt;
          } else {
            how = How::Layout;
          }
          return visit_next;
        },
        [&](const Children::Group &g) {
          const Layout_summary &r = g.layout;
          if (!run_kept(r, each) || (r.estimated && listed(near_ends, g.first, g.count))) return false;
          if (known && r.chained && (!r.gap || *r.gap == gap) &&
              r.first_origin == Point::create(p, across, Orientation::Vertical))
            p = chained_after(r.last_y, gap, r.last_height);
          else
            known = false;
          return true;
        },
        lay_out_run);
    // Below the band and what widening it may add, estimates take up changes of height (when
    // the band stays where it was: an anchored one moves with its paragraph).
    const double reach = band->window_top - band->top;
    Visited_view out =
        place_summarised(constraint, std::move(a), anchor ? std::nullopt : std::optional(band->bottom + reach));

    // Estimates in the band are typeset, then the children placed again, until none is left
    // there (a typeset paragraph may be shorter than its estimate and bring the next into it).
    // Replacing estimates moves every child after them, so when some must be typeset, those a
    // further window above and below are typeset with them: moving the caret or scrolling line by
    // line then moves the children only once per window or so.
    double shift = anchor ? anchored_top(out, *anchor, band->window_top) - band->window_top : 0;
    double widen = 0;
    for (int round = 0; round < 16; ++round) {
      const double window_top = band->window_top + shift;
      const Children &children = stack_val_exn(out.view).children;
      std::vector<std::size_t> due;
      auto find_due = [&](double top, double bottom) {
        children.for_each(
            [&](std::size_t i, const Stack_child &ch) {
              const Text_record *text = text_val(ch.view);
              const Common &c = common(ch.view);
              if (text && estimated(*text) && c.origin.y + c.size.height >= top && c.origin.y <= bottom)
                due.push_back(i);
            },
            [&](const Children::Group &g) {
              return !g.layout.estimated || g.layout.span_bottom < top || g.layout.span_top > bottom;
            });
      };
      find_due(band->top + shift - widen, band->bottom + shift + widen);
      if (due.empty()) break;
      if (widen == 0) {
        widen = reach;
        due.clear();
        find_due(band->top + shift - widen, band->bottom + shift + widen);
      }
      double moved = 0;  // by typeset sizes wholly above the window's top
      Visited_view laid = Stack::map_children(
          out,
          [&](std::size_t i, const Stack_child &ch) -> Visit_fn {
            if (!listed(due, i, 1)) return identity();
            const Common &c = common(ch.view);
            const bool above = c.origin.y + c.size.height <= window_top;
            return [this, each, above, &moved, old = c.size.height](Visited_view child) {
              Visited_view t = layout(each, child, false);
              if (above) moved += For_layout::size(t.view).height - old;
              return t;
            };
          },
          [&](const Children::Group &g) { return !listed(due, g.first, g.count); });
      shift += moved;
      out = place_summarised(constraint, std::move(laid), band->bottom + shift + reach);
    }
    // The anchor, now typeset, says exactly where the window's top goes.
    if (anchor) shift = anchored_top(out, *anchor, band->window_top) - band->window_top;
    anchor_shift_ = shift;
    return out;
  }

  // A child's place along y in its stack.
  struct Placed {
    std::size_t index;
    double top;
    double height;
  };

  // The first child whose frame reaches below y, where the previous pass placed it.
  static std::optional<Placed> first_reaching_below(const Children &children, double y) {
    const std::optional<std::size_t> i = children.first_reaching_below(y);
    if (!i) return std::nullopt;
    const Common c = children.common_at(*i);
    return Placed{*i, c.origin.y, c.size.height};
  }

  // Where the window's top goes so that the anchor (placed at `was`, the window's top then at
  // `window_top`) keeps its place: as far above its top as it was, or, when the window's top cut
  // it, at the same share of its height.
  static double anchored_top(const Visited_view &stack, const Placed &was, double window_top) {
    const Common now = stack_val_exn(stack.view).children.common_at(was.index);
    const double into = window_top - was.top;
    if (into <= 0 || was.height <= 0) return now.origin.y + into;
    return now.origin.y + into / was.height * now.size.height;
  }

  // The stack's size from its children's summary, and their origins (calc_cross_dp,
  // calc_main_length_and_dp, position_children): runs already in place are passed over.
  //
  // With `absorb_from`, a change of height above is taken up by the estimates that lie wholly
  // below that y, the first first: each one's height changes by the opposite amount, down to a
  // line's height (what that leaves goes to the next), so every child after them stays where it
  // was and is passed over, and the document keeps its length (a scrollbar's thumb does not move
  // when estimates are replaced). An estimate is a guess either way; the document's length is
  // off by what estimates took up until they are typeset.
  Visited_view place_summarised(const Size_constraint &constraint, Visited_view a,
                                std::optional<double> absorb_from = std::nullopt) {
    const Orientation m = Orientation::Vertical;
    const Orientation c = flip(m);
    const Stack_record &s = stack_val_exn(a.view);
    const Layout_summary sum = *s.children.layout_summary();
    const double n = static_cast<double>(s.children.size());

    // The cross length (calc_cross_dp): adding the spaces keeps the order of widths.
    const double cross =
        clamp_exn((sum.width_max + s.cross_space_before().display_points) + s.cross_space_after().display_points,
                  Size::axis(constraint.min, c), Size::axis(constraint.max, c), "cross");

    // The main length (calc_main_length_and_dp).
    const double min_m = Size::axis(constraint.min, m);
    const double max_m = Size::axis(constraint.max, m);
    const Stack_length gaps =
        s.leading_space() + s.trailing_space() + Stack_length::dp(s.spacing().display_points * (n - 1));
    const Stack_length total = Stack_length::dp(sum.height_sum) + gaps;
    const double main = clamp_exn(*Stack_length::min_possible_dp(total), min_m, max_m, "main");

    Common common = s.common;
    common.size_constraint = constraint;
    common.size = constraint.clamp(Size::create(main, cross, m));

    // Origins (position_children): runs already in place are passed over.
    Stack_record out = take_stack_record(std::move(a.view));
    out.common = common;
    const double across =
        Stack_length::calculate(out.cross_space_before(), cross, out.cross_space_before() + out.cross_space_after());
    const double gap = Stack_length::calculate(out.spacing(), main, total);
    double p = Stack_length::calculate(out.leading_space(), main, total);
    bool absorbed = false;
    // A run of paragraphs laid out as estimates, chained with this gap, is moved to where it
    // belongs without making their nodes, unless an estimate in it may have to take up a change
    // of height.
    const Run_layout_fn lay_out_run = [&](std::size_t, const Paragraph_run &run) -> std::optional<Paragraph_run> {
      const Layout_summary &r = run.summary().layout;
      if (!run.layout() || !r.chained || (r.gap && *r.gap != gap)) return std::nullopt;
      // (With room to spare for the rounding of the sums.)
      if (absorb_from && (r.last_y - r.first_origin.y) + p + 1 >= *absorb_from) return std::nullopt;
      Run_layout e = *run.layout();
      e.origin = Point::create(p, across, m);
      e.gap = gap;
      Paragraph_run laid = run.laid_out(e);
      p = chained_after(laid.summary().layout.last_y, gap, laid.summary().layout.last_height);
      return laid;
    };
    out.children = out.children.map(
        [&](std::size_t, const Stack_child &child) {
          const Common &own = ui::common(child.view);
          if (absorb_from && p >= *absorb_from && own.origin.y != p) {
            const Text_record *text = text_val(child.view);
            const double line = one_line_height(own.size_constraint.max);
            const double height = std::max(own.size.height - (p - own.origin.y), std::min(line, own.size.height));
            if (text && estimated(*text) && height != own.size.height) {
              View taken = For_layout::update_layout(Size{own.size.width, height}, std::nullopt,
                                                     Point::create(p, across, m), child.view);
              remember(taken, own.size_constraint);
              absorbed = true;
              p = chained_after(p, gap, height);
              return taken;
            }
          }
          View moved = with_origin(child.view, Point::create(p, across, m));
          p = chained_after(p, gap, For_layout::size(child.view).height);
          return moved;
        },
        [&](const Children::Group &g) {
          const Layout_summary &r = g.layout;
          if (!r.chained || (r.gap && *r.gap != gap) || !(r.first_origin == Point::create(p, across, m))) return false;
          p = chained_after(r.last_y, gap, r.last_height);
          return true;
        },
        lay_out_run);
    if (absorbed) {
      // The heights' sum changed by what estimates took up (spaces are display points only).
      const Stack_length now = Stack_length::dp(out.children.layout_summary()->height_sum) + gaps;
      out.common.size = constraint.clamp(
          Size::create(clamp_exn(*Stack_length::min_possible_dp(now), min_m, max_m, "main"), cross, m));
    }
    return {make_view(std::move(out)), std::move(a.ctx)};
  }

  // A stack is rebuilt once, its constraint and size set together with its children's origins.
  Visited_view stack_layout(const Size_constraint &constraint, const Visited_view &v, const std::optional<Band> &band) {
    if (summarised(stack_val_exn(v.view))) return summarised_stack_layout(constraint, v, band);
    const Orientation m = stack_val_exn(v.view).orientation;
    const std::vector<Stack_length> gaps = calc_gaps(stack_val_exn(v.view));
    Visited_view a = layout_a(v, constraint);
    const double cross = calc_cross_dp(stack_val_exn(a.view), constraint);
    Visited_view b = layout_b(std::move(a), cross);
    auto [total, main] = calc_main_length_and_dp(stack_val_exn(b.view), gaps, constraint);
    Visited_view c = layout_c(std::move(b), main, total, cross);
    Common common = stack_val_exn(c.view).common;
    common.size_constraint = constraint;
    common.size = constraint.clamp(Size::create(main, cross, m));
    View positioned = position_children(std::move(c.view), gaps, main, total, cross, common);
    return {std::move(positioned), std::move(c.ctx)};
  }

  // ---- The pass ----------------------------------------------------------------------------------

  // `may_keep` false: laid out again even when kept (an estimate to be typeset).
  Visited_view layout(const Size_constraint &constraint, const Visited_view &v, bool may_keep = true) {
    // The band is the scroll view's child's alone.
    const std::optional<Band> band = std::exchange(band_, std::nullopt);
    if (may_keep && kept(v.view, constraint) && !estimates_wanted(v.view, band)) return v;
    if (is<Stack_record>(v.view)) {
      Visited_view out = stack_layout(constraint, v, band);
      remember(out.view, constraint);
      return out;
    }
    Visited_view in{For_layout::update_layout(std::nullopt, constraint, std::nullopt, v.view), v.ctx};
    Laid_out r = std::visit(overloaded{
                                [&](const Text_record &) { return text_layout(in); },
                                [&](const Text_field_record &) { return text_field_layout(constraint, in); },
                                [&](const Responsive_record &) { return responsive_layout(constraint, in); },
                                [&](const Overlay_record &) {
                                  Visited_view out = Overlay::update_main(in, layout_with(constraint));
                                  return Laid_out{For_layout::size(out.view), std::move(out)};
                                },
                                [&](const Button_record &) {
                                  Visit_fn f = layout_with(constraint);
                                  Visited_view out = Button::update(std::nullopt, &f, in);
                                  return Laid_out{For_layout::size(out.view), std::move(out)};
                                },
                                [&](const Scroll_record &) { return scroll_layout(constraint, in); },
                                [&](const Empty_record &) {
                                  return Laid_out{Size::zero(), in};
                                },
                                // Stacks are laid out above.
                                [&](const Stack_record &) {
                                  return Laid_out{Size::zero(), in};
                                },
                            },
                            in.view->kind);
    r.view.view = For_layout::update_layout(constraint.clamp(r.natural), std::nullopt, std::nullopt, r.view.view);
    remember(r.view.view, constraint);
    return std::move(r.view);
  }

  Visited_view update_overlays(const Visited_view &v) {
    if (no_overlays(v.view)) return v;
    if (!overlay_val(v.view)) return map_children(v, [this](Visited_view child) { return update_overlays(child); });
    Visited_view out = For_layout::overlay_apply_callback(
        Overlay::update_main(v, [this](Visited_view main) { return update_overlays(main); }));
    const Size main_size = For_layout::size(overlay_val_exn(out.view).main);
    return Overlay::update_observer(
        out, [this, main_size](Visited_view observer) { return apply(Size_constraint::exactly(main_size), observer); });
  }

 private:
  const bool reuse_on;
  const Text_style style_;
  const bool restyle_;
};

}  // namespace

Root apply_root(const Root &root, Reuse reuse) {
  const Size size = For_layout::root_size(root);
  const Text_style style = root.ctx.text_style;
  Pass pass(reuse, style, root.ctx.laid_out_style && *root.ctx.laid_out_style != style);
  Root out =
      ui::apply_root([&pass, size](Visited_view v) { return pass.apply(Size_constraint::exactly(size), v); }, root);
  out.ctx.laid_out_style = style;
  return out;
}

}  // namespace penlark::ui::Layout
