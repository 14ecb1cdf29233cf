/*
 * Turns a laid-out view tree, or a list of drawing ops, into one string, so that two trees or two
 * paints can be compared by plain equality. A tree is walked recursively and the root context
 * appended; ops are first cut down to those that reach the window's height. The full paint goes
 * through that same cut, so ops outside the window never count as a difference.
 */
#include "tests/equivalence/describe.h"

#include <sstream>

#include "os/text.h"
#include "ui/paint.h"
#include "ui/view.h"

namespace penlark::editor::testing {

// Every value layout writes or paint reads, of every view, in tree order.
namespace {

void describe(const ui::View &v, std::ostream &out) {
  const ui::Common &c = ui::common(v);
  out << "(" << ui::kind_string(v) << " id " << to_sexp(c.id).to_string() << " size " << c.size.width << "x"
      << c.size.height << " constraint " << c.size_constraint.min.width << "," << c.size_constraint.min.height << ".."
      << c.size_constraint.max.width << "," << c.size_constraint.max.height << " origin " << c.origin.x << ","
      << c.origin.y << " metrics " << ui::to_sexp(ui::metrics(v)).to_string();
  if (const auto *t = ui::text_val(v)) {
    out << " text \"" << t->text << "\"";
    // A text with no layout data prints neither frame nor lines, so it never matches one that has
    // them.
    if (t->layout_data) {
      const Rect f = t->layout_data->layout_frame();
      out << " frame " << f.x << "," << f.y << "," << f.width << "," << f.height << " lines";
      for (const os::Line &line : t->layout_data->lines()) {
        auto [a, b] = line.character_range();
        out << " " << a << "-" << b;
      }
    }
  }
  if (const auto *f = ui::text_field_val(v))
    out << " selections " << ui::to_sexp(f->selections).to_string() << " stale " << f->needs_inset_update;
  if (const auto *s = ui::scroll_val(v)) out << " offset " << s->offset;
  // Children print inside their parent's parentheses, which makes nesting and order part of the
  // comparison.
  for (const ui::View &child : ui::children(v)) describe(child, out);
  out << ")";
}

}  // namespace

std::string describe(const ui::Root &root) {
  std::ostringstream out;
  // Seventeen digits tell any two doubles apart; at the default six, 1234.567 and 1234.568 would
  // both print as 1234.57.
  out.precision(17);
  describe(root.view, out);
  out << ui::to_sexp(root.ctx).to_string();
  return out.str();
}

std::string drawn_in_window(const std::vector<headless::Draw_op> &ops, Size size) {
  std::vector<headless::Draw_op> out;
  // Only the vertical extent counts, edges included: an op 20 high is kept at y -20 and dropped at
  // y -21.
  auto meets = [&](Point o, Size s) { return o.y <= size.height && o.y + s.height >= 0; };
  for (const auto &op : ops) {
    const bool reaches = std::visit(
        [&](const auto &x) {
          using T = std::decay_t<decltype(x)>;
          // A text op's frame is relative to its origin, so the two are added.
          if constexpr (std::is_same_v<T, headless::Text_op>)
            return meets({x.origin.x + x.frame.x, x.origin.y + x.frame.y}, x.frame.size());
          else if constexpr (std::is_same_v<T, headless::Underline_op>)
            return meets(x.origin, {x.width, 0});
          else
            return meets(x.origin, x.size);
        },
        op);
    if (reaches) out.push_back(op);
  }
  return headless::to_sexp(out).to_string();
}

std::string drawn_by_full_paint(const ui::Root &root) {
  headless::Recorder recorder;
  const Rect area{0, 0, root.ctx.size.width, root.ctx.size.height};
  ui::Paint::draw_frame(ui::Visited::of_root(root), area, os::Draw_context(recorder.context()), ui::Reuse::Off);
  return drawn_in_window(recorder.ops(), area.size());
}

}  // namespace penlark::editor::testing
