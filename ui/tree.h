// The root tree of a window: the one place that holds a live view tree in mutable state. It
// turns window events into changes of the tree (mouse gestures, scrolling, redraws) and
// connects the focused text field to the platform's text input.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/handle.h"
#include "os/text_field.h"
#include "os/window.h"
#include "ui/paint.h"
#include "ui/reuse.h"
#include "ui/view.h"

namespace penlark::ui {

class Tree {
  struct State;

 public:
  // Points one line of a wheel scroll moves.
  static constexpr double line_height = 20.0;

  // Creates the layer, instantiates the template with fresh identifiers and lays it out once
  // at the window's content size. Text input is left alone. `reuse` chooses the passes
  // for every layout and paint of this tree.
  static Tree create(os::Window window, View template_, Reuse reuse = Reuse::On);

  // The current live tree.
  Root root() const;
  // The update cycle: applies f, lays the tree out, stores it, and when the focused view
  // changed makes the newly focused text field the text input target (or deactivates).
  void update(const std::function<Root(Root)> &f) const;

  // ---- Window handlers, in the order of the window callback record ----------------------------
  void opened() const {}
  void resized(Size) const {}
  // Lays out when the content size changed, tells the scrollbar where the view is, paints,
  // installs the layer. The caret blinks by the frames' times as the window's settings say: a
  // frame asks for the one at which it next turns on or off, and none once it has stopped
  // blinking, so that idle frames stop.
  void draw(double time) const;
  // Every key goes on to the platform's text input; a key shows the caret (its blinking starts
  // anew), as do a press or a drag, and every change of the text or the selection at the caret.
  os::Key_result key_down(const std::optional<std::string> &key, os::Code code, os::Modifiers modifiers) const;
  // I-beam cursor, then the gesture step inside the update cycle. A double (triple) click
  // selects by words (paragraphs); Shift extends the selection.
  void mouse(Point point, os::Mouse_kind kind, os::Click click = {}) const;
  // Moves the nearest scroll view at or above the point; only the vertical delta counts.
  void scroll(Point point, os::Scroll_phase phase, os::Scroll_delta dx, os::Scroll_delta dy) const;
  void close() const {}
  // The window became the active one or stopped being it: an inactive window shows no caret
  // and its selections muted; becoming active shows the caret and starts its blinking anew.
  void set_active(bool active) const;
  // The window's scrollbar moved: the main scroll view (ui/scroll_position) goes to the offset
  // (as far as its content reaches).
  void scroll_to(double offset) const;
  // Paints in the colours of the scheme from the next frame on.
  void set_color_scheme(Color_scheme scheme) const;
  // A press of the secondary button: outside every selection the caret moves to the point.
  void secondary_press(Point point) const;
  // A drag of text over the window, at a point: the drop caret follows it; near the window's top
  // or bottom edge the view scrolls, frame by frame. It left the window, or was dropped.
  void drop_motion(Point point) const;
  void drop_leave() const;
  // The window's own drag of text ended (the application has done what its end asked for).
  void drag_ended() const;

  // How the tree starts the platform's drag of a field's text [lo, hi), when a press inside a
  // selection moves past the drag threshold: the application reads the text and offers it.
  // False when no drag started: the press goes on and its release places the caret.
  void set_drag_start(std::function<bool(Index lo, Index hi)> f) const;

  // While a selection is being dragged past the window's top or bottom edge (or a drag of text
  // is within `autoscroll_band` of it), the view scrolls by this many points a second, more the
  // farther the pointer is, up to a limit.
  static constexpr double autoscroll_band = 30.0;
  static double autoscroll_speed(double distance);

  // The handler record for os::Window::create, with the application's own close handler.
  static os::Window_handlers<Tree> handlers(std::function<void(Tree &)> close);

  // Called at the end of every event the tree handles itself: text input (a replacement or a
  // command), a mouse event, a scroll. The application ends its action there.
  void set_event_end(std::function<void()> f) const;

  // Gives the tree the window's content size; lays out only when it changed.
  void resize(Size size) const;

  // The found matches the paint shows under the text (none: null); the next frame paints them.
  void set_match_spans(std::shared_ptr<const Paint::Match_spans> matches) const;
  // The misspelt words the paint underlines (none: null), and whether the words at the carets
  // are being typed (and so not marked); the next frame paints them.
  void set_misspelt_spans(std::shared_ptr<const Paint::Match_spans> misspelt, bool typing) const;

  // A reference that does not keep the tree (and its window) alive.
  class Weak {
   public:
    Weak() = default;
    std::optional<Tree> lock() const;

   private:
    friend class Tree;
    std::weak_ptr<State> w_;
  };
  Weak weak() const;

  const os::Window &window() const;

 private:
  explicit Tree(std::shared_ptr<State> s) : s_(std::move(s)) {}
  void switch_text_input(const std::optional<Id> &focus) const;
  // Tells text input where the focused field's main caret is and the text around it, when
  // that changed.
  void report_caret() const;
  // Tells screen readers the window of text around the focused field's main caret and how it
  // changed, when it did.
  void report_accessible_text(Id focus) const;
  // Tells the window's scrollbar where the main scroll view is, when that changed.
  void report_scroll() const;
  void end_event() const;
  // The caret shows and starts blinking anew with the next frame, whose time is its start.
  void restart_blink() const;
  // Moves the nearest scroll view at or above the point by `delta` points.
  void scroll_by(Point point, double delta) const;
  // A frame's step of scrolling while a drag's pointer is past an edge: the gesture then
  // follows the text that came under the pointer.
  void autoscroll(double time) const;
  std::shared_ptr<State> s_;
};

}  // namespace penlark::ui
