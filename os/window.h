// The window: its event values, the callback record the shell calls (each entry guarded
// under its own name), layers, the cursor, and the core-side `create`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "os/app.h"
#include "os/draw.h"
#include "os/handle.h"
#include "os/keyboard.h"
#include "os/menu.h"
#include "os/mouse_kind.h"
#include "os/text_source.h"
#include "primitives/color_scheme.h"
#include "primitives/primitives.h"
#include "std/sexp.h"

namespace penlark::os {

struct Modifiers {
  bool caps_lock = false;
  bool shift = false;
  bool control = false;
  bool option = false;
  bool command = false;
  bool numeric_pad = false;
  bool function = false;
  // From the platform's modifier flags (PL_MOD_*); the help flag is not passed on.
  static Modifiers of_flags(std::uint32_t flags);
  friend bool operator==(const Modifiers &, const Modifiers &) = default;
};
Sexp to_sexp(const Modifiers &m);

// What a mouse event carries besides its place: the click count of a press (2 for the second
// press of a double click, 3 for a triple click) and the modifiers held. Drags and releases
// carry the press's defaults.
struct Click {
  int count = 1;
  Modifiers modifiers;
  friend bool operator==(const Click &, const Click &) = default;
};

namespace scroll_delta {
struct Pixels {
  double value;
  friend bool operator==(const Pixels &, const Pixels &) = default;
};
struct Lines {
  double value;
  friend bool operator==(const Lines &, const Lines &) = default;
};
}  // namespace scroll_delta
using Scroll_delta = std::variant<scroll_delta::Pixels, scroll_delta::Lines>;
Sexp to_sexp(const Scroll_delta &d);

enum class Scroll_phase { Begin, Change, End, Scroll };
// 1 Begin, 2 Change, 3 End, anything else Scroll.
Scroll_phase scroll_phase_of_code(int code);
Sexp to_sexp(Scroll_phase p);

enum class Key_result { Continue_propagation, Prevent_default };
// Continue_propagation -> true (the shell hands the key to text input).
bool to_bool(Key_result r);

enum class Cursor { Arrow = 0, I_beam = 1, Crosshair = 2, Closed_hand = 3, Open_hand = 4, Pointing_hand = 5 };

// How a drag of the window's text ended (PL_DRAG_*): given up, taken elsewhere as a copy or as a
// move, or dropped on the window itself.
enum class Drag_outcome { Cancelled = 0, Copied = 1, Moved = 2, Dropped_here = 3 };
// A code from the shell; anything unknown counts as given up.
Drag_outcome drag_outcome_of_code(int code);

// A drop on the window: where, another program's text (none for the window's own drag), and
// whether it asks for a copy.
struct Drop {
  Point point;  // top-left origin
  std::optional<std::string> text;
  bool copy = false;
};

// PL_SCHEME_DARK -> Dark, anything else Light.
Color_scheme scheme_of_code(int code);
// How a caret blinks in a window (the platform's settings): not at all, or with a period of
// `cycle` seconds until `timeout` seconds after the user last typed or moved it.
struct Caret_blink {
  bool blinks = false;
  double cycle = 1.2;
  double timeout = 10;
  friend bool operator==(const Caret_blink &, const Caret_blink &) = default;
};

// The key the core's key-down handler receives: the layout-independent key of the physical
// key, else the characters when they form a valid key, else nothing.
std::optional<std::string> key_description(Code code, std::string_view characters);

// The platform point (origin bottom left, y upward) in the core's coordinates.
Point flip_point(pl_point p, Size content_size);

class Layer {
 public:
  explicit Layer(Handle<pl_layer> h) : h_(std::move(h)) {}
  static Layer create();
  // Installs the draw callback (replacing the previous one) and asks for a redraw. It runs
  // inside the platform's drawing of the layer, unguarded.
  void update(std::function<void(const Draw_context &)> draw) const;
  // The same, the callback also given the layer's frame at the time it draws.
  void update(std::function<void(const Draw_context &, const Rect &frame)> draw) const;
  Rect frame() const;
  void set_frame(const Rect &frame) const;
  pl_layer *raw() const { return h_.get(); }
  friend bool operator==(const Layer &a, const Layer &b) { return a.h_ == b.h_; }

