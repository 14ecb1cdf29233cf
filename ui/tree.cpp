#include "ui/tree.h"

#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "std/error.h"
#include "ui/layout.h"
#include "ui/paint.h"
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
};

namespace {

Root with_mouse_action(const Root &root, Mouse_action action) {
  return For_tree::update_root_context(root, [&](Root_context ctx) {
    ctx.mouse_action = std::move(action);
    return ctx;
  });
}

const Mouse_action &mouse_action_of(const Root &root) { return For_tree::get_root_context(root).mouse_action; }

// The button with that id, if it is still a button in the tree.
std::optional<Visited_view> button_in(const Root &root, Id id) {
  auto v = Visited::descendant(Visited::of_root(root), id);
  if (!v || !button_val(v->view)) return std::nullopt;
  return v;
}

std::optional<Visited_view> text_field_in(const Root &root, Id id) {
  auto v = Visited::descendant(Visited::of_root(root), id);
  if (!v || !text_field_val(v->view)) return std::nullopt;
  return v;
}

Root send(const Root &root, const Button_record &button, Button_event event) {
  if (!button.callback) return root;
  return Layout::apply_root((*button.callback)(event, root));
}

// Only this selection, under a new selection id.
std::function<Selection_map(const Selection_map &)> only(const Selection &s) {
  return [s](const Selection_map &) { return Selection_map{{Selection::Id::create(), s}}; };
}

}  // namespace

// ---- Creation and the update cycle -----------------------------------------------------------

Tree Tree::create(os::Window window, const View &template_) {
  auto s = std::make_shared<State>(State{Root{}, std::move(window), os::Layer::create(), {}, std::nullopt, Size{}});
  s->root = Layout::apply_root(For_tree::create_root(template_));
  return Tree(std::move(s));
}

Root Tree::root() const { return s_->root; }

const os::Window &Tree::window() const { return s_->window; }

void Tree::update(const std::function<Root(Root)> &f) const {
  const std::optional<Id> old_focus = For_tree::get_root_context(s_->root).focus;
  Root next = f(s_->root);
  // The stored tree is always laid out at its size, and laying it out again gives the same
  // tree: a change that changed nothing (a read through the text field handler) needs no pass.
  const bool unchanged = next.view == s_->root.view && next.ctx == s_->root.ctx;
  s_->root = unchanged ? std::move(next) : Layout::apply_root(next);
  const std::optional<Id> new_focus = For_tree::get_root_context(s_->root).focus;
  if (old_focus != new_focus) switch_text_input(new_focus);
}

void Tree::switch_text_input(const std::optional<Id> &focus) const {
  std::optional<os::Text_field> handle;
  if (focus && text_field_in(s_->root, *focus)) {
    // The handler reaches the tree without keeping it alive: once the window is gone, its
    // reads find no tree and fail instead of touching a dead one.
    std::weak_ptr<State> weak = s_;
    auto state = Text_field_handler::create(
        [weak](const std::function<Root(Root)> &g) {
          if (auto s = weak.lock()) Tree(s).update(g);
        },
        *focus);
    os::Text_field_handlers<Text_field_handler::State> h;
    h.replace = [](Text_field_handler::State &st, std::string_view text, std::optional<os::Index_range> range) {
      Text_field_handler::replace(st, text, range);
    };
    h.selection = [](Text_field_handler::State &st) { return Text_field_handler::selection(st); };
    h.do_command = [](Text_field_handler::State &st, const Command &c) { Text_field_handler::action(st, c); };
    handle = os::Text_field::create(std::move(h), std::move(state));
  }
  s_->text_input = handle;
  os::Text_field::activate(s_->window, handle);
}

void Tree::resize(Size size) const {
  if (size == For_layout::root_size(s_->root)) return;
  Root sized = For_tree::update_root_context(s_->root, [&](Root_context ctx) {
    ctx.size = size;
    return ctx;
  });
  s_->root = Layout::apply_root(sized);
}

// ---- Window handlers -------------------------------------------------------------------------

void Tree::draw(double) const {
  const Size size = s_->window.content_size();
  resize(size);
  // The layer already holds this very tree at this size: painting it again would draw the same.
  const bool same = Layout::reuse() && s_->painted && s_->painted_size == size && s_->painted->view == s_->root.view &&
                    s_->painted->ctx == s_->root.ctx;
  if (same) return;
  s_->painted = s_->root;
  s_->painted_size = size;
  s_->layer.set_frame(Rect{0, 0, size.width, size.height});
  Paint::apply(os::Handle<pl_layer>::retain(s_->layer.raw()), Visited::of_root(s_->root));
  s_->window.set_layers({s_->layer});
}

os::Key_result Tree::key_down(const std::optional<std::string> &, os::Code, os::Modifiers) const {
  return os::Key_result::Continue_propagation;
}

