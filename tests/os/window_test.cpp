// The window binding through the headless shell: what the core's handlers receive.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <string>
#include <vector>

#include "os/window.h"
#include "tests/support/child_process.h"
#include "window/headless/headless.h"

namespace penlark::os {
namespace {

// Drives a window through the headless shell and checks what the handlers receive once the binding
// has converted coordinates, scroll deltas, modifiers and keys. The fixture's handlers write to
// one event record, reached through a pointer in the window's state, and the tests compare that
// record after each series of simulated events. Cursor and layer changes go the other way, from
// the window to the shell. The last test runs each failing handler in a child process, because an
// escaping error ends the process.
struct Events {
  std::vector<std::string> log;
  // Points, kinds and clicks grow together, one entry per mouse event, so equal indexes describe
  // the same event.
  std::vector<Point> points;
  std::vector<Mouse_kind> kinds;
  std::vector<Click> clicks;
  std::vector<Sexp> scrolls;
  // The key is empty when the press has no name to give; the modifiers of the same press are at
  // the same index in the next list.
  std::vector<std::pair<std::optional<std::string>, Code>> keys;
  std::vector<Modifiers> modifiers;
  // What the key handler returns. A test may change it between presses, since it is read at each
  // call.
  Key_result answer = Key_result::Continue_propagation;
};

struct State {
  Window window;
  // Borrowed from the fixture, which declares its record before the window so that the record is
  // destroyed later.
  Events *events;
};

class Window_test : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    Window_handlers<State> h;
    h.opened = [](State &s) { s.events->log.push_back("opened"); };
    h.resized = [](State &s, Size size) { s.events->log.push_back("resized " + to_sexp(size).to_string()); };
    h.draw = [](State &s, double t) { s.events->log.push_back("draw " + sexp::of_double(t).to_string()); };
    h.key_down = [](State &s, const std::optional<std::string> &key, Code code, Modifiers m) {
      s.events->keys.emplace_back(key, code);
      s.events->modifiers.push_back(m);
      return s.events->answer;
    };
    h.mouse = [](State &s, Point p, Mouse_kind k, Click c) {
      s.events->points.push_back(p);
      s.events->kinds.push_back(k);
      s.events->clicks.push_back(c);
    };
    h.scroll = [](State &s, Point p, Scroll_phase phase, Scroll_delta x, Scroll_delta y) {
      s.events->scrolls.push_back(sexp::list({to_sexp(p), to_sexp(phase), to_sexp(x), to_sexp(y)}));
    };
    h.close = [](State &s) { s.events->log.push_back("close"); };
    // The state maker runs while the window is still being created, before the optional holds it.
    // Handlers therefore work from their state argument and not from the fixture's window.
    window_.emplace(Window::create(h, App(Handle<pl_app>::retain(headless::app())), [this](Window w) {
      events_.log.push_back("make state");
      return State{std::move(w), &events_};
    }));
  }
  void TearDown() override {
    window_.reset();
    headless::reset();
  }
  pl_window *raw() const { return window_->raw(); }

  Events events_;
  std::optional<Window> window_;
};

TEST_F(Window_test, OpensAt600By400AfterTheStateIsMade) {
  // Both entries come from SetUp: the state must exist before the opened handler can be given it.
  EXPECT_EQ(events_.log, (std::vector<std::string>{"make state", "opened"}));
  EXPECT_EQ(window_->content_size(), (Size{600, 400}));
  headless::set_content_size(raw(), {300, 200});
  headless::frame(raw(), 2.5);
  headless::close_window(raw());
  EXPECT_EQ(events_.log, (std::vector<std::string>{"make state", "opened", "resized ((width 300) (height 200))",
                                                   "draw 2.5", "close"}));
}

TEST_F(Window_test, MousePointsAreFlippedToTheTopLeft) {
  // The shell counts y from the bottom and the handlers from the top, so y becomes height minus y:
  // 400 - 400 = 0 here, and 400 - 0 = 400 for the next event.
  headless::mouse(raw(), headless::Mouse::Down, {0, 400});  // top-left corner
  headless::mouse(raw(), headless::Mouse::Drag, {0, 0});    // bottom-left corner
  // The flip uses the current height: 250 - 50 = 200, where the opening height would have given
  // 350. The x value passes unchanged.
  headless::set_content_size(raw(), {600, 250});
  headless::mouse(raw(), headless::Mouse::Up, {12.5, 50});
  EXPECT_EQ(events_.points, (std::vector<Point>{{0, 0}, {0, 400}, {12.5, 200}}));
  EXPECT_EQ(events_.kinds, (std::vector<Mouse_kind>{Mouse_kind::Down, Mouse_kind::Drag, Mouse_kind::Up}));
}

TEST_F(Window_test, APressCarriesItsClickCountAndModifiers) {
  headless::mouse(raw(), headless::Mouse::Down, {0, 400}, 3, PL_MOD_SHIFT | PL_MOD_CONTROL);
  // Sent with the default count and modifiers, the release is expected to carry a default click.
  headless::mouse(raw(), headless::Mouse::Up, {0, 400});
  Modifiers held;
  held.shift = true;
  held.control = true;
  EXPECT_EQ(events_.clicks, (std::vector<Click>{{3, held}, {}}));
}

