// Operations on view trees: walking with contexts, creating live trees from templates, finding
// nodes by identifier, ancestry and position, and editing text with the selections following.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/view_kinds.h"

namespace penlark::ui {

// A visit callback: receives a node with its context, returns the (possibly rebuilt) node and
// the context it leaves behind.
using Visit_fn = std::function<Visited_view(Visited_view)>;
// What a stack's run of paragraphs becomes when it is laid out whole, given the index of its
// first paragraph; none: its paragraphs are visited one by one.
using Run_layout_fn = std::function<std::optional<Paragraph_run>(std::size_t, const Paragraph_run &)>;

// ---- Walking -----------------------------------------------------------------------------------

// Visits `child` with the parent's context and the given environment; returns the new child and
// the parent's context updated with what the visit changed (its own env kept).
std::pair<View, Context> apply(const Context &parent, Env child_env, const Visit_fn &f, const View &child);
// Runs f on the top view of a live tree. Raises "splices were not empty" (inflight_splices) when
// a text splice taken out during the walk was not put back.
Root apply_root(const Visit_fn &f, const Root &root);

// ---- Creation ----------------------------------------------------------------------------------

// Instantiates a template under `parent` (none: the new view is a root) with fresh identifiers,
// recording parents before their children. The instance shares the template's texts; a run of
// paragraphs not yet made into nodes stays one, with a block of identifiers.
std::pair<View, Parent_map> instantiate_template(Parent_map m, std::optional<Id> parent, View template_);
// Drops the entries of the view and all its descendants.
Parent_map remove_subtree(Parent_map m, const View &v);
// Replaces a visited view by a fresh instance of the template under the same parent.
Visited_view replace(const Visited_view &v, const View &template_);

// ---- Generic walks -----------------------------------------------------------------------------

// Visits every child with f (Text_field: with the selections exchange; Overlay: main first).
Visited_view map_children(const Visited_view &v, const Visit_fn &f);
// Follows the parent-map path to `target` and applies f there; none when it is not below v.
std::optional<Visited_view> update_descendant(const Visited_view &v, Id target, const Visit_fn &f);
// The target in stored form; none when it is not below v.
std::optional<View> descendant(const Visited_view &v, Id target);
// Raises "parent called but child was not a descendant of parent".
Id parent(const Visited_view &v, Id child);
Id id(const View &v);

// ---- Child visitors, per kind ------------------------------------------------------------------

namespace Text_field {
Visited_view update_child(const Visited_view &field, const Visit_fn &f);
}
namespace Overlay {
Visited_view update_main(const Visited_view &overlay, const Visit_fn &f);
Visited_view update_observer(const Visited_view &overlay, const Visit_fn &f);
[[noreturn]] void set_callback(const Visited_view &overlay, std::shared_ptr<const Overlay_callback> cb);
}  // namespace Overlay
namespace Responsive {
Visited_view update_child(const Visited_view &responsive, const Visit_fn &f);
[[noreturn]] void set_callback(const Visited_view &responsive, std::shared_ptr<const Responsive_callback> cb);
}  // namespace Responsive
namespace Button {
// The child is visited only when f is given; the callback is replaced when given.
Visited_view update(std::optional<std::shared_ptr<const Button_callback>> callback, const Visit_fn *f,
                    const Visited_view &button);
}  // namespace Button
namespace Scroll {
Visited_view update(std::optional<double> offset, const Visit_fn *f, const Visited_view &scroll);
}
namespace Stack {
// g(i, override) gives the callback for child i; children visited in order.
// An empty function from `g` leaves that child as it is, unvisited (as the identity would).
Visited_view mapi(const Visited_view &stack, const std::function<Visit_fn(std::size_t, const Stack_override &)> &g);
// As mapi, g(i, child) seeing the child itself. Groups of children for which `pass_over`
// returns true are left as they are, unvisited, as if g had returned the identity for each.
// With `lay_out_run`, a run of paragraphs not yet made into nodes may be laid out without
// visiting them (Children::map).
Visited_view map_children(const Visited_view &stack, const std::function<Visit_fn(std::size_t, const Stack_child &)> &g,
                          const std::function<bool(const Children::Group &)> &pass_over = {},
                          const Run_layout_fn &lay_out_run = {});
Visited_view map(const Visited_view &stack, const Visit_fn &f);
// Raises "View.Update.stack: index out of bounds" (idx).
Visited_view update_nth(const Visited_view &stack, std::size_t n, const Visit_fn &f);
}  // namespace Stack

// ---- Text in the tree --------------------------------------------------------------------------

// Text taken out of one paragraph, to be put into another within the same apply_root.
struct Text_splice {
  Id id;
  std::string text;
  Id from_view;
  Splice splice;
};

namespace Text {
View create(Shared_text text, std::optional<int> nominal_size = std::nullopt);
Metrics prefix(const Visited_view &text);
// Byte offsets into the paragraph; the nearest text field's selections follow.
Visited_view replace(const Visited_view &text, Index start, Index stop, std::string_view inserted);
std::pair<Visited_view, Text_splice> splice_out(const Visited_view &text, Index start, Index stop, bool track_overlaps);
// Raises "Splice not in flight" (source.id).
Visited_view splice_in(const Visited_view &text, const Text_splice &splice, Index at);
}  // namespace Text

namespace Stack {
struct Create_args {
  std::optional<Orientation> orientation = {};
  std::optional<Stack_length> leading_space = {};
  std::optional<Stack_length> trailing_space = {};
  std::optional<Stack_length> spacing = {};
  std::optional<Stack_length> cross_space_before = {};
  std::optional<Stack_length> cross_space_after = {};
};
View create(std::vector<Stack_child> children, Create_args args = {});
// The same with the children as a sequence already made.
View of_children(Children children, Create_args args = {});
// Replaces children [start, stop) by fresh instances of the given templates.
Visited_view replace(const Visited_view &stack, std::size_t start, std::size_t stop,
                     std::vector<Stack_child> new_children);
// Replaces children [start, stop) by a text view of the default record for each paragraph of
// the table, in runs of paragraphs not yet made into nodes as a stored document's are: their
// identifiers are one new block and the parent map takes one entry for them.
Visited_view replace_with_paragraphs(const Visited_view &stack, std::size_t start, std::size_t stop,
                                     const std::shared_ptr<const Paragraph_bytes> &paragraphs);
}  // namespace Stack

namespace Text_field {
// Each given selection gets a fresh Selection::Id, in list order.
View create(const std::vector<Selection> &selections, std::shared_ptr<const Edit_handler> edit_handler,
            const View &child);
// Visits the child with f when given; then replaces the selections / edit handler when given.
Visited_view update(const Visited_view &field, std::optional<Selection_map> selections,
                    std::optional<std::shared_ptr<const Edit_handler>> edit_handler, const Visit_fn *f);
const Selection_map &selections(const Text_field_record &field);
// The same field with the root context's focus set to it.
Visited_view focus(const Visited_view &field);
std::int64_t text_positions(const Text_field_record &field);
std::int64_t softwrap_lines(const Text_field_record &field);
// Raise "got to text but metric was outside the bounds of the text" or "attempted lookup but
// failed to find target".
Id lookup_by_text_position(const Text_field_record &field, Index index);
Id lookup_by_softwrap_line(const Text_field_record &field, std::int64_t line);
// The paragraphs holding these text positions (each within the field's text), each once, in
// text order: lookup_by_text_position of every position, with one descent per paragraph (a
// million carets in fifty thousand paragraphs cost fifty thousand).
std::vector<Id> lookup_all_by_text_position(const Text_field_record &field, std::vector<Index> positions);
}  // namespace Text_field

// ---- Queries on visited views ------------------------------------------------------------------

namespace Visited {
Visited_view of_root(const Root &root);
Size size(const Visited_view &v);
Point origin(const Visited_view &v);
Point origin_from_root(const Visited_view &v);
std::vector<Visited_view> children(const Visited_view &v);
std::vector<Visited_view> stack_children(const Visited_view &stack);
Visited_view overlay_main(const Visited_view &overlay);
Visited_view overlay_observer(const Visited_view &overlay);
Visited_view text_field_child(const Visited_view &field);
Visited_view responsive_child(const Visited_view &responsive);
Visited_view scroll_child(const Visited_view &scroll);
// Raises "expected child but couldn't find it this is a bug" when the parent map and the tree
// disagree.
std::optional<Visited_view> descendant(const Visited_view &v, Id target);
// The paragraph's layout data; one holding an estimated size is typeset for the call.
std::optional<os::Text> layout_data(const Text_record &text);
Metrics prefix(const Visited_view &v);

// The visited views from v down to target, both included; none when target is not below v.
std::optional<std::vector<Visited_view>> path_views(const Visited_view &v, Id target);
// First present g(node) from v down to target.
template <class G>
auto capture(const Visited_view &v, Id target, G g) -> decltype(g(v)) {
  auto path = path_views(v, target);
  if (!path) return {};
  for (const auto &node : *path)
    if (auto r = g(node)) return r;
  return {};
}
// First present g(node) from target up to v.
template <class G>
auto bubble(const Visited_view &v, Id target, G g) -> decltype(g(v)) {
  auto path = path_views(v, target);
  if (!path) return {};
  for (auto it = path->rbegin(); it != path->rend(); ++it)
    if (auto r = g(*it)) return r;
  return {};
}

// The first-listed deepest view containing the point (root coordinates).
std::optional<Visited_view> hit_test(const Visited_view &v, Point point);

// The text position under a point, for a visited text field.
std::optional<Position> position(const Visited_view &field, Point point);
// From_left x: distance from the field's left edge to the caret at that position.
Inset inset(const Visited_view &field, const Position &p);
// The same, or inset::unknown() when the position's paragraph holds an estimate (it is not typeset
// for the question: a vertical move works the place out when it needs it).
Inset inset_if_typeset(const Visited_view &field, const Position &p);
// The visual line of a visited paragraph that holds the position. Raises "get_line_index called
// with invalid position" (index, affinity, lines).
std::int64_t text_line_index(const Visited_view &text, const Position &p);
// The parts of the selections (the dragged one first) inside a visited paragraph, in its own
// indices.
std::vector<Intersection> selection_intersections(const Visited_view &text);
// Where a drag of text over the paragraph's field would drop it, when that lies in this
// paragraph: a caret.
std::optional<Intersection> drop_intersection(const Visited_view &text);
}  // namespace Visited

}  // namespace penlark::ui
