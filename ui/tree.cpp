#include "ui/tree.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "std/error.h"
#include "ui/accessible_text.h"
#include "ui/caret_blink.h"
#include "ui/follow_caret.h"
#include "ui/gesture.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/scroll_position.h"
#include "ui/surrounding.h"
#include "ui/text_field_handler.h"
#include "ui/view_for_layout.h"
#include "ui/view_for_tree.h"

namespace penlark::ui {

struct Tree::State {
  Root root;
  os::Window window;
  os::Layer layer;
  // The text input connection of the focused text field, if any.
  std::optional<os::Text_field> text_input;
  // What the layer's draw callback paints (the tree and the size it was given), so that a frame
  // in which neither changed draws nothing new.
  std::optional<Root> painted;
  Size painted_size;
  Reuse reuse;
  Paint::Look painted_look = {};
  // The main caret's rectangle and the text around it as last reported for input methods.
  std::optional<Rect> reported_caret = std::nullopt;
  std::optional<Surrounding> reported_surrounding = std::nullopt;
  // The window of text around the main caret as last reported for screen readers.
  std::optional<Accessible_window> reported_accessible = std::nullopt;
  std::function<void()> event_end = nullptr;
  bool active = true;
  // The caret's blinking: the window's settings and when it last started, read and set by the
  // first frame after a restart.
  bool blink_restart = true;
  os::Caret_blink blink = {};
  double blink_since = 0;
  std::shared_ptr<const Paint::Match_spans> matches = nullptr;
  // The scroll view's position as last reported to the scrollbar.
  std::optional<Scroll_position> reported_scroll = std::nullopt;
  Color_scheme scheme = Color_scheme::Light;
  std::shared_ptr<const Paint::Match_spans> misspelt = nullptr;
  bool typing = false;
  std::function<bool(Index, Index)> drag_start = nullptr;
  // The pointer of a drag while one lasts (a selection being made, or with `pointer_drop` a drag
  // of text over the window), and the time of the frame that last scrolled for it.
  std::optional<Point> pointer = std::nullopt;
  bool pointer_drop = false;
  std::optional<double> autoscrolled = std::nullopt;
};

// ---- Creation and the update cycle -----------------------------------------------------------

Tree Tree::create(os::Window window, View template_, Reuse reuse) {
  auto s =
      std::make_shared<State>(State{Root{}, std::move(window), os::Layer::create(), {}, std::nullopt, Size{}, reuse});
  // Laid out at the window's size from the start: a first pass at another size would typeset
  // every paragraph once more for nothing.
  const Size size = s->window.content_size();
  // The template is used up: held by nothing else, its paragraphs become the tree's, and none of
  // it stays alive while layout makes the tree's next generation of nodes.
  const Root instance =
      For_tree::update_root_context(For_tree::create_root(std::move(template_)), [&](Root_context ctx) {
        ctx.size = size;
        return ctx;
      });
  s->root = Layout::apply_root(instance, reuse);
  return Tree(std::move(s));
}

Root Tree::root() const { return s_->root; }

void Tree::set_event_end(std::function<void()> f) const { s_->event_end = std::move(f); }

void Tree::end_event() const {
  if (s_->event_end) s_->event_end();
}

const os::Window &Tree::window() const { return s_->window; }

void Tree::update(const std::function<Root(Root)> &f) const {
  const std::optional<Id> old_focus = For_tree::get_root_context(s_->root).focus;
  Root next = f(s_->root);
  // The stored tree is always laid out at its size, and laying it out again gives the same
  // tree: a change that changed nothing (a read through the text field handler) needs no pass.
  const bool unchanged = next.view == s_->root.view && next.ctx == s_->root.ctx;
  s_->root = unchanged ? std::move(next) : Layout::apply_root(next, s_->reuse);
  const std::optional<Id> new_focus = For_tree::get_root_context(s_->root).focus;
  if (old_focus != new_focus) switch_text_input(new_focus);
  // A read through the text field handler changes nothing and moves no caret.
  if (!unchanged || old_focus != new_focus) report_caret();
}

void Tree::report_caret() const {
  if (!s_->text_input) return;
  const std::optional<Id> focus = For_tree::get_root_context(s_->root).focus;
  if (!focus) return;
  const std::optional<Rect> caret = main_caret_rect(s_->root, *focus);
  if (caret && caret != s_->reported_caret) {
    s_->reported_caret = caret;
    os::Text_field::set_caret_rect(s_->window, *caret);
  }
  std::optional<Surrounding> around = surrounding(s_->root, *focus, PL_SURROUNDING_MAX);
  if (around && around != s_->reported_surrounding) {
    // The text at the caret or the caret itself changed: typing, a move, an edit.
    restart_blink();
    os::Text_field::set_surrounding(s_->window, around->text, around->cursor, around->anchor, around->start);
    s_->reported_surrounding = std::move(around);
  }
  report_accessible_text(*focus);
}

void Tree::report_accessible_text(Id focus) const {
  const Accessible_window *before = s_->reported_accessible ? &*s_->reported_accessible : nullptr;
  std::optional<Accessible_window> window = accessible_window(s_->root, focus, before);
  if (!window || window == s_->reported_accessible) return;
  const std::vector<Accessible_splice> splices = accessible_splices(before, *window);
  std::vector<os::Text_field::Splice> raw;
  raw.reserve(splices.size());
  for (const Accessible_splice &s : splices) raw.push_back({s.at, s.removed, s.inserted});
  os::Text_field::set_accessible_text(s_->window, window->text(), window->caret, window->anchor, window->start, raw);
  s_->reported_accessible = std::move(window);
}

void Tree::report_scroll() const {
  const std::optional<Scroll_position> now = main_scroll(s_->root);
  if (!now || now == s_->reported_scroll) return;
  s_->reported_scroll = now;
  // What a top inset lets the view scroll above its content counts as content to the scrollbar.
  s_->window.set_vertical_scroll(now->offset + now->inset, now->page, now->extent + now->inset);
}

void Tree::switch_text_input(const std::optional<Id> &focus) const {
  std::optional<os::Text_field> handle;
  const auto focused = focus ? Visited::descendant(Visited::of_root(s_->root), *focus) : std::nullopt;
  if (focused && text_field_val(focused->view)) {
    // The handler reaches the tree without keeping it alive: once the window is gone, its
    // reads find no tree and fail instead of touching a dead one.
    std::weak_ptr<State> weak = s_;
    auto state = Text_field_handler::create(
        [weak](const std::function<Root(Root)> &g) {
          if (auto s = weak.lock()) Tree(s).update(g);
        },
        *focus);
    os::Text_field_handlers<Text_field_handler::State> h;
    auto end = [weak] {
      if (auto s = weak.lock()) Tree(s).end_event();
    };
    h.replace = [end](Text_field_handler::State &st, std::string_view text, std::optional<os::Index_range> range) {
      Text_field_handler::replace(st, text, range);
      end();
    };
    h.selection = [](Text_field_handler::State &st) { return Text_field_handler::selection(st); };
    h.do_command = [end](Text_field_handler::State &st, const Command &c) {
      Text_field_handler::action(st, c);
      end();
    };
    handle = os::Text_field::create(std::move(h), std::move(state));
  }
  s_->text_input = handle;
  // The new input target has not been told yet.
  s_->reported_caret.reset();
  s_->reported_surrounding.reset();
  s_->reported_accessible.reset();
  os::Text_field::activate(s_->window, handle);
}

void Tree::resize(Size size) const {
  if (size == For_layout::root_size(s_->root)) return;
  Root sized = For_tree::update_root_context(s_->root, [&](Root_context ctx) {
    ctx.size = size;
    return ctx;
  });
  s_->root = Layout::apply_root(sized, s_->reuse);
  report_caret();
}

void Tree::set_match_spans(std::shared_ptr<const Paint::Match_spans> matches) const {
  s_->matches = std::move(matches);
}

void Tree::set_misspelt_spans(std::shared_ptr<const Paint::Match_spans> misspelt, bool typing) const {
  s_->misspelt = std::move(misspelt);
  s_->typing = typing;
}

// ---- Window handlers -------------------------------------------------------------------------

void Tree::draw(double time) const {
  const Size size = s_->window.content_size();
  resize(size);
  autoscroll(time);
  if (s_->blink_restart) {
    s_->blink_restart = false;
    s_->blink = s_->window.caret_blink();
    s_->blink_since = time;
  }
  const Caret_phase caret = caret_phase(s_->blink, s_->blink_since, time);
  const Paint::Look look{s_->active, s_->active && caret.shown, s_->matches, s_->misspelt, s_->typing, s_->scheme};
  if (s_->active && caret.next_change) s_->window.request_frame_at(*caret.next_change);
  report_scroll();
  // The layer already holds this very tree at this size and look: painting it again would draw
  // the same.
  const bool same = s_->reuse == Reuse::On && s_->painted && s_->painted_size == size && s_->painted_look == look &&
                    s_->painted->view == s_->root.view && s_->painted->ctx == s_->root.ctx;
  if (same) return;
  s_->painted = s_->root;
  s_->painted_size = size;
  s_->painted_look = look;
  s_->layer.set_frame(Rect{0, 0, size.width, size.height});
  Paint::apply(s_->layer, Visited::of_root(s_->root), s_->reuse, look);
  s_->window.set_layers({s_->layer});
}

void Tree::restart_blink() const { s_->blink_restart = true; }

void Tree::set_active(bool active) const {
  if (active && !s_->active) restart_blink();
  s_->active = active;
}

os::Key_result Tree::key_down(const std::optional<std::string> &, os::Code, os::Modifiers) const {
  restart_blink();
  return os::Key_result::Continue_propagation;
}

void Tree::mouse(Point point, os::Mouse_kind kind, os::Click click) const {
  s_->window.set_cursor(os::Cursor::I_beam);
  if (kind != os::Mouse_kind::Up) restart_blink();
  using mouse_action::Unit;
  const Unit unit = click.count >= 3 ? Unit::Paragraph : click.count == 2 ? Unit::Word : Unit::Character;
  update([&](Root root) {
    return Gesture::handle(root, point, kind, unit, click.modifiers.shift, click.modifiers.control);
  });
  const Mouse_action &now = For_tree::get_root_context(s_->root).mouse_action;
  // A press inside a selection that moves past the threshold becomes a drag of its text.
  if (const auto *press = std::get_if<mouse_action::Text_drag>(&now);
      press && !press->started && kind == os::Mouse_kind::Drag) {
    const double t = s_->window.drag_threshold();
    const bool moved = std::abs(point.x - press->press_point.x) > t || std::abs(point.y - press->press_point.y) > t;
    if (moved && s_->drag_start && s_->drag_start(press->lo, press->hi)) update(Gesture::start_drag);
  }
  // A selection being made follows the pointer past the window's edges.
  if (std::holds_alternative<mouse_action::Text_selection>(now)) {
    s_->pointer = point;
    s_->pointer_drop = false;
    s_->window.request_frame();
  } else if (!s_->pointer_drop) {
    s_->pointer.reset();
  }
  end_event();
}

void Tree::secondary_press(Point point) const {
  restart_blink();
  update([&](Root root) { return Gesture::secondary_press(root, point); });
  end_event();
}

void Tree::drop_motion(Point point) const {
  update([&](Root root) { return Gesture::hover(root, point); });
  s_->pointer = point;
  s_->pointer_drop = true;
  s_->window.request_frame();
}

void Tree::drop_leave() const {
  update(Gesture::leave);
  if (s_->pointer_drop) s_->pointer.reset();
}

void Tree::drag_ended() const {
  update(Gesture::end_drag);
  if (s_->pointer_drop) s_->pointer.reset();
}

void Tree::set_drag_start(std::function<bool(Index, Index)> f) const { s_->drag_start = std::move(f); }

double Tree::autoscroll_speed(double distance) { return std::min(5000.0, 400.0 + 20.0 * distance); }

void Tree::autoscroll(double time) const {
  const Size size = s_->window.content_size();
  const double height = size.height;
  double beyond = 0;  // how far past the edge (or into the band) the pointer is; up is negative
  if (s_->pointer) {
    const Point p = *s_->pointer;
    const double band = s_->pointer_drop ? std::min(autoscroll_band, height / 4) : 0.0;
    if (p.y < band) beyond = p.y - band;
    if (p.y > height - band) beyond = p.y - (height - band);
  }
  if (beyond == 0) {
    s_->autoscrolled.reset();
    return;
  }
  // The first frame past the edge starts the clock; each later one scrolls by the time since.
  s_->window.request_frame();
  const std::optional<double> last = std::exchange(s_->autoscrolled, time);
  if (!last) return;
  const double delta = std::copysign(autoscroll_speed(std::abs(beyond)) * std::clamp(time - *last, 0.0, 0.1), beyond);
  if (delta == 0) return;
  const Point p = *s_->pointer;
  // The scroll view under the pointer's place brought into the window (it may be past a corner).
  scroll_by({std::clamp(p.x, 0.0, std::max(0.0, size.width - 1)), std::clamp(p.y, 0.0, std::max(0.0, height - 1))},
            delta);
  update([&](Root root) {
    return s_->pointer_drop ? Gesture::hover(root, p) : Gesture::handle(root, p, os::Mouse_kind::Drag);
  });
}

void Tree::scroll(Point point, os::Scroll_phase, os::Scroll_delta, os::Scroll_delta dy) const {
  const double delta = std::visit(
      [](const auto &d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, os::scroll_delta::Lines>)
          return line_height * d.value;
        else
          return d.value;
      },
      dy);
  // A delta that is not a number would make the offset meaningless for good.
  if (!std::isfinite(delta)) return;
  scroll_by(point, delta);
  end_event();
}

