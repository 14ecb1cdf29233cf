// The headless shell's native objects. Private to window/headless.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/platform.h"
#include "window/headless/headless.h"

namespace penlark::headless {

// The spell checkers' state back to its defaults (reset() does it).
void reset_spelling();

// Every handle type derives from Object (first and only base, so a handle pointer and its
// Object pointer are the same address). The last pl_release deletes it.
struct Object {
  int refs = 1;
  virtual ~Object() = default;
};

// Owns a closure and calls its destroy exactly once.
template <class C>
class Owned_closure {
 public:
  Owned_closure() = default;
  explicit Owned_closure(C c) : c_(c), set_(true) {}
  Owned_closure(const Owned_closure &) = delete;
  Owned_closure &operator=(const Owned_closure &) = delete;
  ~Owned_closure() { reset(); }
  void reset() {
    if (set_ && c_.destroy) {
      set_ = false;
      c_.destroy(c_.data);
    }
    set_ = false;
  }
  void replace(C c) {
    reset();
    c_ = c;
    set_ = true;
  }
  // Hands the closure over without destroying it.
  C release() {
    set_ = false;
    return c_;
  }
  explicit operator bool() const { return set_; }
  const C &get() const { return c_; }

 private:
  C c_{};
  bool set_ = false;
};

// One typeset paragraph, shared by the text handle and its line handles.
struct Layout {
  struct Line {
    std::int64_t start = 0;  // byte offsets
    std::int64_t end = 0;
    std::size_t first_cp = 0;  // index into cps
    std::size_t end_cp = 0;
    double width = 0;
    double top = 0;
    double x = 0;  // of its frame: above 0 for a right-to-left paragraph's line
  };
  // One grapheme cluster of a line, in reading order, with its box as the line shows it.
  struct Cluster {
    std::int64_t start = 0, end = 0;  // byte offsets
    bool right_to_left = false;
    double x0 = 0, x1 = 0;
    double leading() const { return right_to_left ? x1 : x0; }
    double trailing() const { return right_to_left ? x0 : x1; }
  };
  std::string text;
  std::vector<std::int64_t> cps;  // byte offset of each code point
  bool has_tabs = false;
  // The metrics at the style's font size (headless.h).
  double advance = headless::advance;
  double line_box = line_box_height;
  bool bidirectional = false;  // some code point runs right to left
  bool right_to_left = false;  // the paragraph's direction
  // The clusters of line `index` (only asked of a bidirectional paragraph).
  std::vector<Cluster> clusters(std::size_t index) const;
  // How far code points [first, end) reach when the first one starts a line.
  double span(std::size_t first, std::size_t end) const;
  std::vector<Line> lines;
  double left = 0;  // x of the layout frame
  double width = 0;
  double height = 0;
  bool empty = false;
  bool ordered = true;  // no line spacing below zero: no line starts above the end of the one before
};

// A window's search bar: what the test API shows and the core's callbacks.
struct Find_bar_native {
  Find_bar state;
  Owned_closure<pl_find_callbacks> callbacks;
};
Find_bar_native &find_bar_native(pl_window *window);

}  // namespace penlark::headless

struct pl_text : penlark::headless::Object {
  std::shared_ptr<const penlark::headless::Layout> layout;
};

struct pl_line : penlark::headless::Object {
  std::shared_ptr<const penlark::headless::Layout> layout;
  std::size_t index = 0;
};

struct pl_draw_context {
  std::vector<penlark::headless::Draw_op> ops;
};

struct pl_layer : penlark::headless::Object {
  pl_rect frame{0, 0, 0, 0};
  penlark::headless::Owned_closure<pl_draw_closure> callback;
  bool needs_display = false;
  int draw_count = 0;
  std::vector<penlark::headless::Draw_op> contents;  // what the last draw produced
};

struct pl_menu_item;

struct pl_menu : penlark::headless::Object {
  std::optional<std::string> title;
  std::vector<pl_menu_item *> items;  // nullptr stands for a separator; each item referenced
  ~pl_menu() override;
};

struct pl_menu_item : penlark::headless::Object {
  std::string title;
  std::string key;
  bool blank = false;
  bool has_callback = false;
  bool state = false;
  bool enabled = true;
  penlark::headless::Owned_closure<pl_closure> callback;
  pl_menu *submenu = nullptr;  // referenced
  ~pl_menu_item() override;
};

struct pl_window : penlark::headless::Object {
  pl_size size{600, 400};
  pl_window_callbacks callbacks{};
  bool has_callbacks = false;
  bool open = true;
  int calling = 0;                 // callbacks of this window currently running
  bool destroy_pending = false;    // closed while one of its callbacks ran
  std::vector<pl_layer *> layers;  // referenced
  int set_layers_count = 0;
  int cursor = -1;
  int cursor_sets = 0;
  int frame_requests = 0;
  std::optional<double> frame_at;  // the request of window_request_frame_at since the last frame
  pl_text_field *field = nullptr;  // referenced
  bool input_active = false;
  std::optional<pl_rect> caret_rect;                          // as the core last reported it
  std::optional<penlark::headless::Surrounding> surrounding;  // likewise, for the active field
  std::optional<penlark::headless::Accessible_text> accessible;  // likewise
  pl_menu *context_menu = nullptr;  // the last context menu shown, while it shows (referenced)
  pl_rect context_menu_at{};
  int context_menus_shown = 0;
  std::optional<std::string> drag;  // the text of the window's own drag, while it lasts
  bool drop_hovering = false;       // a drag is over the content
  penlark::headless::Find_bar_native find_bar;
  std::optional<penlark::headless::Vertical_scroll> scroll;  // likewise
  // The line-number entry, while one is asked for.
  std::optional<penlark::headless::Line_request> line_request;
  penlark::headless::Owned_closure<pl_line_answer> line_answer;

  void destroy_callbacks() {
    find_bar.callbacks.reset();
    if (!has_callbacks) return;
    has_callbacks = false;
    pl_window_callbacks c = callbacks;
    callbacks = {};
    if (c.destroy) c.destroy(c.data);
  }
  ~pl_window() override {
    destroy_callbacks();
    for (pl_layer *l : layers) pl_release(l);
    pl_release(field);
    pl_release(context_menu);
  }
};

struct pl_updater : penlark::headless::Object {};

struct pl_text_field : penlark::headless::Object {
  pl_text_field_callbacks callbacks{};
  ~pl_text_field() override {
    if (callbacks.destroy) callbacks.destroy(callbacks.data);
  }
};

namespace penlark::headless {

// The window's own drag, while it lasts, takes the pointer's events (drag_and_drop.cpp): true
// when it took this one.
bool drag_takes(pl_window *w, Mouse kind, pl_point location, std::uint32_t modifier_flags);

// Runs one callback of the window, keeping the window and its callback record alive until it
// returns, even if the callback closes the window.
template <class F>
void with_callbacks(pl_window *w, F &&f) {
  if (w == nullptr || !w->has_callbacks) return;
  pl_retain(w);
  ++w->calling;
  f(w->callbacks);
  if (--w->calling == 0 && w->destroy_pending) {
    w->destroy_pending = false;
    w->destroy_callbacks();
  }
  pl_release(w);
}

}  // namespace penlark::headless
