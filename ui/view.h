// Operations on view trees: creating live trees from templates, walking to a node by its
// identifier, and the child visitors of the kinds that hold one or two children. The other
// operations have a header each, included here for the callers that use them together: visiting
// (ui/visit.h), stacks (ui/stack.h), paragraphs (ui/text.h), text fields (ui/text_field.h) and
// queries on visited views (ui/visited.h).
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "ui/stack.h"
#include "ui/text.h"
#include "ui/text_field.h"
#include "ui/visit.h"
#include "ui/visited.h"

namespace penlark::ui {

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

// ---- Child visitors of the kinds with one or two children --------------------------------------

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

}  // namespace penlark::ui