void Tree::scroll_by(Point point, double delta) const {
  const Visited_view top = Visited::of_root(s_->root);
  auto hit = Visited::hit_test(top, point);
  if (!hit) return;
  auto target = Visited::bubble(top, id(hit->view), [](const Visited_view &v) -> std::optional<Id> {
    if (scroll_val(v.view)) return id(v.view);
    return std::nullopt;
  });
  if (!target) return;
  update([&](Root root) {
    return apply_root(
        [&](Visited_view v) {
          auto moved = update_descendant(v, *target, [&](Visited_view s) {
            return Scroll::update(scroll_val_exn(s.view).offset + delta, nullptr, s);
          });
          return moved ? std::move(*moved) : v;
        },
        root);
  });
}

void Tree::scroll_to(double offset) const {
  if (!std::isfinite(offset)) return;
  update([&](const Root &root) {
    const std::optional<Scroll_position> at = main_scroll(root);
    return scrolled_to(root, offset - (at ? at->inset : 0.0));
  });
  end_event();
}

void Tree::set_color_scheme(Color_scheme scheme) const { s_->scheme = scheme; }

os::Window_handlers<Tree> Tree::handlers(std::function<void(Tree &)> close) {
  os::Window_handlers<Tree> h;
  h.opened = [](Tree &t) { t.opened(); };
  h.resized = [](Tree &t, Size size) { t.resized(size); };
  h.draw = [](Tree &t, double time) { t.draw(time); };
  h.key_down = [](Tree &t, const std::optional<std::string> &key, os::Code code, os::Modifiers m) {
    return t.key_down(key, code, m);
  };
  h.mouse = [](Tree &t, Point p, os::Mouse_kind k, os::Click c) { t.mouse(p, k, c); };
  h.scroll = [](Tree &t, Point p, os::Scroll_phase ph, os::Scroll_delta dx, os::Scroll_delta dy) {
    t.scroll(p, ph, dx, dy);
  };
  h.scroll_to = [](Tree &t, double offset) { t.scroll_to(offset); };
  h.color_scheme = [](Tree &t, Color_scheme scheme) { t.set_color_scheme(scheme); };
  h.close = std::move(close);
  h.active_changed = [](Tree &t, bool active) { t.set_active(active); };
  h.secondary_press = [](Tree &t, Point p) { t.secondary_press(p); };
  h.drop_motion = [](Tree &t, Point p) { t.drop_motion(p); };
  h.drop_leave = [](Tree &t) { t.drop_leave(); };
  h.drag_end = [](Tree &t, os::Drag_outcome) { t.drag_ended(); };
  return h;
}

// ---- References ------------------------------------------------------------------------------

Tree::Weak Tree::weak() const {
  Weak w;
  w.w_ = s_;
  return w;
}

std::optional<Tree> Tree::Weak::lock() const {
  if (auto s = w_.lock()) return Tree(std::move(s));
  return std::nullopt;
}

}  // namespace penlark::ui
