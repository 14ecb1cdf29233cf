// The headless shell's drag and drop: the window's own drag takes the pointer's events as the
// platform's drag and drop would, and tests bring drags of other programs.
#include "window/headless/internal.h"

namespace penlark::headless {

namespace {

bool over_content(const pl_window *w, pl_point p) {
  return p.x >= 0 && p.y >= 0 && p.x < w->size.width && p.y < w->size.height;
}

void motion(pl_window *w, pl_point p) {
  const bool over = over_content(w, p);
  if (!over && !w->drop_hovering) return;
  w->drop_hovering = over;
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (over && c.drop_motion) c.drop_motion(c.data, p);
    if (!over && c.drop_leave) c.drop_leave(c.data);
  });
}

// Another program's text (or, with none, the window's own drag) dropped at a point.
void drop(pl_window *w, pl_point p, const std::optional<std::string> &text, bool copy) {
  w->drop_hovering = false;
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.drop) c.drop(c.data, p, text ? text->data() : nullptr, text ? text->size() : 0, copy);
  });
}

}  // namespace

std::optional<std::string> drag_text(pl_window *w) { return w->drag; }

void end_drag(pl_window *w, int outcome) {
  if (!w->drag) return;
  w->drag.reset();
  if (w->drop_hovering) drop_leave(w);
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.drag_end) c.drag_end(c.data, outcome);
  });
}

bool drag_takes(pl_window *w, Mouse kind, pl_point p, std::uint32_t flags) {
  if (!w->drag) return false;
  switch (kind) {
    case Mouse::Down:
      end_drag(w, PL_DRAG_CANCELLED);
      return false;  // the press goes on
    case Mouse::Drag:
      motion(w, p);
      return true;
    case Mouse::Up:
      if (!over_content(w, p)) {
        end_drag(w, PL_DRAG_CANCELLED);
        return true;
      }
      drop(w, p, std::nullopt, (flags & PL_MOD_CONTROL) != 0);
      end_drag(w, PL_DRAG_DROPPED_HERE);
      return true;
  }
  return false;
}

void drop_motion_at(pl_window *w, Point p) { motion(w, {p.x, w->size.height - p.y}); }

void drop_leave(pl_window *w) {
  if (!w->drop_hovering) return;
  w->drop_hovering = false;
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.drop_leave) c.drop_leave(c.data);
  });
}

void drop_text_at(pl_window *w, Point p, std::string_view text) {
  drop(w, {p.x, w->size.height - p.y}, std::string(text), false);
}

}  // namespace penlark::headless

extern "C" double window_drag_threshold(pl_window *) { return penlark::headless::drag_threshold; }

extern "C" bool window_begin_drag(pl_window *window, pl_text_source text) {
  // The text is read at once, as a program taking the drag would read it.
  std::string bytes(text.size, '\0');
  if (text.read && text.size > 0) text.read(text.data, 0, bytes.data(), bytes.size());
  if (text.destroy) text.destroy(text.data);
  window->drag = std::move(bytes);
  return true;
}
