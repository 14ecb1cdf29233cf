// The narrow view interface the layout pass uses.
#pragma once

#include <optional>

#include "ui/view.h"

namespace penlark::ui::For_layout {

Size root_size(const Root &root);
Size size(const View &v);
Size_constraint size_constraint(const View &v);
Point origin(const View &v);
const std::optional<os::Text> &layout_data(const Text_record &text);
Text_record set_layout_data(const Text_record &text, os::Text layout);
// The paragraph with no layout data and what its estimate was made from.
Text_record set_estimate(const Text_record &text, std::shared_ptr<const Typeset_source> source);
// Replaces the given common fields; keeps the id.
View update_layout(std::optional<Size> size, std::optional<Size_constraint> constraint, std::optional<Point> origin,
                   const View &v);
Visited_view responsive_apply_callback(const Visited_view &responsive);
Visited_view overlay_apply_callback(const Visited_view &overlay);
// Recomputes every selection's inset from its extent when the field's flag is set, and clears it.
Visited_view update_inset_if_needed(const Visited_view &field);

}  // namespace penlark::ui::For_layout
