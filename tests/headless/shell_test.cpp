// The headless shell: a small program end to end, closure lifetimes, frames and input.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <map>
#include <string>
#include <vector>

#include "os/app.h"
#include "os/menu.h"
#include "os/text_field.h"
#include "os/window.h"
#include "window/headless/headless.h"

namespace penlark {
namespace {

using namespace os;

// Each test starts and ends with a reset because the headless shell is one global object, reached
// through calls such as headless::app() and headless::window(). Windows, counters and settings
// left by one test would otherwise show up in the next. Some tests also reset halfway through, to
// see what that destroys.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override { headless::reset(); }
  void TearDown() override { headless::reset(); }
};

// ---- A small program ---------------------------------------------------------------------

struct Editor_window {
  // The state owns its own window. The builder in open_window moves it in, so the handlers reach
  // the window through their state argument and need no captures.
  Window window;
  Layer layer = Layer::create();
  // Not owned: it points at the vector in the test body, which has to outlive the run.
  std::vector<std::string> *log;
  // Empty until the opened handler runs, since the field's handlers need the address of the
  // finished state.
  std::optional<Text_field> field;
  std::string text;
};

struct Program {
  App app;
  std::vector<std::string> *log;
  // Empty until the started handler opens the window; the state itself is made before that.
  std::optional<Window> window;
};

Window open_window(Program &p) {
  Window_handlers<Editor_window> h;
  h.opened = [](Editor_window &s) {
    s.log->push_back("opened");
    // The field's state is a plain pointer back to the Editor_window that holds the field. The
    // window state must therefore stay at the same address from here on.
    Text_field_handlers<Editor_window *> th;
    // The range is ignored and text is appended, which is enough for a test that types only at the
    // end.
    th.replace = [](Editor_window *&w, std::string_view text, std::optional<Index_range>) { w->text += text; };
    // Commands are logged but not carried out. Backspace therefore leaves text as "Hi", and that
    // is what the frame drawn afterwards shows.
    th.do_command = [](Editor_window *&w, const Command &c) { w->log->push_back("command " + to_sexp(c).to_string()); };
    s.field = Text_field::create(th, &s);
    Text_field::activate(s.window, s.field);
  };
  h.draw = [](Editor_window &s, double) {
    Size size = s.window.content_size();
    s.layer.set_frame({0, 0, size.width, size.height});
    // The layer keeps the closure below and may run it after this handler has returned, so it
    // captures copies of the size and text and no reference to the state.
    std::string text = s.text;
    s.layer.update([size, text](const Draw_context &d) {
      d.rect({0, 0}, size, Color{1, 1, 1, 1});
      d.text({30, 30}, Text::create(Text_style::default_(), {size.width - 60, 1e9}, 0, text), Color{0, 0, 0, 1});
    });
    s.window.set_layers({s.layer});
  };
  h.key_down = [](Editor_window &s, const std::optional<std::string> &key, Code, Modifiers) {
    s.log->push_back("key " + key.value_or("none"));
    // Letting the key go on is what brings it to the active text field. If it stopped here, "Hi"
    // would never reach replace, nor Backspace do_command.
    return Key_result::Continue_propagation;
  };
  h.mouse = [](Editor_window &s, Point at, Mouse_kind k, Click) {
    s.window.set_cursor(Cursor::I_beam);
    s.log->push_back("mouse " + to_sexp(k).to_string() + " " + to_sexp(at).to_string());
  };
  h.close = [](Editor_window &s) { s.log->push_back("close"); };
  // Copies the pointer out so that the builder lambda captures it by value and not a reference to
  // p.
  std::vector<std::string> *log = p.log;
  // The builder runs before the opened handler, hence "window state" ahead of "opened" in the log.
  return Window::create(h, p.app, [log](Window w) {
    log->push_back("window state");
    return Editor_window{std::move(w), Layer::create(), log, std::nullopt, ""};
  });
}

TEST_F(Shell, SmallProgramEndToEnd) {
  std::vector<std::string> log;
  headless::Frame drawn;
  // Posted before the app runs and carried out once the started handler has opened the window. The
  // captures are by reference, so log and drawn must outlive run_returning.
  headless::post([&] {
    pl_window *w = headless::window();
    ASSERT_NE(w, nullptr);
    headless::type_text(w, "Hi");
    headless::press(w, KEY_BACKSPACE, "deleteBackward:");
    // The frame is taken as a value before the window closes, so it can be examined after the run.
    drawn = headless::frame(w, 1.0);
    headless::click_at(w, {40, 50});
    headless::close_window(w);
  });
  App::run_returning(App_handlers<Program>{[](Program &p) {
                                             p.log->push_back("started");
                                             p.window = open_window(p);
                                           },
                                           [](Program &p) { p.log->push_back("reopen"); }},
                     [&](App app) {
                       log.push_back("make state");
                       return Program{std::move(app), &log, std::nullopt};
                     });
  // The whole order matters here. Typed characters leave only their key entries, because replace
  // does not log, while Backspace leaves a key entry and then the command made from
  // "deleteBackward:". The reopen handler must not appear.
  EXPECT_EQ(log, (std::vector<std::string>{"make state", "started", "window state", "opened", "key H", "key i",
                                           "key Backspace", "command (Delete (Grapheme Upstream))",
                                           "mouse Down ((x 40) (y 50))", "mouse Up ((x 40) (y 50))", "close"}));
  ASSERT_EQ(drawn.layers.size(), 1u);
  EXPECT_TRUE(drawn.layers[0].redrawn);
  EXPECT_EQ(drawn.layers[0].frame, (Rect{0, 0, 600, 400}));
  EXPECT_EQ(
      headless::to_sexp(drawn.all_ops()).to_string(),
      "((rect (origin ((x 0) (y 0))) (size ((width 600) (height 400))) (color ((red 1) (green 1) (blue 1) (alpha 1))))"
      " (text (origin ((x 30) (y 30))) (text Hi) (frame ((x 0) (y 0) (width 20) (height 18)))"
      " (color ((red 0) (green 0) (blue 0) (alpha 1)))))");
  EXPECT_TRUE(headless::windows().empty());
  EXPECT_EQ(headless::app_record().started, 1);
}

// ---- Closure lifetimes through the raw seam ------------------------------------------------

std::map<std::string, int> destroyed;
// The closure's data is its name as a C string. The map compares contents, so two closures with
// the same name share a count.
void count_destroy(void *data) { ++destroyed[static_cast<const char *>(data)]; }
void nothing(void *) {}

TEST_F(Shell, StartClosureIsDestroyedOnceAfterStartAndDelegateClosuresAtReset) {
  destroyed.clear();
  // The start closure hands back two more closures through its out parameters. Each of the three
  // has its own name, so their lifetimes can be told apart.
  pl_start_closure start{[](void *, pl_app *, pl_closure *started, pl_closure *reopen) {
                           *started = {nothing, const_cast<char *>("started"), count_destroy};
                           *reopen = {nothing, const_cast<char *>("reopen"), count_destroy};
                         },
                         const_cast<char *>("start"), count_destroy};
  app_run(start);
  // Comparing the whole map also shows that started and reopen are still alive; they go only with
  // the reset.
  EXPECT_EQ(destroyed, (std::map<std::string, int>{{"start", 1}}));
  headless::reset();
  EXPECT_EQ(destroyed, (std::map<std::string, int>{{"start", 1}, {"started", 1}, {"reopen", 1}}));
}

// Callbacks that are not set stay null, so a window with this record must cope with events nobody
// handles.
pl_window_callbacks counting_callbacks(const char *name) {
  pl_window_callbacks c{};
  c.data = const_cast<char *>(name);
  c.destroy = count_destroy;
  return c;
}

TEST_F(Shell, WindowRecordIsDestroyedOnceWhenTheWindowCloses) {
  destroyed.clear();
  pl_window_setup setup{[](void *, pl_window *) { return counting_callbacks("window"); }, const_cast<char *>("setup"),
                        count_destroy};
  pl_window *w = app_open_window(headless::app(), setup);
  // The setup closure is used up by opening the window, while the record it returned lives on.
  EXPECT_EQ(destroyed, (std::map<std::string, int>{{"setup", 1}}));
  headless::close_window(w);
  // Closing destroys the record even though the test still holds a reference to the window.
  // Neither the release nor the reset below may destroy it again.
  EXPECT_EQ(destroyed["window"], 1);
  pl_release(w);
  headless::reset();
  EXPECT_EQ(destroyed["window"], 1);

  // The counts carry on from the first window, so the record of this one brings "window" from 1 to
  // 2.
  pl_window *open = app_open_window(headless::app(), setup);
  pl_release(open);  // the shell keeps its own reference while the window is open
  EXPECT_EQ(destroyed["window"], 1);
  EXPECT_EQ(headless::windows().size(), 1u);
  headless::reset();
  EXPECT_EQ(destroyed["window"], 2);
}

TEST_F(Shell, ClosingAWindowInsideItsOwnCallbackDefersTheDestroy) {
  destroyed.clear();
  pl_window_setup setup{[](void *, pl_window *) {
                          pl_window_callbacks c = counting_callbacks("window");
                          // A lambda turned into a C function pointer cannot capture, so it finds
                          // its window through headless::window().
                          c.key_down = [](void *data, uint16_t, const char *, size_t, uint32_t) {
                            headless::close_window(headless::window());
                            // The record is still alive here.
                            EXPECT_EQ(destroyed["window"], 0);
                            // Reads data after the window has closed, and the true it returns is
                            // what key_down reports to the test.
                            return static_cast<const char *>(data) != nullptr;
                          };
                          return c;
                        },
                        nullptr, nullptr};
  pl_window *w = app_open_window(headless::app(), setup);
  EXPECT_TRUE(headless::key_down(w, KEY_A, "a"));
  // The destroy put off during the callback has happened by the time key_down returns.
  EXPECT_EQ(destroyed["window"], 1);
  EXPECT_FALSE(headless::key_down(w, KEY_A, "a"));  // a closed window gets no more events
  pl_release(w);
}

TEST_F(Shell, LayerClosuresDieOnReplacementAndWithTheLayer) {
  destroyed.clear();
  pl_layer *l = layer_create();
  // Neither closure is ever drawn. The first must be destroyed by the update that replaces it, the
  // second by the layer's last release.
  layer_update(l, {[](void *, pl_draw_context *) {}, const_cast<char *>("first"), count_destroy});
  layer_update(l, {[](void *, pl_draw_context *) {}, const_cast<char *>("second"), count_destroy});
  EXPECT_EQ(destroyed, (std::map<std::string, int>{{"first", 1}}));
  pl_release(l);
  EXPECT_EQ(destroyed, (std::map<std::string, int>{{"first", 1}, {"second", 1}}));
}

TEST_F(Shell, MenuItemAndTextFieldClosuresDieWithTheirObjects) {
  destroyed.clear();
  pl_closure item_cb{nothing, const_cast<char *>("item"), count_destroy};
  pl_menu_item *item = menu_item_create("A", 1, &item_cb, "a", 1);
  pl_menu *menu = menu_create();
  menu_add_item(menu, item);
  pl_release(item);
  // This check comes before any destroyed["item"], because indexing the map would insert a zero
  // entry and make it non-empty.
  EXPECT_TRUE(destroyed.empty());  // the menu holds it
  pl_release(menu);
  EXPECT_EQ(destroyed["item"], 1);

  pl_text_field_callbacks tf{};
  tf.data = const_cast<char *>("field");
  tf.destroy = count_destroy;
  pl_text_field *f = text_field_create(tf);
  // With two references held, the first release must leave the closures alone and only the second
  // may destroy them.
  pl_retain(f);
  pl_release(f);
  EXPECT_EQ(destroyed["field"], 0);
  pl_release(f);
  EXPECT_EQ(destroyed["field"], 1);
}

// ---- Frames --------------------------------------------------------------------------------

TEST_F(Shell, LayersKeepTheirContentsUntilUpdated) {
  Window w =
      Window::create(Window_handlers<int>{}, App(Handle<pl_app>::retain(headless::app())), [](Window) { return 0; });
  Layer back = Layer::create();
  Layer front = Layer::create();
  int paints = 0;
  back.update([&](const Draw_context &d) {
    ++paints;
    d.rect({0, 0}, {1, 1}, Color{});
  });
  front.update([](const Draw_context &d) { d.rect_outline({2, 2}, {3, 3}, Color{}, 1); });
  w.set_layers({back, front});
  headless::Frame first = headless::frame(w.raw());
  // No update comes between the two frames, so the second one repeats the stored operations
  // without calling the draw closures: paints stays at 1.
  headless::Frame second = headless::frame(w.raw());
  EXPECT_EQ(paints, 1);
  EXPECT_TRUE(first.layers[0].redrawn && first.layers[1].redrawn);
  EXPECT_FALSE(second.layers[0].redrawn || second.layers[1].redrawn);
  EXPECT_EQ(first.all_ops(), second.all_ops());
  ASSERT_EQ(second.all_ops().size(), 2u);
  EXPECT_TRUE(std::holds_alternative<headless::Outline_op>(second.all_ops()[1]));  // later layers on top
  EXPECT_EQ(headless::draw_count(back.raw()), 1);
  EXPECT_EQ(headless::set_layers_count(w.raw()), 1);
}

// ---- Input helpers -------------------------------------------------------------------------

TEST_F(Shell, MouseAtFlipsWithTheCurrentHeight) {
  std::vector<Point> seen;
  pl_window_setup setup{[](void *data, pl_window *) {
                          pl_window_callbacks c{};
                          c.data = data;
                          // With 1000 added per click, x = 5 gives 1005 for a single click and
                          // 2005 for a double one.
                          c.mouse_down = [](void *d, pl_point p, int clicks, uint32_t mods) {
                            // The click count and the flags come along: folded into the point.
                            static_cast<std::vector<Point> *>(d)->push_back({p.x + clicks * 1000, p.y + mods});
                          };
                          return c;
                        },
                        &seen, nullptr};
  pl_window *w = app_open_window(headless::app(), setup);
  headless::mouse_at(w, headless::Mouse::Down, {5, 0});
  // The height must be read when the event is sent: y = 0 arrives as 400 - 0 = 400 before this
  // call, and y = 10 as 50 - 10 = 40 after it.
  headless::set_content_size(w, {100, 50});
  headless::mouse_at(w, headless::Mouse::Down, {5, 10}, 2, PL_MOD_SHIFT);
  EXPECT_EQ(seen, (std::vector<Point>{{1005, 400}, {2005, 40 + PL_MOD_SHIFT}}));
  pl_release(w);
}

TEST_F(Shell, TypedKeysReachTheFieldOnlyWhenLetThrough) {
  // One Log serves as data for both the window and the field, so the test can compare the keys
  // seen with the text let through.
  struct Log {
    std::vector<std::string> keys;
    std::string text;
    bool let_through = true;
  } log;
  pl_window_setup setup{
      [](void *data, pl_window *) {
        pl_window_callbacks c{};
        c.data = data;
        c.key_down = [](void *d, uint16_t code, const char *chars, size_t len, uint32_t flags) {
          auto *l = static_cast<Log *>(d);
          l->keys.push_back(std::to_string(code) + ":" + std::string(chars, len) + ":" + std::to_string(flags));
          return l->let_through;
        };
        return c;
      },
      &log, nullptr};
  pl_window *w = app_open_window(headless::app(), setup);
  pl_text_field_callbacks tf{};
  tf.data = &log;
  tf.replace = [](void *d, const char *t, size_t n, int64_t start, int64_t) {
    // A start of -1 means that typing names no range to replace.
    EXPECT_EQ(start, -1);
    static_cast<Log *>(d)->text.append(t, n);
  };
  pl_text_field *f = text_field_create(tf);
  text_field_activate(w, f);
  // The window keeps the activated field alive, as the typing below still reaches it.
  pl_release(f);
  headless::type_text(w, "aZ 1\xC3\xA9");
  log.let_through = false;
  headless::type_text(w, "b");
  EXPECT_EQ(log.text, "aZ 1\xC3\xA9");
  // Each entry is code:characters:flags. The é arrives as one key event with code 0 and both its
  // bytes, and "b" is listed although its text was held back.
  EXPECT_EQ(log.keys, (std::vector<std::string>{"30:a:0", "44:Z:131072", "57: :0", "2:1:0", "0:\xC3\xA9:0", "48:b:0"}));
  pl_release(w);
}

TEST_F(Shell, MenuItemWithoutCallbackCannotBeActivated) {
  pl_menu *bar = menu_create();
  pl_menu_item *item = menu_item_create("Plain", 5, nullptr, "", 0);
  menu_add_item(bar, item);
  app_set_main_menu(headless::app(), bar);
  // After both releases the app holds the bar and the bar holds the item, so the lookup below
  // still finds it.
  pl_release(item);
  pl_release(bar);
  pl_menu_item *found = headless::find_menu_item("Plain");
  ASSERT_NE(found, nullptr);
  // The death test runs the call in a child process, so the abort does not end the test program.
  EXPECT_DEATH(headless::activate_menu_item(found), "without a callback");
}

TEST_F(Shell, ResetRestoresDefaults) {
  headless::set_full_keyboard_access(true);
  app_quit(headless::app());
  pl_window *w =
      app_open_window(headless::app(), {[](void *, pl_window *) { return pl_window_callbacks{}; }, nullptr, nullptr});
  // Only the test's reference goes; the window stays open, so the reset has something to close.
  pl_release(w);
  headless::reset();
  EXPECT_FALSE(app_is_full_keyboard_access_enabled(headless::app()));
  EXPECT_FALSE(headless::quit_requested());
  EXPECT_TRUE(headless::windows().empty());
  EXPECT_EQ(headless::app_record().quit, 0);
  EXPECT_EQ(sparkle_create(), nullptr);
}

}  // namespace
}  // namespace penlark
