// Visible first.
//
// With reuse, a long document (a stack under a scroll view holding at least
// `visible_first_from` text positions) is typeset only where the window shows it, one window
// height above and below, and around its selections' ends (their paragraphs and the ones next to
// them, which vertical moves reach). Every other paragraph gets a size estimated from its length
// (`estimate`) and no layout data; queries that meet one typeset it for the call
// (Visited::typeset). When a pass replaces estimates above the top of the window by typeset
// sizes, the scroll offset moves by the difference, so what the window shows stays where it was
// (the stack's pass says by how much, `anchor_shift_`). Once every paragraph is typeset, the tree
// is the one the full pass makes.
#include <algorithm>
#include <cmath>

#include "std/utf8.h"
#include "ui/estimate.h"
#include "ui/layout_pass.h"
#include "ui/scroll_position.h"
#include "ui/view_for_layout.h"

namespace penlark::ui::Layout {

Pass::Laid_out Pass::scroll_layout(const Size_constraint &constraint, const Visited_view &v) {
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

std::vector<std::int64_t> Pass::selection_paragraphs(const Text_field_record &field) const {
  std::vector<std::int64_t> ends;
  const std::int64_t positions = Text_field::text_positions(field);
  if (!reuse_on || positions < visible_first_from) return ends;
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
  return ends;
}

bool Pass::estimates_wanted(const View &v, const std::optional<Band> &band) const {
  const Stack_record *s = stack_val(v);
  if (!s || s->children.empty() || !s->children.layout_summary()->estimated) return false;
  return band || !selection_ids_.empty();
}

double Pass::one_line_height(const Size_constraint &constraint) {
  Size maximum = constraint.max;
  if (maximum.width < 0) maximum.width = 0;
  return one_line_height(maximum);
}

double Pass::one_line_height(Size maximum) {
  if (!one_line_height_) one_line_height_ = os::Text::create(style_, maximum, 0, "x").layout_frame().height;
  return *one_line_height_;
}

Visited_view Pass::estimate(const Size_constraint &constraint, const Visited_view &v, std::optional<Point> origin) {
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
  return {made(std::move(out), constraint), v.ctx};
}

std::optional<Pass::Placed> Pass::first_reaching_below(const Children &children, double y) {
  const std::optional<std::size_t> i = children.first_reaching_below(y);
  if (!i) return std::nullopt;
  const Common c = children.common_at(*i);
  return Placed{*i, c.origin.y, c.size.height};
}

// As far above the anchor's top as the window's top was (at `window_top`, the anchor placed at
// `was`), or, when the window's top cut it, at the same share of its height.
double Pass::anchored_top(const Visited_view &stack, const Placed &was, double window_top) {
  const Common now = stack_val_exn(stack.view).children.common_at(was.index);
  const double into = window_top - was.top;
  if (into <= 0 || was.height <= 0) return now.origin.y + into;
  return now.origin.y + into / was.height * now.size.height;
}

}  // namespace penlark::ui::Layout