TEST_F(Window_test, ScrollDeltasPhasesAndSign) {
  // The y point flips to 400 - 390 = 10. The vertical delta changes sign, 4 to -4, while the
  // horizontal one keeps its own. The true flag selects pixels, false selects lines.
  headless::scroll(raw(), {{10, 390}, 1.5, 4, true, 1});
  headless::scroll(raw(), {{0, 0}, 0, -3, false, 2});
  // Negating a zero delta gives a negative zero, which is why the expected text has "Pixels -0"
  // for the vertical part only.
  headless::scroll(raw(), {{0, 0}, 0, 0, true, 3});
  headless::scroll(raw(), {{0, 0}, 0, 0, true, 0});
  // A phase code outside 1 to 3 is treated like 0, as a plain scroll.
  headless::scroll(raw(), {{0, 0}, 0, 0, true, 7});
  // Stops the test here on a wrong count, as the checks below index the list.
  ASSERT_EQ(events_.scrolls.size(), 5u);
  EXPECT_EQ(events_.scrolls[0].to_string(), "(((x 10) (y 10)) Begin (Pixels 1.5) (Pixels -4))");
  EXPECT_EQ(events_.scrolls[1].to_string(), "(((x 0) (y 400)) Change (Lines 0) (Lines 3))");
  EXPECT_EQ(events_.scrolls[2].to_string(), "(((x 0) (y 400)) End (Pixels 0) (Pixels -0))");
  EXPECT_EQ(events_.scrolls[3].to_string(), "(((x 0) (y 400)) Scroll (Pixels 0) (Pixels -0))");
  EXPECT_EQ(events_.scrolls[4].to_string(), "(((x 0) (y 400)) Scroll (Pixels 0) (Pixels -0))");
}

TEST(Scroll_phase, Codes) {
  EXPECT_EQ(scroll_phase_of_code(0), Scroll_phase::Scroll);
  EXPECT_EQ(scroll_phase_of_code(1), Scroll_phase::Begin);
  EXPECT_EQ(scroll_phase_of_code(2), Scroll_phase::Change);
  EXPECT_EQ(scroll_phase_of_code(3), Scroll_phase::End);
  // The values just outside the known codes, on both sides, fall back to a plain scroll.
  EXPECT_EQ(scroll_phase_of_code(-1), Scroll_phase::Scroll);
  EXPECT_EQ(scroll_phase_of_code(4), Scroll_phase::Scroll);
}

TEST(Modifiers, OfFlags) {
  // The positional values follow the order printed at the end of this test: caps lock, shift,
  // control, option, command, numeric pad, function.
  EXPECT_EQ(Modifiers::of_flags(PL_MOD_CAPS_LOCK), (Modifiers{true, false, false, false, false, false, false}));
  // This flag has no field of its own, so it leaves every modifier false.
  EXPECT_EQ(Modifiers::of_flags(PL_MOD_HELP), Modifiers{});
  EXPECT_EQ(Modifiers::of_flags(PL_MOD_SHIFT | PL_MOD_COMMAND | PL_MOD_FUNCTION),
            (Modifiers{false, true, false, false, true, false, true}));
  // Bits without a field are ignored, so a full mask sets the seven modifiers and nothing else.
  EXPECT_EQ(Modifiers::of_flags(0xFFFFFFFF), (Modifiers{true, true, true, true, true, true, true}));
  EXPECT_EQ(to_sexp(Modifiers::of_flags(PL_MOD_CONTROL | PL_MOD_OPTION | PL_MOD_NUMERIC_PAD)).to_string(),
            "((caps_lock false) (shift false) (control true) (option true) (command false) (numeric_pad true) "
            "(function false))");
}

TEST_F(Window_test, KeyDescriptionAndAnswer) {
  EXPECT_TRUE(headless::key_down(raw(), KEY_A, "a"));
  // With no characters to go by, the key name comes from the key code: "Shift", without the side,
  // while the code keeps ShiftLeft.
  EXPECT_TRUE(headless::key_down(raw(), KEY_LEFTSHIFT, "", PL_MOD_SHIFT));
  EXPECT_TRUE(headless::key_down(raw(), KEY_ENTER, "\r"));
  // With key code 0 and a character beyond ASCII, the press still reaches the handler, without a
  // key name and as Unidentified.
  EXPECT_TRUE(headless::key_down(raw(), 0, "\xC3\xA9"));
  EXPECT_TRUE(headless::key_down(raw(), KEY_CAPSLOCK, "", PL_MOD_CAPS_LOCK));
  using K = std::pair<std::optional<std::string>, Code>;
  EXPECT_EQ(events_.keys, (std::vector<K>{{"a", Code::KeyA},
                                          {"Shift", Code::ShiftLeft},
                                          {"Enter", Code::Enter},
                                          {std::nullopt, Code::Unidentified},
                                          {"CapsLock", Code::CapsLock}}));
  // Index 1 is the shift press and index 4 the caps lock press.
  EXPECT_EQ(events_.modifiers[1], (Modifiers{false, true, false, false, false, false, false}));
  EXPECT_EQ(events_.modifiers[4], (Modifiers{true, false, false, false, false, false, false}));
  // The handler reads the answer through its pointer, so the next press reports false, where the
  // earlier ones reported true for continued propagation.
  events_.answer = Key_result::Prevent_default;
  EXPECT_FALSE(headless::key_down(raw(), KEY_B, "b"));
}