void Tree::mouse(Point point, os::Mouse_kind kind) const {
  s_->window.set_cursor(os::Cursor::I_beam);
  update([&](Root root) { return handle(root, point, kind); });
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

os::Window_handlers<Tree> Tree::handlers(std::function<void(Tree &)> close) {
  os::Window_handlers<Tree> h;
  h.opened = [](Tree &t) { t.opened(); };
  h.resized = [](Tree &t, Size size) { t.resized(size); };
  h.draw = [](Tree &t, double time) { t.draw(time); };
  h.key_down = [](Tree &t, const std::optional<std::string> &key, os::Code code, os::Modifiers m) {
    return t.key_down(key, code, m);
  };
  h.mouse = [](Tree &t, Point p, os::Mouse_kind k) { t.mouse(p, k); };
  h.scroll = [](Tree &t, Point p, os::Scroll_phase ph, os::Scroll_delta dx, os::Scroll_delta dy) {
    t.scroll(p, ph, dx, dy);
  };
  h.close = std::move(close);
  return h;
}

// ---- Gestures --------------------------------------------------------------------------------

Root Tree::handle(const Root &root_in, Point point, os::Mouse_kind kind) {
  if (kind == os::Mouse_kind::Down) {
    Root root = cancel(root_in);
    const Visited_view top = Visited::of_root(root);
    auto hit = Visited::hit_test(top, point);
    if (!hit) return root;
    const Id hit_id = id(hit->view);
    // The outermost button on the path takes the press; failing that, the nearest text field.
    auto button = Visited::capture(top, hit_id, [](const Visited_view &v) -> std::optional<Visited_view> {
      if (button_val(v.view)) return v;
      return std::nullopt;
    });
    if (button) return pressed(root, button_val_exn(button->view), true);
    auto field = Visited::bubble(top, hit_id, [](const Visited_view &v) -> std::optional<Visited_view> {
      if (text_field_val(v.view)) return v;
      return std::nullopt;
    });
    if (!field) return root;
    const Id field_id = id(field->view);
    auto pos = Visited::position(*field, point - Visited::origin(*field));
    root = update_selections(root, field_id, [](const Selection_map &) { return Selection_map{}; });
    if (pos)
      root =
          with_mouse_action(root, mouse_action::Text_selection{field_id, Selection{*pos, *pos, inset::From_left{0.0}}});
    return root;
  }

  const Mouse_action &ma = mouse_action_of(root_in);
  if (const auto *press = std::get_if<mouse_action::Button_press>(&ma)) {
    return check_button_hovered(root_in, press->button, point,
                                [kind](const Root &root, const Button_record &b, bool hovered) {
                                  if (kind == os::Mouse_kind::Drag) return pressed(root, b, hovered);
                                  return hovered ? click(root, b) : cancel(root);
                                });
  }
  if (const auto *drag = std::get_if<mouse_action::Text_selection>(&ma)) {
    auto field = text_field_in(root_in, drag->text_field);
    if (!field) return cancel(root_in);
    const Point p = point - Visited::origin(*field);
    auto pos = Visited::position(*field, p);
    Selection s{drag->selection.anchor, pos ? *pos : drag->selection.extent, inset::From_left{p.x}};
    if (kind == os::Mouse_kind::Drag)
      return with_mouse_action(root_in, mouse_action::Text_selection{drag->text_field, s});
    Root root = update_selections(root_in, drag->text_field, only(s));
    return with_mouse_action(root, mouse_action::Empty{});
  }
  return root_in;
}

Root Tree::cancel(const Root &root_in) {
  const Mouse_action ma = mouse_action_of(root_in);
  Root root = with_mouse_action(root_in, mouse_action::Empty{});
  if (const auto *drag = std::get_if<mouse_action::Text_selection>(&ma)) {
    // A field that left the tree takes the gesture with it.
    if (!text_field_in(root, drag->text_field)) return root;
    return update_selections(root, drag->text_field, only(drag->selection));
  }
  if (const auto *press = std::get_if<mouse_action::Button_press>(&ma); press && press->hovered) {
    auto button = button_in(root, press->button);
    if (!button) return root;
    return send(root, button_val_exn(button->view), Button_event::Canceled);
  }
  return root;
}

Root Tree::pressed(const Root &root_in, const Button_record &button, bool hovered) {
  const Mouse_action old = mouse_action_of(root_in);
  Root root = with_mouse_action(root_in, mouse_action::Button_press{button.common.id, hovered});
  const auto *was_press = std::get_if<mouse_action::Button_press>(&old);
  const bool was = was_press && was_press->hovered;
  if (was && !hovered) return send(root, button, Button_event::Canceled);
  if (!was && hovered) return send(root, button, Button_event::Pressed);
  return root;
}

Root Tree::click(const Root &root_in, const Button_record &button) {
  Root root = with_mouse_action(root_in, mouse_action::Empty{});
  return send(root, button, Button_event::Clicked);
}

Root Tree::check_button_hovered(const Root &root, Id button_id, Point point,
                                const std::function<Root(const Root &, const Button_record &, bool)> &k) {
  auto button = button_in(root, button_id);
  if (!button) return cancel(root);
  const bool hovered =
      Rect::of_point_and_size(Visited::origin_from_root(*button), Visited::size(*button)).contains(point);
  return k(root, button_val_exn(button->view), hovered);
}

Root Tree::update_selections(const Root &root, Id field_id,
                             const std::function<Selection_map(const Selection_map &)> &g) {
  return apply_root(
      [&](Visited_view v) {
        auto updated = update_descendant(v, field_id, [&](Visited_view field) {
          const auto *record = text_field_val(field.view);
          if (!record) raise_value_exn_none();
          return Text_field::focus(Text_field::update(field, g(record->selections), std::nullopt, nullptr));
        });
        return value_exn(std::move(updated));
      },
      root);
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