 private:
  Handle<pl_layer> h_;
};

// The window's events with the per-window state already bound.
struct Window_events {
  std::function<void()> opened;
  std::function<void(Size)> resized;
  std::function<void(double)> draw;
  std::function<Key_result(const std::optional<std::string> &, Code, Modifiers)> key_down;
  std::function<void(Point, Mouse_kind, Click)> mouse;
  std::function<void(Point, Scroll_phase, Scroll_delta, Scroll_delta)> scroll;
  std::function<void()> close;
  std::function<void(Point)> middle_click;  // top-left origin
  std::function<void(double)> scroll_to;
  std::function<void(double)> zoom;
  std::function<void(Color_scheme)> color_scheme;
  std::function<void(bool)> active_changed;
  std::function<void(Point)> secondary_press;  // top-left origin, as the drops' points
  std::function<void(Point)> drop_motion;
  std::function<void()> drop_leave;
  std::function<void(const Drop &)> drop;
  std::function<void(Drag_outcome)> drag_end;
};

// The core's handlers, in the order opened, resized, draw, key down, mouse, scroll, close;
// each receives the per-window state first.
template <class State>
struct Window_handlers {
  std::function<void(State &)> opened;
  std::function<void(State &, Size)> resized;
  std::function<void(State &, double)> draw;
  std::function<Key_result(State &, const std::optional<std::string> &key, Code code, Modifiers modifiers)> key_down;
  std::function<void(State &, Point, Mouse_kind, Click)> mouse;
  std::function<void(State &, Point, Scroll_phase, Scroll_delta x, Scroll_delta y)> scroll;
  std::function<void(State &)> close;
  // A middle-button click at a point (top-left origin).
  std::function<void(State &, Point)> middle_click;
  // The user moved the scrollbar: the scrolled content's point `offset` should be at the top.
  std::function<void(State &, double offset)> scroll_to;
  // The zoom gesture: steps > 0 enlarge the text (fractions from smooth scrolling).
  std::function<void(State &, double steps)> zoom;
  // The desktop's colour scheme, before the first frame and at every change.
  std::function<void(State &, Color_scheme)> color_scheme;
  // The window became the active one (true) or stopped being it (false); it opens active.
  std::function<void(State &, bool)> active_changed;
  // A press of the secondary button at a point (top-left origin).
  std::function<void(State &, Point)> secondary_press;
  // A drag of text over the window at a point, its leaving, its drop; the end of the window's
  // own drag. A window without a drop handler takes no drops.
  std::function<void(State &, Point)> drop_motion;
  std::function<void(State &)> drop_leave;
  std::function<void(State &, const Drop &)> drop;
  std::function<void(State &, Drag_outcome)> drag_end;
};

class Window {
 public:
  explicit Window(Handle<pl_window> h) : h_(std::move(h)) {}

  // Opens the window. make_state receives the new window and builds its state (before
  // `opened` runs); the shell then calls the handlers with that state until the window closes.
  template <class State, class Make>
  static Window create(Window_handlers<State> h, const App &app, Make make_state) {
    return open(app, [h = std::move(h), make = std::move(make_state)](Window w) mutable {
      auto s = std::make_shared<State>(make(std::move(w)));
      Window_events e;
      if (h.opened) e.opened = [f = h.opened, s] { f(*s); };
      if (h.resized) e.resized = [f = h.resized, s](Size size) { f(*s, size); };
      if (h.draw) e.draw = [f = h.draw, s](double t) { f(*s, t); };
      if (h.key_down)
        e.key_down = [f = h.key_down, s](const std::optional<std::string> &k, Code c, Modifiers m) {
          return f(*s, k, c, m);
        };
      if (h.mouse) e.mouse = [f = h.mouse, s](Point p, Mouse_kind k, Click c) { f(*s, p, k, c); };
      if (h.scroll)
        e.scroll = [f = h.scroll, s](Point p, Scroll_phase ph, Scroll_delta x, Scroll_delta y) { f(*s, p, ph, x, y); };
      if (h.close) e.close = [f = h.close, s] { f(*s); };
      if (h.middle_click) e.middle_click = [f = h.middle_click, s](Point p) { f(*s, p); };
      if (h.scroll_to) e.scroll_to = [f = h.scroll_to, s](double offset) { f(*s, offset); };
      if (h.zoom) e.zoom = [f = h.zoom, s](double steps) { f(*s, steps); };
      if (h.color_scheme) e.color_scheme = [f = h.color_scheme, s](Color_scheme scheme) { f(*s, scheme); };
      if (h.active_changed) e.active_changed = [f = h.active_changed, s](bool active) { f(*s, active); };
      if (h.secondary_press) e.secondary_press = [f = h.secondary_press, s](Point p) { f(*s, p); };
      if (h.drop_motion) e.drop_motion = [f = h.drop_motion, s](Point p) { f(*s, p); };
      if (h.drop_leave) e.drop_leave = [f = h.drop_leave, s] { f(*s); };
      if (h.drop) e.drop = [f = h.drop, s](const Drop &d) { f(*s, d); };
      if (h.drag_end) e.drag_end = [f = h.drag_end, s](Drag_outcome o) { f(*s, o); };
      return e;
    });
  }
  // The type-erased form of create: setup receives the window and returns its events.
  static Window open(const App &app, std::function<Window_events(Window)> setup);

  Size content_size() const;
  void set_cursor(Cursor cursor) const { set_cursor(static_cast<int>(cursor)); }
  void set_cursor(int code) const;
  // One more frame (draw handler call) even if nothing is drawn.
  void request_frame() const;
  // A frame at `time` (on the clock of the draw handler's times) or later, even if nothing
  // changes before then; replaces the request before it.
  void request_frame_at(double time) const;
  Caret_blink caret_blink() const;
  // These layers, in order (later on top), become the window's only layers.
  void set_layers(const std::vector<Layer> &layers) const;
  // Shows the menu as the content's context menu, pointing at `at` (an empty rectangle for a
  // point).
  void show_context_menu(const Menu &menu, const Rect &at) const;
  // How far the pointer moves with the button down before a press becomes a drag.
  double drag_threshold() const;
  // Starts a drag of the text out of the window (made only as a taker reads it); false when
  // none could start.
  bool begin_drag(Text_source text) const;
  // The vertical scrollbar shows [offset, offset + page) of `extent`.
  void set_vertical_scroll(double offset, double page, double extent) const;
  // Asks for a line number (current and count counted from 1): `answer` gets the text the user
  // confirmed, or nothing when the entry was dismissed; exactly once.
  void ask_line_number(std::int64_t current, std::int64_t count,
                       std::function<void(std::optional<std::string>)> answer) const;
  pl_window *raw() const { return h_.get(); }
  friend bool operator==(const Window &a, const Window &b) { return a.h_ == b.h_; }

 private:
  Handle<pl_window> h_;
};

}  // namespace penlark::os