TEST_F(Window_test, CursorCodesAndLayers) {
  // A number without a matching shape is kept as the code, while the shape reads as the arrow.
  window_->set_cursor(7);
  EXPECT_EQ(headless::cursor_code(raw()), 7);
  EXPECT_EQ(headless::cursor_shape(raw()), headless::Cursor::Arrow);
  window_->set_cursor(Cursor::I_beam);
  EXPECT_EQ(headless::cursor_shape(raw()), headless::Cursor::I_beam);

  Layer a = Layer::create();
  EXPECT_EQ(a.frame(), (Rect{0, 0, 0, 0}));
  a.set_frame({0, 0, 600, 400});
  // The drawing shows up as operations in the next frame, once the layer is attached to the
  // window.
  a.update([](const Draw_context &d) { d.rect({1, 2}, {3, 4}, Color{0, 0, 0, 1}); });
  window_->set_layers({a});
  headless::Frame f = headless::frame(raw());
  ASSERT_EQ(f.layers.size(), 1u);
  EXPECT_EQ(f.layers[0].frame, (Rect{0, 0, 600, 400}));
  EXPECT_EQ(f.all_ops(), (std::vector<headless::Draw_op>{headless::Rect_op{{1, 2}, {3, 4}, {0, 0, 0, 1}}}));
  window_->set_layers({});
  EXPECT_TRUE(headless::layers(raw()).empty());
  EXPECT_TRUE(headless::frame(raw()).layers.empty());
}

// Each entry of the callback record reports an escaping error under its own name.
TEST(Window_guards, EveryCallbackIsGuardedUnderItsName) {
  struct Case {
    const char *name;
    // Causes the callback once the window exists; null for the open handler, which runs during
    // creation.
    std::function<void(pl_window *)> trigger;
  };
  const Case cases[] = {
      {"window open handler", nullptr},
      {"window resized handler",
       [](pl_window *w) {
         headless::set_content_size(w, {1, 1});
       }},
      {"window draw handler", [](pl_window *w) { headless::frame(w); }},
      {"window close handler", [](pl_window *w) { headless::close_window(w); }},
      {"window key_down handler", [](pl_window *w) { headless::key_down(w, KEY_A, "a"); }},
      {"window mouse_down handler",
       [](pl_window *w) {
         headless::mouse(w, headless::Mouse::Down, {0, 0});
       }},
      {"window mouse_up handler",
       [](pl_window *w) {
         headless::mouse(w, headless::Mouse::Up, {0, 0});
       }},
      {"window mouse_drag handler",
       [](pl_window *w) {
         headless::mouse(w, headless::Mouse::Drag, {0, 0});
       }},
      {"window scroll handler",
       [](pl_window *w) {
         headless::scroll(w, {{0, 0}, 0, 1, true, 0});
       }},
      {"window middle_click handler",
       [](pl_window *w) {
         headless::middle_click_at(w, {0, 0});
       }},
  };
  for (const Case &c : cases) {
    // A child for each case, since the guard reports the error and exits with status 2, which
    // would otherwise stop the whole test program.
    auto r = testing::run_in_child([&] {
      headless::reset();
      // Takes any arguments, so one lambda fits every handler; the declared result is there for
      // the key handler, though the throw comes first.
      auto fail = [](auto &&...) -> Key_result { throw Error("handler failed", {{"key", sexp::of_int(3)}}); };
      Window_handlers<int> h;
      // Set only in the open case. In the others it would end the child during creation, before
      // the trigger ran.
      if (!c.trigger) h.opened = fail;
      // All the remaining handlers fail too, so a callback reported under another's name, or an
      // unexpected one running first, shows in the first output line.
      h.resized = fail;
      h.draw = fail;
      h.mouse = fail;
      h.scroll = fail;
      h.close = fail;
      h.middle_click = fail;
      h.key_down = fail;
      Window w = Window::create(h, App(Handle<pl_app>::retain(headless::app())), [](Window) { return 0; });
      if (c.trigger) c.trigger(w.raw());
    });
    EXPECT_EQ(r.status, 2) << c.name;
    // Compares the whole first line, for example "Uncaught exception in window draw handler:".
    EXPECT_EQ(r.output.substr(0, r.output.find('\n')), std::string("Uncaught exception in ") + c.name + ":");
    // The error follows a blank line, indented by four spaces, with its message and fields as one
    // expression.
    EXPECT_NE(r.output.find("\n\n    (\"handler failed\" (key 3))\n"), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace penlark::os
