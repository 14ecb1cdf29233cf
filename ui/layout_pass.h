// The layout pass (ui/layout.h) as one value whose state its parts share: this header declares
// it, and each concern is defined in a file of its own:
//   layout.cpp             the pass: a view laid out by its kind, then the overlays
//   layout_reuse.cpp       what earlier passes laid out: settled nodes, kept as they are
//   layout_band.cpp        visible first: the band a scroll view hands down, estimates, and
//                          the scroll offset anchored as estimates are replaced
//   layout_text.cpp        typesetting a paragraph
//   layout_kinds.cpp       text fields, responsive, overlay and button views
//   layout_stack.cpp       stacks: the steps every stack layout takes, and the literal layout
//   layout_summarised.cpp  stacks laid out from their children's summaries
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/reuse.h"
#include "ui/view.h"

namespace penlark::ui::Layout {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// One layout pass. With reuse, a pass keeps what earlier passes laid out (layout_reuse.cpp);
// without, it is the full pass that every shortcut must agree with.
class Pass {
 public:
  // `restyle`: the tree was laid out in another text style than `style`, so no earlier result
  // is kept (every paragraph is typeset or estimated anew, as at a new width).
  Pass(Reuse reuse, const Text_style &style, bool restyle)
      : reuse_on(reuse == Reuse::On), style_(style), restyle_(restyle) {}

  // `layout` then `update_overlays`: how a root and overlay contents are laid out.
  Visited_view apply(const Size_constraint &constraint, const Visited_view &v);

 private:
  // ---- The pass (layout.cpp) --------------------------------------------------------------------

  struct Laid_out {
    Size natural;
    Visited_view view;
  };
  // `may_keep` false: laid out again even when settled (an estimate to be typeset).
  Visited_view layout(const Size_constraint &constraint, const Visited_view &v, bool may_keep = true);
  Visited_view update_overlays(const Visited_view &v);
  Visit_fn layout_with(const Size_constraint &constraint);
  // The child is left as it is: Stack::mapi does not visit it.
  static Visit_fn identity() { return {}; }
  // layout_with(constraint) for the child, or the identity when it is settled under it (layout
  // would return it unchanged).
  Visit_fn layout_unless_settled(const View &child, const Size_constraint &constraint);

  // ---- What earlier passes laid out (layout_reuse.cpp) ------------------------------------------

  // Whether an earlier pass returned this node under this constraint, with nothing inside that
  // must run again: laid out again, it would come out the same.
  bool settled(const View &v, const Size_constraint &constraint) const;
  // Whether a group of children was laid out under this constraint, in this pass's style.
  bool group_settled(const Layout_summary &g, const Size_constraint &constraint) const;
  // Whether nothing in the laid-out subtree needs update_overlays.
  bool no_overlays(const View &v) const;
  // A node this pass returns under this constraint, made of the record with what the pass
  // learnt of it (Node::settled).
  template <class Record>
  View made(Record &&record, const Size_constraint &constraint) const;
  // The node with this size (and origin), as the pass returns it under this constraint.
  View sized(const View &v, Size size, std::optional<Point> origin, const Size_constraint &constraint) const;
  // The node moved: a copy of it at the new origin, with what passes learnt of it (moving changes
  // nothing else a record holds, its metrics included).
  View with_origin(const View &v, Point origin) const;

  // ---- Visible first (layout_band.cpp) ----------------------------------------------------------

  static constexpr std::int64_t visible_first_from = 64 * 1024;
  // Up to this many selections, the paragraphs at every one's ends are typeset.
  static constexpr std::size_t typeset_selections = 64;
  // Along y in the scroll view's child: the part to typeset and the window's top.
  struct Band {
    double top;
    double bottom;
    double window_top;
  };
  // A child's place along y in its stack.
  struct Placed {
    std::size_t index;
    double top;
    double height;
  };
  Laid_out scroll_layout(const Size_constraint &constraint, const Visited_view &v);
  // The paragraphs holding the ends of the field's selections (of the main and newest ones past
  // a few), for a long document; none otherwise.
  std::vector<std::int64_t> selection_paragraphs(const Text_field_record &field) const;
  // Whether a settled stack must still be laid out: it holds estimates, and a window or
  // selections may want some of them typeset.
  bool estimates_wanted(const View &v, const std::optional<Band> &band) const;
  // A line's height as the typesetter makes one.
  double one_line_height(const Size_constraint &constraint);
  double one_line_height(Size maximum);
  // The paragraph's size guessed from its length (estimate_paragraph), where it goes when the
  // caller knows.
  Visited_view estimate(const Size_constraint &constraint, const Visited_view &v,
                        std::optional<Point> origin = std::nullopt);
  // The first child whose frame reaches below y, where the previous pass placed it.
  static std::optional<Placed> first_reaching_below(const Children &children, double y);
  // Where the window's top goes so that the anchor keeps its place.
  static double anchored_top(const Visited_view &stack, const Placed &was, double window_top);

