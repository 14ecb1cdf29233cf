// Queries on visited views: sizes and origins, children with the context their parent hands
// them, paths and descendants, hit tests, the text position under a point and back, and what of
// the selections a paragraph shows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/view_kinds.h"

namespace penlark::ui::Visited {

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
// The paragraph's layout data, typesetting it for the call when it holds an estimated size (the
// result is not stored: a paragraph far from the window stays an estimate).
std::optional<os::Text> typeset_layout_data(const Text_record &text);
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

}  // namespace penlark::ui::Visited
