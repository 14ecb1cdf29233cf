// Zoom: the text's size in steps, from 6 to 72 points around the default 15, for the session
// (no setting is stored). The paddings and the gap between paragraphs keep their size; the line
// spacing grows with the text.
#pragma once

#include <array>
#include <functional>

#include "primitives/primitives.h"
#include "ui/tree.h"

namespace penlark::editor::zoom {

// The text sizes the steps go through, in points.
inline constexpr std::array<double, 21> sizes{6,  7,  8,  9,  10, 11, 12, 13, 15, 17, 19,
                                              21, 24, 28, 32, 36, 42, 48, 56, 64, 72};
// The level of the default size, 15 points.
inline constexpr int default_level = 8;

// The text style of a level (clamped into the table): its size, and lines as much further apart
// as 20 is from 15, to the nearest point (the default style at the default level).
Text_style style(int level);
// The level `steps` steps from `level`, within the table.
int stepped(int level, int steps);

// Lays the document's text out in the style through the update cycle (the change, then
// layout), keeping the main caret's paragraph where it is in the window; when the caret's
// paragraph is not in the window, the paragraph at the window's top keeps its place instead.
using Update = std::function<void(const std::function<ui::Root(ui::Root)> &)>;
void apply(const Update &update, const Text_style &style);
void apply(const ui::Tree &tree, const Text_style &style);

}  // namespace penlark::editor::zoom

namespace penlark::editor {

struct Session;

// The session's text goes to that zoom level.
void zoom_to(Session &session, const ui::Tree &tree, int level);
// The zoom gesture: whole steps of it (accumulated from fractions) change the zoom level.
void zoom_by(Session &session, double steps);

}  // namespace penlark::editor