  // ---- Paragraphs (layout_text.cpp) -------------------------------------------------------------

  Laid_out typeset_paragraph(const Visited_view &v);

  // ---- The other kinds (layout_kinds.cpp) -------------------------------------------------------

  Laid_out text_field_layout(const Size_constraint &constraint, const Visited_view &v);
  Laid_out responsive_layout(const Size_constraint &constraint, const Visited_view &v);
  Laid_out overlay_layout(const Size_constraint &constraint, const Visited_view &v);
  Laid_out button_layout(const Size_constraint &constraint, const Visited_view &v);

  // ---- Stacks (layout_stack.cpp) ----------------------------------------------------------------

  Visited_view stack_layout(const Size_constraint &constraint, const Visited_view &v, const std::optional<Band> &band);
  // The steps both stack layouts take.
  // The constraint a child that measures itself is laid out under: bounded across by what its
  // cross spaces leave.
  static Size_constraint measuring_itself(const Stack_length &cross_before, const Stack_length &cross_after,
                                          const Size_constraint &constraint, Orientation m);
  // The cross length: what the widest child needs with its spaces, within the constraint.
  static double cross_length(std::optional<double> largest, const Size_constraint &constraint, Orientation c);
  // The main length for a total of the children's lengths and the gaps between them.
  static std::pair<Stack_length, double> main_length(const Stack_length &total, const Size_constraint &constraint,
                                                     Orientation m);
  // The stack, its record set to `common`, as the pass returns it.
  View placed_stack(Stack_record record, const Common &common) const;
  // The literal steps.
  static std::vector<Stack_length> calc_gaps(const Stack_record &s);
  Visited_view layout_a(Visited_view v, const Size_constraint &constraint);
  static double calc_cross_dp(const Stack_record &s, const Size_constraint &constraint);
  Visited_view layout_b(Visited_view v, double cross);
  static std::pair<Stack_length, double> calc_main_length_and_dp(const Stack_record &s,
                                                                 const std::vector<Stack_length> &gaps,
                                                                 const Size_constraint &constraint);
  Visited_view layout_c(Visited_view v, double main, const Stack_length &total, double cross);
  View position_children(const View &stack, const std::vector<Stack_length> &gaps, double main,
                         const Stack_length &total, double cross, const Common &common);

  // ---- Stacks laid out from their children's summaries (layout_summarised.cpp) ------------------

  bool summarised(const Stack_record &s) const;
  Visited_view summarised_stack_layout(const Size_constraint &constraint, const Visited_view &v,
                                       const std::optional<Band> &band);
  Visited_view place_summarised(const Size_constraint &constraint, Visited_view a,
                                std::optional<double> absorb_from = std::nullopt);

  const bool reuse_on;
  const Text_style style_;
  const bool restyle_;
  std::optional<Band> band_;                 // set by a scroll view for its child's pass
  std::vector<std::int64_t> selection_ids_;  // paragraphs holding selection ends
  double anchor_shift_ = 0;                  // what the child's pass moved the window's contents by
  std::map<std::tuple<double, double, std::int64_t>, std::shared_ptr<const Typeset_source>> estimate_sources_;
  std::optional<double> one_line_height_;  // a line's height as typeset, once a pass needs it
};

// Forces v into [lo, hi]; a minimum above the maximum is a broken invariant of the stack.
double clamp_exn(double v, double lo, double hi, const char *axis);

// Whether a pass that returns this node under this constraint settles it: its record holds the
// constraint, and nothing inside must run again (no responsive or overlay view, whose callbacks
// run on every pass).
bool settles(const Node &node, const Size_constraint &constraint);

template <class Record>
View Pass::made(Record &&record, const Size_constraint &constraint) const {
  auto node = std::make_shared<Node>(std::in_place_type<std::remove_cvref_t<Record>>, std::forward<Record>(record));
  node->settled = reuse_on && settles(*node, constraint);
  return node;
}

}  // namespace penlark::ui::Layout
