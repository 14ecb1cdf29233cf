/*
 * Carries window and layer calls from the core to the shell, and window events back. Window::open
 * hands the shell a setup closure; when that runs, it asks the caller for the Window_events and
 * returns a C callback record around a Bound. From then on each C callback finds the Bound through
 * its data pointer, converts codes, flags and points to the core's types, and calls the matching
 * event if one is set, inside the exception guard. Points arrive measured from the bottom and are
 * flipped against the current content height.
 */
#include "os/window.h"

#include "os/closure.h"
#include "os/exceptions.h"

namespace penlark::os {

Modifiers Modifiers::of_flags(std::uint32_t f) {
  // The fields are filled by position, so this order must match the declaration of Modifiers;
  // to_sexp below reads them by name.
  return Modifiers{(f & PL_MOD_CAPS_LOCK) != 0, (f & PL_MOD_SHIFT) != 0,   (f & PL_MOD_CONTROL) != 0,
                   (f & PL_MOD_OPTION) != 0,    (f & PL_MOD_COMMAND) != 0, (f & PL_MOD_NUMERIC_PAD) != 0,
                   (f & PL_MOD_FUNCTION) != 0};
}

Sexp to_sexp(const Modifiers &m) {
  using sexp::of_bool;
  return sexp::record({{"caps_lock", of_bool(m.caps_lock)},
                       {"shift", of_bool(m.shift)},
                       {"control", of_bool(m.control)},
                       {"option", of_bool(m.option)},
                       {"command", of_bool(m.command)},
                       {"numeric_pad", of_bool(m.numeric_pad)},
                       {"function", of_bool(m.function)}});
}

Sexp to_sexp(Mouse_kind k) {
  static const char *const names[] = {"Down", "Up", "Drag"};
  // The enum's value is the index, so the names must stand in the order of Mouse_kind's values.
  return Sexp::atom(names[static_cast<int>(k)]);
}

Sexp to_sexp(const Scroll_delta &d) {
  if (const auto *p = std::get_if<scroll_delta::Pixels>(&d))
    return sexp::list({Sexp::atom("Pixels"), sexp::of_double(p->value)});
  return sexp::list({Sexp::atom("Lines"), sexp::of_double(std::get<scroll_delta::Lines>(d).value)});
}

Scroll_phase scroll_phase_of_code(int code) {
  switch (code) {
    case 1:
      return Scroll_phase::Begin;
    case 2:
      return Scroll_phase::Change;
    case 3:
      return Scroll_phase::End;
    default:
      // Codes other than 1, 2 and 3 count as plain scrolling without phases, so 0 gives Scroll.
      return Scroll_phase::Scroll;
  }
}

Sexp to_sexp(Scroll_phase p) {
  static const char *const names[] = {"Begin", "Change", "End", "Scroll"};
  return Sexp::atom(names[static_cast<int>(p)]);
}

// True means the key goes on to be handled elsewhere; a result other than Continue_propagation
// gives false.
bool to_bool(Key_result r) { return r == Key_result::Continue_propagation; }

Color_scheme scheme_of_code(int code) { return code == PL_SCHEME_DARK ? Color_scheme::Dark : Color_scheme::Light; }

std::optional<std::string> key_description(Code code, std::string_view characters) {
  // The key code decides first; the typed characters are used only when the code has no name, and
  // only if is_valid_key accepts them. Otherwise there is no description.
  if (auto k = key_of_code(code)) return k;
  if (is_valid_key(characters)) return std::string(characters);
  return std::nullopt;
}

// Turns a distance from the bottom into one from the top: in content 600 high, y = 20 becomes 580.
// The same sum turns it back.
Point flip_point(pl_point p, Size content) { return {p.x, content.height - p.y}; }

Drag_outcome drag_outcome_of_code(int code) {
  switch (code) {
    case PL_DRAG_COPIED:
      return Drag_outcome::Copied;
    case PL_DRAG_MOVED:
      return Drag_outcome::Moved;
    case PL_DRAG_DROPPED_HERE:
      return Drag_outcome::Dropped_here;
    default:
      // An unknown code counts as cancelled, so that a drag source does not take it for a finished
      // move.
      return Drag_outcome::Cancelled;
  }
}

// ---- Layers ------------------------------------------------------------------------------

Layer Layer::create() { return Layer(Handle<pl_layer>::adopt(layer_create())); }

void Layer::update(std::function<void(const Draw_context &)> draw) const {
  update([draw = std::move(draw)](const Draw_context &context, const Rect &) { draw(context); });
}

void Layer::update(std::function<void(const Draw_context &, const Rect &)> draw) const {
  // The layer owns the callback, so the callback refers to the layer without retaining it.
  struct Box {
    pl_layer *layer;
    std::function<void(const Draw_context &, const Rect &)> draw;
  };
  layer_update(raw(), pl_draw_closure{[](void *data, pl_draw_context *context) {
                                        const auto *box = static_cast<const Box *>(data);
                                        // The frame is read at each draw, not when update is
                                        // called, so a later set_frame shows up in the next draw.
                                        box->draw(Draw_context(context), of_pl(layer_frame(box->layer)));
                                      },
                                      new Box{raw(), std::move(draw)}, &destroy_boxed<Box>});
}

Rect Layer::frame() const { return of_pl(layer_frame(raw())); }
void Layer::set_frame(const Rect &frame) const { layer_set_frame(raw(), to_pl(frame)); }

// ---- Windows -----------------------------------------------------------------------------

namespace {

// What the window's callback record carries: the bound events and the window itself (for
// its content size when flipping points). The window is held without a reference: the record
// lives inside the window.
struct Bound {
  Window_events events;
  pl_window *window;
};

Bound &bound(void *data) { return *static_cast<Bound *>(data); }

void mouse_event(void *data, pl_point location, Mouse_kind kind, Click click, const char *name) {
  Exceptions::catch_(name, [&] {
    Bound &b = bound(data);
    // The content size is asked for at each event, because a resize changes the height that the
    // flip subtracts from.
    Point p = flip_point(location, of_pl(window_content_size(b.window)));
    if (b.events.mouse) b.events.mouse(p, kind, click);
  });
}

// A point event other than the primary button's, with the point in the core's coordinates.
void point_event(void *data, pl_point location, const char *name, std::function<void(Point)> Window_events::*which) {
  Exceptions::catch_(name, [&] {
    Bound &state = bound(data);
    // The parameter which is a pointer to a member of Window_events, so the same body serves
    // middle_click, secondary_press and drop_motion.
    if (state.events.*which) (state.events.*which)(flip_point(location, of_pl(window_content_size(state.window))));
  });
}

// b must come from new, because the record's destroy takes it over. The record starts zeroed, so
// callbacks not set here stay null.
pl_window_callbacks callbacks_of(Bound *b) {
  pl_window_callbacks c{};
  c.data = b;
  c.destroy = &destroy_boxed<Bound>;
  c.opened = [](void *data) {
    Exceptions::catch_("window open handler", [&] {
      if (bound(data).events.opened) bound(data).events.opened();
    });
  };
  c.resized = [](void *data, pl_size size) {
    Exceptions::catch_("window resized handler", [&] {
      if (bound(data).events.resized) bound(data).events.resized(of_pl(size));
    });
  };
  c.update = [](void *data, double time) {
    Exceptions::catch_("window draw handler", [&] {
      if (bound(data).events.draw) bound(data).events.draw(time);
    });
  };
  c.close = [](void *data) {
    Exceptions::catch_("window close handler", [&] {
      if (bound(data).events.close) bound(data).events.close();
    });
  };
  c.key_down = [](void *data, uint16_t key_code, const char *chars, size_t chars_len, uint32_t flags) {
    return Exceptions::catch_("window key_down handler", [&] {
      Bound &state = bound(data);
      std::string_view characters(chars == nullptr ? "" : chars, chars == nullptr ? 0 : chars_len);
      Code code = parse_linux_key_code(key_code);
      // This stands when no key_down event is bound, so the key is passed on rather than
      // swallowed.
      Key_result r = Key_result::Continue_propagation;
      if (state.events.key_down)
        r = state.events.key_down(key_description(code, characters), code, Modifiers::of_flags(flags));
      return to_bool(r);
    });
  };
  c.mouse_down = [](void *data, pl_point p, int count, uint32_t flags) {
    // Only Mouse_kind::Down carries the click count and modifiers; mouse_up and mouse_drag pass a
    // default Click.
    mouse_event(data, p, Mouse_kind::Down, Click{count, Modifiers::of_flags(flags)}, "window mouse_down handler");
  };
  c.mouse_up = [](void *data, pl_point p) { mouse_event(data, p, Mouse_kind::Up, Click{}, "window mouse_up handler"); };
  c.mouse_drag = [](void *data, pl_point p) {
    mouse_event(data, p, Mouse_kind::Drag, Click{}, "window mouse_drag handler");
  };
  c.middle_click = [](void *data, pl_point location) {
    point_event(data, location, "window middle_click handler", &Window_events::middle_click);
  };
  c.active_changed = [](void *data, bool active) {
    Exceptions::catch_("window active handler", [&] {
      if (bound(data).events.active_changed) bound(data).events.active_changed(active);
    });
  };
  c.secondary_press = [](void *data, pl_point location) {
    point_event(data, location, "window secondary_press handler", &Window_events::secondary_press);
  };
  // Whether the window accepts drops is settled here, once: without a drop event the three drop
  // pointers stay null. That is also why the drop callback calls events.drop without testing it,
  // and why drop_motion or drop_leave alone has no effect.
  if (b->events.drop) {
    c.drop_motion = [](void *data, pl_point location) {
      point_event(data, location, "window drop_motion handler", &Window_events::drop_motion);
    };
    c.drop_leave = [](void *data) {
      Exceptions::catch_("window drop_leave handler", [&] {
        if (bound(data).events.drop_leave) bound(data).events.drop_leave();
      });
    };
    c.drop = [](void *data, pl_point location, const char *text, size_t len, bool copy) {
      Exceptions::catch_("window drop handler", [&] {
        Bound &state = bound(data);
        Drop d{flip_point(location, of_pl(window_content_size(state.window))), std::nullopt, copy};
        // A null text leaves d.text without a value, which differs from a drop of zero bytes. The
        // bytes are copied, so the handler may keep them after the shell's buffer is gone.
        if (text != nullptr) d.text = std::string(text, len);
        state.events.drop(d);
      });
    };
  }
  c.drag_end = [](void *data, int outcome) {
    Exceptions::catch_("window drag_end handler", [&] {
      if (bound(data).events.drag_end) bound(data).events.drag_end(drag_outcome_of_code(outcome));
    });
  };
  c.scroll = [](void *data, pl_scroll_event e) {
    Exceptions::catch_("window scroll handler", [&] {
      Bound &state = bound(data);
      Point p = flip_point(e.location, of_pl(window_content_size(state.window)));
      auto wrap = [&](double v) -> Scroll_delta {
        if (e.precise) return scroll_delta::Pixels{v};
        return scroll_delta::Lines{v};
      };
      if (state.events.scroll) state.events.scroll(p, scroll_phase_of_code(e.phase), wrap(e.delta_x), wrap(-e.delta_y));
    });
  };
  c.scroll_to = [](void *data, double offset) {
    Exceptions::catch_("window scroll_to handler", [&] {
      if (bound(data).events.scroll_to) bound(data).events.scroll_to(offset);
    });
  };
  c.zoom = [](void *data, double steps) {
    Exceptions::catch_("window zoom handler", [&] {
      if (bound(data).events.zoom) bound(data).events.zoom(steps);
    });
  };
  c.color_scheme = [](void *data, int scheme) {
    Exceptions::catch_("window color_scheme handler", [&] {
      if (bound(data).events.color_scheme) bound(data).events.color_scheme(scheme_of_code(scheme));
    });
  };
  return c;
}

}  // namespace

Window Window::open(const App &app, std::function<Window_events(Window)> setup) {
  using Setup = std::function<Window_events(Window)>;
  pl_window_setup s{[](void *data, pl_window *window) {
                      // The setup runs inside the shell before any event; an error in make
                      // state is reported like one in the opened handler.
                      return Exceptions::catch_("window open handler", [&] {
                        // The caller's Window retains the pointer, so it owns a reference of its
                        // own, unlike the bare pointer put in Bound. The setup must return its
                        // events before the record can be built, since callbacks_of looks at
                        // events.drop.
                        Window_events e = (*static_cast<Setup *>(data))(Window(Handle<pl_window>::retain(window)));
                        return callbacks_of(new Bound{std::move(e), window});
                      });
                    },
                    new Setup(std::move(setup)), &destroy_boxed<Setup>};
  return Window(Handle<pl_window>::adopt(app_open_window(app.raw(), s)));
}

Size Window::content_size() const { return of_pl(window_content_size(raw())); }
void Window::set_cursor(int code) const { window_set_cursor(raw(), code); }
void Window::request_frame() const { window_request_frame(raw()); }
void Window::request_frame_at(double time) const { window_request_frame_at(raw(), time); }

Caret_blink Window::caret_blink() const {
  const pl_caret_blink b = window_caret_blink(raw());
  return {b.blinks, b.cycle, b.timeout};
}

void Window::show_context_menu(const Menu &menu, const Rect &at) const {
  window_show_context_menu(raw(), menu.raw(), to_pl(at));
}

double Window::drag_threshold() const { return window_drag_threshold(raw()); }

// This call boxes the source without reading it; the shell fetches pieces through the box and
// destroys it.
bool Window::begin_drag(Text_source text) const { return window_begin_drag(raw(), to_platform(std::move(text))); }
void Window::set_vertical_scroll(double offset, double page, double extent) const {
  window_set_vertical_scroll(raw(), offset, page, extent);
}

void Window::ask_line_number(std::int64_t current, std::int64_t count,
                             std::function<void(std::optional<std::string>)> answer) const {
  using Answer = std::function<void(std::optional<std::string>)>;
  pl_line_answer c{};
  // The answer is boxed on the heap so that it can be called after ask_line_number has returned;
  // destroy releases it.
  c.data = new Answer(std::move(answer));
  c.destroy = &destroy_boxed<Answer>;
  c.fn = [](void *data, bool ok, const char *text, size_t len) {
    Exceptions::catch_("line number handler", [&] {
      const Answer &f = *static_cast<Answer *>(data);
      // The flag separates no answer from an empty one: false gives nullopt, while true with a
      // null text gives an empty string.
      if (ok)
        f(std::string(text == nullptr ? "" : text, text == nullptr ? 0 : len));
      else
        f(std::nullopt);
    });
  };
  window_ask_line_number(raw(), current, count, c);
}

void Window::set_layers(const std::vector<Layer> &layers) const {
  std::vector<pl_layer *> raw_layers;
  raw_layers.reserve(layers.size());
  // These are borrowed pointers in the order of layers, whose handles keep the objects alive
  // through the call.
  for (const Layer &l : layers) raw_layers.push_back(l.raw());
  window_set_layers(raw(), raw_layers.data(), raw_layers.size());
}

}  // namespace penlark::os
