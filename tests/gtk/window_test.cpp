// The GTK shell on a real X server: each test starts its own Xvfb (skipping when there is
// none), runs the application through the seam and drives it with xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "persist/directory_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "window/gtk/gtk_shell.h"
#include "window/gtk/shell_internal.h"

#include <gdk/x11/gdkx.h>

namespace {

// ---- The X server -------------------------------------------------------------------------------

class Xvfb {
 public:
  // Starts once per process; GTK keeps its display for the life of the process.
  static bool ensure() {
    static Xvfb server;
    return server.ok_;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  Xvfb() {
    gchar *path = g_find_program_in_path("Xvfb");
    if (!path) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(path, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    g_free(path);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GTK_A11Y", "none", 1);
    // Every test runs its own instance: no session bus to find another one on.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/penlark-test-bus", 1);
    ok_ = gtk_init_check();
  }
  pid_t pid_ = -1;
  bool ok_ = false;
};

#define REQUIRE_DISPLAY()                                                 \
  do {                                                                    \
    if (!Xvfb::ensure()) GTEST_SKIP() << "no Xvfb (or it did not start)"; \
  } while (0)

bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

// Runs the main loop until `done` or the timeout.
bool pump_until(const std::function<bool()> &done, int timeout_ms = 5000) {
  gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void pump_for(int ms) {
  pump_until([] { return false; }, ms);
}

// ---- Screenshots --------------------------------------------------------------------------------

struct Screen {
  int width = 1024, height = 768;
  std::vector<unsigned char> rgb;
  bool take() {
    std::string file = "/tmp/penlark-shot-" + std::to_string(getpid()) + ".rgb";
    if (!run("import -window root -depth 8 rgb:" + file)) return false;
    std::ifstream in(file, std::ios::binary);
    rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    return rgb.size() == size_t(width * height * 3);
  }
  // The bounding box of the pixels of one colour: x, y, width, height (0 wide when absent).
  std::array<int, 4> box(unsigned char r, unsigned char g, unsigned char b) const {
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char *p = &rgb[size_t(y * width + x) * 3];
        if (p[0] == r && p[1] == g && p[2] == b) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
      }
    if (x1 < 0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  int count(unsigned char r, unsigned char g, unsigned char b) const {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
    return n;
  }
};

// ---- A recording application ---------------------------------------------------------------------

struct Recorder {
  pl_app *app = nullptr;
  pl_window *window = nullptr;
  pl_layer *layer = nullptr;
  pl_text_field *field = nullptr;
  std::function<void()> scenario;
  int started = 0, reopened = 0, opened = 0, updates = 0, draws = 0, closes = 0;
  int draw_closures = 0, draw_closures_destroyed = 0, records_destroyed = 0;
  int undo = 0, quit = 0;
  bool prevent_next_key = false;
  bool leave_running = false;  // the scenario expects the application to end by itself
  bool idle = false;           // updates draw nothing (the frame clock may stop)
  std::vector<double> update_times;
  std::vector<bool> active;  // what active_changed reported, in order
  std::vector<double> scrolled_to, zoomed;
  std::vector<double> covers;  // what the find bar said it covers, in order
  std::vector<int> schemes;  // what color_scheme reported, in order
  std::vector<pl_size> sizes_at_open, resized;
  std::vector<std::string> events;
  std::vector<std::string> presses;  // click count and modifier flags of each press
  std::vector<std::string> texts, commands;
  std::vector<std::string> ranged;  // replacements with a range: "start stop \"text\""
};

Recorder *rec = nullptr;

void record(const char *fmt, double a, double b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  rec->events.emplace_back(buf);
}

void draw_content(void *, pl_draw_context *cx) {
  ++rec->draws;
  pl_size s = window_content_size(rec->window);
  draw_rect(cx, {0, 0}, s, {1, 0, 0, 1});            // red everywhere
  draw_rect(cx, {10, 20}, {100, 50}, {0, 0, 1, 1});  // a blue box
  draw_rect(cx, {-5, -5}, {3000, 3}, {0, 1, 0, 1});  // outside the layer: clipped away
}

void update(void *, double target) {
  ++rec->updates;
  EXPECT_GT(target, 0.0);
  rec->update_times.push_back(target);
  if (rec->idle) return;
  pl_size s = window_content_size(rec->window);
  layer_set_frame(rec->layer, {0, 0, s.width, s.height});
  ++rec->draw_closures;
  layer_update(rec->layer, {draw_content, nullptr, [](void *) { ++rec->draw_closures_destroyed; }});
  window_set_layers(rec->window, &rec->layer, 1);
}

pl_window_callbacks setup(void *, pl_window *) {
  pl_window_callbacks cb{};
  cb.destroy = [](void *) { ++rec->records_destroyed; };
  cb.opened = [](void *) {
    ++rec->opened;
    rec->sizes_at_open.push_back(window_content_size(rec->window));
  };
  cb.resized = [](void *, pl_size s) { rec->resized.push_back(s); };
  cb.update = update;
  cb.close = [](void *) { ++rec->closes; };
  cb.active_changed = [](void *, bool active) { rec->active.push_back(active); };
  cb.scroll_to = [](void *, double offset) { rec->scrolled_to.push_back(offset); };
  cb.zoom = [](void *, double steps) { rec->zoomed.push_back(steps); };
  cb.color_scheme = [](void *, int scheme) { rec->schemes.push_back(scheme); };
  cb.key_down = [](void *, uint16_t code, const char *chars, size_t len, uint32_t mods) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "key %u \"%.*s\" %x", code, int(len), chars, mods);
    rec->events.emplace_back(buf);
    return !std::exchange(rec->prevent_next_key, false);
  };
  cb.mouse_down = [](void *, pl_point p, int clicks, uint32_t mods) {
    record("down %g %g", p.x, p.y);
    char buf[64];
    std::snprintf(buf, sizeof buf, "press %d %x", clicks, mods);
    rec->presses.emplace_back(buf);
  };
  cb.mouse_drag = [](void *, pl_point p) { record("drag %g %g", p.x, p.y); };
  cb.mouse_up = [](void *, pl_point p) { record("up %g %g", p.x, p.y); };
  cb.scroll = [](void *, pl_scroll_event e) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "scroll %g %g %s %d", e.delta_x, e.delta_y, e.precise ? "pixels" : "lines", e.phase);
    rec->events.emplace_back(buf);
  };
  return cb;
}

void open_window() {
  pl_release(rec->window);
  // app_open_window calls `opened`, which reads the size through rec->window.
  rec->window = nullptr;
  struct Hook {
    static pl_window_callbacks fn(void *d, pl_window *w) {
      rec->window = w;
      pl_retain(w);
      return setup(d, w);
    }
  };
  pl_window *w = app_open_window(rec->app, {Hook::fn, nullptr, nullptr});
  pl_release(w);  // rec->window holds the reference taken in the hook
  text_field_activate(rec->window, rec->field);
}

void add_item(pl_menu *menu, const char *title, void (*fn)(void *), const char *key) {
  pl_closure c{fn, nullptr, nullptr};
  pl_menu_item *item = menu_item_create(title, std::strlen(title), fn ? &c : nullptr, key, std::strlen(key));
  menu_add_item(menu, item);
  pl_release(item);
}

void carry(pl_menu *bar, pl_menu *menu) {
  pl_menu_item *blank = menu_item_create_blank();
  menu_add_submenu(blank, menu);
  menu_add_item(bar, blank);
  pl_release(blank);
  pl_release(menu);
}

void build_menus() {
  pl_menu *bar = menu_create();
  pl_menu *app_menu = menu_create();
  add_item(
      app_menu, "About Penlark...", [](void *) { app_show_about(rec->app); }, "");
  add_item(app_menu, "Automatic updates disabled", nullptr, "");
  menu_add_separator(app_menu);
  pl_menu *services = menu_create();
  app_set_services_menu(rec->app, services);
  pl_menu_item *services_item = menu_item_create("Services", 8, nullptr, "", 0);
  menu_add_submenu(services_item, services);
  menu_add_item(app_menu, services_item);
  pl_release(services_item);
  pl_release(services);
  menu_add_separator(app_menu);
  add_item(
      app_menu, "Quit",
      [](void *) {
        ++rec->quit;
        app_quit(rec->app);
      },
      "q");
  carry(bar, app_menu);
  pl_menu *edit = menu_create_with_title("Edit", 4);
  add_item(
      edit, "Undo", [](void *) { ++rec->undo; }, "z");
  add_item(
      edit, "de_DE", [](void *) {}, "");
  carry(bar, edit);
  pl_menu *window = menu_create_with_title("Window", 6);
  app_set_windows_menu(rec->app, window);
  carry(bar, window);
  pl_menu *help = menu_create_with_title("Help", 4);
  app_set_help_menu(rec->app, help);
  carry(bar, help);
  app_set_main_menu(rec->app, bar);
  pl_release(bar);
}

// Runs the application: on launch, menus, a window with a text field, then the scenario.
void run_app(Recorder &r, std::function<void()> scenario) {
  rec = &r;
  r.scenario = std::move(scenario);
  pl_start_closure start{};
  start.fn = [](void *, pl_app *app, pl_closure *started, pl_closure *reopen) {
    rec->app = app;
    *started = {
        [](void *) {
          ++rec->started;
          pl_text_field_callbacks tf{};
          tf.replace = [](void *, const char *t, size_t n, int64_t a, int64_t b) {
            if (a == -1) {
              EXPECT_EQ(b, -1);
              rec->texts.emplace_back(t, n);
            } else {
              rec->ranged.push_back(std::to_string(a) + " " + std::to_string(b) + " \"" + std::string(t, n) + "\"");
            }
          };
          tf.do_command = [](void *, const char *s, size_t n) { rec->commands.emplace_back(s, n); };
          rec->field = text_field_create(tf);
          rec->layer = layer_create();
          open_window();
          build_menus();
          rec->scenario();
          // Also when the scenario stopped at a failed assertion.
          if (!rec->leave_running) app_quit(rec->app);
        },
        nullptr, nullptr};
    *reopen = {[](void *) {
                 ++rec->reopened;
                 open_window();
               },
               nullptr, nullptr};
  };
  app_run(start);
  pl_release(r.window);
  pl_release(r.layer);
  pl_release(r.field);
  r.window = nullptr;
  r.layer = nullptr;
  r.field = nullptr;
  rec = nullptr;
}

GtkWindow *gtk_window_of(pl_window *w) {
  GtkWidget *content = penlark::gtk::window_content_widget(w);
  return content ? GTK_WINDOW(gtk_widget_get_root(content)) : nullptr;
}

bool content_is(double w, double h) {
  pl_size s = window_content_size(rec->window);
  return s.width == w && s.height == h;
}

// Where the content lies on the screen: the red it is filled with.
std::array<int, 4> content_on_screen(Screen &screen) {
  EXPECT_TRUE(screen.take());
  return screen.box(255, 0, 0);
}

// ---- Tests ---------------------------------------------------------------------------------------

TEST(Gtk_window, OpensWithA600By400ContentThatDrawsItsLayersEveryFrame) {
  REQUIRE_DISPLAY();
  Recorder r;
  Screen screen;
  std::array<int, 4> red{}, blue{};
  int green = -1;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 3 && content_is(600, 400); })) << rec->draws;
    int updates = rec->updates;
    // The frame clock keeps calling update without any input (how fast depends on the load).
    EXPECT_TRUE(pump_until([&] { return rec->updates - updates >= 5; })) << "the frame clock drives update";
    red = content_on_screen(screen);
    blue = screen.box(0, 0, 255);
    green = screen.count(0, 255, 0);

    // The menubar: the application menu under the program's name, then Edit, Window and Help;
    // items with a callback are actions with their Ctrl accelerators, the others are inert.
    GtkApplication *gtk = penlark::gtk::app_gtk(rec->app);
    GMenuModel *bar = gtk_application_get_menubar(gtk);
    ASSERT_EQ(g_menu_model_get_n_items(bar), 4);
    gchar *label = nullptr;
    g_menu_model_get_item_attribute(bar, 0, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    EXPECT_STREQ(label, "Penlark");
    g_free(label);
    GMenuModel *edit = g_menu_model_get_item_link(bar, 1, G_MENU_LINK_SUBMENU);
    GMenuModel *edit_section = g_menu_model_get_item_link(edit, 0, G_MENU_LINK_SECTION);
    gchar *action = nullptr;
    ASSERT_TRUE(g_menu_model_get_item_attribute(edit_section, 0, G_MENU_ATTRIBUTE_ACTION, "s", &action));
    gchar **accels = gtk_application_get_accels_for_action(gtk, action);
    ASSERT_TRUE(accels && accels[0]);
    EXPECT_STREQ(accels[0], "<Control>z");
    g_strfreev(accels);
    g_action_group_activate_action(G_ACTION_GROUP(gtk), action + strlen("app."), nullptr);
    EXPECT_EQ(rec->undo, 1);
    g_free(action);
    g_object_unref(edit_section);
    g_object_unref(edit);
    GMenuModel *app_menu = g_menu_model_get_item_link(bar, 0, G_MENU_LINK_SUBMENU);
    EXPECT_EQ(g_menu_model_get_n_items(app_menu), 3) << "three sections around the separators";
    GMenuModel *first = g_menu_model_get_item_link(app_menu, 0, G_MENU_LINK_SECTION);
    ASSERT_TRUE(g_menu_model_get_item_attribute(first, 1, G_MENU_ATTRIBUTE_ACTION, "s", &action));
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(gtk), action + strlen("app.")))
        << "Automatic updates disabled is inert";
    g_free(action);
    g_object_unref(first);
    g_object_unref(app_menu);

    EXPECT_EQ(rec->started, 1);
    EXPECT_EQ(rec->opened, 1);
    app_quit(rec->app);
  });
  ASSERT_EQ(r.sizes_at_open.size(), 1u);
  EXPECT_EQ(r.sizes_at_open[0].width, 600);
  EXPECT_EQ(r.sizes_at_open[0].height, 400);
  // The screen shows the layer at 600 x 400 and the box at its place inside it.
  EXPECT_EQ(red[2], 600);
  EXPECT_EQ(red[3], 400);
  EXPECT_EQ(blue[0] - red[0], 10);
  EXPECT_EQ(blue[1] - red[1], 20);
  EXPECT_EQ(blue[2], 100);
  EXPECT_EQ(blue[3], 50);
  EXPECT_EQ(green, 0) << "drawing outside the layer is clipped";
  // Every installed draw callback was destroyed once: replaced ones, and the last with its layer.
  EXPECT_EQ(r.draw_closures_destroyed, r.draw_closures);
  EXPECT_EQ(r.records_destroyed, 1);
  EXPECT_EQ(r.closes, 0) << "quitting does not report a user's close";
}

TEST(Gtk_window, DeliversPointerScrollKeysAndTextInput) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 2 && content_is(600, 400); }));
    pump_for(100);
    Screen screen;
    auto c = content_on_screen(screen);
    ASSERT_EQ(c[2], 600);
    auto at = [&](int x, int y) { return std::to_string(c[0] + x) + " " + std::to_string(c[1] + y); };

    rec->events.clear();
    ASSERT_TRUE(run("xdotool mousemove " + at(100, 50) + " click 1"));
    ASSERT_TRUE(run("xdotool mousemove " + at(20, 390) + " mousedown 1 mousemove " + at(30, 380) + " mousemove " +
                    at(40, 370) + " mouseup 1"));
    ASSERT_TRUE(pump_until([] { return rec->events.size() >= 5; }));
    pump_for(100);
    std::vector<std::string> expected_pointer = {"down 100 350", "up 100 350", "down 20 10", "drag 40 30", "up 40 30"};
    std::vector<std::string> pointer;
    for (const std::string &e : rec->events)
      if (e != "drag 30 20") pointer.push_back(e);  // intermediate motion may be merged
    EXPECT_EQ(pointer, expected_pointer);
    // A press far from the one before counts one click; one soon after and near it, two; the
    // modifiers held come along.
    rec->presses.clear();
    ASSERT_TRUE(run("xdotool mousemove " + at(200, 50) + " click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(run("xdotool mousemove " + at(300, 50) + " keydown shift click 1 keyup shift"));
    ASSERT_TRUE(pump_until([] { return rec->presses.size() >= 3; }));
    EXPECT_EQ(rec->presses, (std::vector<std::string>{"press 1 0", "press 2 0", "press 1 20000"}));
    ASSERT_TRUE(pump_until([] { return !rec->events.empty() && rec->events.back() == "up 300 350"; }));

    rec->events.clear();
    ASSERT_TRUE(run("xdotool click 5 click 4"));
    ASSERT_TRUE(pump_until([] { return rec->events.size() >= 2; }));
    EXPECT_EQ(rec->events, (std::vector<std::string>{"scroll 0 -1 lines 0", "scroll 0 1 lines 0"}));

    // Typing and editing keys: key_down first (evdev codes, characters, flags), then the
    // text field receives committed text or the selector.
    rec->events.clear();
    ASSERT_TRUE(run("xdotool type --delay 50 a"));
    ASSERT_TRUE(run("xdotool key ctrl+a shift+Left BackSpace Return"));
    ASSERT_TRUE(pump_until([] { return rec->commands.size() >= 4; }));
    EXPECT_EQ(rec->texts, std::vector<std::string>{"a"});
    EXPECT_EQ(rec->commands, (std::vector<std::string>{
                                 "selectAll:", "moveLeftAndModifySelection:", "deleteBackward:", "insertNewline:"}));
    ASSERT_FALSE(rec->events.empty());
    EXPECT_EQ(rec->events[0], "key 30 \"a\" 0");
    EXPECT_NE(std::find(rec->events.begin(), rec->events.end(), "key 30 \"a\" 40000"), rec->events.end());
    EXPECT_NE(std::find(rec->events.begin(), rec->events.end(), "key 105 \"\" 20000"), rec->events.end());

    // A key the core keeps (prevent default) never reaches text input.
    rec->prevent_next_key = true;
    ASSERT_TRUE(run("xdotool type --delay 50 x"));
    pump_for(150);
    EXPECT_EQ(rec->texts, std::vector<std::string>{"a"});

    // Hovering the menubar takes the keyboard focus; it comes back to the content.
    ASSERT_TRUE(run("xdotool mousemove " + std::to_string(c[0] + 20) + " " + std::to_string(c[1] - 8)));
    pump_for(300);
    ASSERT_TRUE(run("xdotool mousemove " + at(300, 200)));
    pump_for(100);
    ASSERT_TRUE(run("xdotool type --delay 50 b"));
    ASSERT_TRUE(pump_until([] { return rec->texts.size() >= 2; }, 2000));
    EXPECT_EQ(rec->texts.back(), "b");

    // The menu accelerator quits.
    ASSERT_TRUE(run("xdotool key ctrl+q"));
    ASSERT_TRUE(pump_until([] { return rec->quit == 1; }));
  });
  EXPECT_EQ(r.quit, 1);
}

// An input method reads the text around the caret as the core last reported it and deletes
// around the caret by characters; the field gets the deletion as a replace of that span.
TEST(Gtk_window, InputMethodsReadAndDeleteTheTextAroundTheCaret) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    GtkIMContext *im = penlark::gtk::text_input_context(penlark::gtk::window_text_input(rec->window));
    ASSERT_NE(im, nullptr);
    gboolean handled = TRUE;
    g_signal_emit_by_name(im, "retrieve-surrounding", &handled);
    EXPECT_FALSE(handled) << "nothing was reported yet";

    // "año nuevo" starting at field index 100, the caret at its end, "nuevo" selected.
    const std::string piece = "año nuevo";
    text_field_set_surrounding(rec->window, piece.data(), piece.size(), 10, 5, 100);
    char *text = nullptr;
    int cursor = -1, anchor = -1;
    ASSERT_TRUE(gtk_im_context_get_surrounding_with_selection(im, &text, &cursor, &anchor));
    EXPECT_STREQ(text, "año nuevo");
    EXPECT_EQ(cursor, 10);
    EXPECT_EQ(anchor, 5);
    g_free(text);

    // Two characters before the caret; then "ñ" (one character, two bytes) eight before it.
    g_signal_emit_by_name(im, "delete-surrounding", -2, 2, &handled);
    EXPECT_TRUE(handled);
    g_signal_emit_by_name(im, "delete-surrounding", -8, 1, &handled);
    // A request beyond the piece is cut to it.
    g_signal_emit_by_name(im, "delete-surrounding", -3, 50, &handled);
    EXPECT_EQ(rec->ranged, (std::vector<std::string>{"108 110 \"\"", "101 103 \"\"", "107 110 \"\""}));
    EXPECT_TRUE(rec->texts.empty());
  });
}

// The first widget of that type at or under `widget`, or nullptr.
GtkWidget *widget_of_type(GtkWidget *widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  for (GtkWidget *c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget *found = widget_of_type(c, type)) return found;
  return nullptr;
}

// The text view under `widget` whose text is `text`, or nullptr.
GtkTextView *text_view_showing(GtkWidget *widget, const char *text) {
  if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar *shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    const bool same = std::strcmp(shown, text) == 0;

    g_free(shown);
    if (same) return GTK_TEXT_VIEW(widget);
  }
  for (GtkWidget *c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
    if (GtkTextView *found = text_view_showing(c, text)) return found;
  return nullptr;
}

// The About dialog: the program's icon from its built-in resources (nothing is installed
// here), the version it was built as, a description, the licence and no website.
TEST(Gtk_window, AboutShowsTheBuiltInIconVersionAndLicence) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    app_show_about(rec->app);
    GtkAboutDialog *about = nullptr;
    GListModel *toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto *w = static_cast<GtkWindow *>(g_list_model_get_item(toplevels, i));
      if (GTK_IS_ABOUT_DIALOG(w)) about = GTK_ABOUT_DIALOG(w);
      g_object_unref(w);
    }
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(gtk_about_dialog_get_version(about), PENLARK_EXPECTED_VERSION);
    EXPECT_GT(std::strlen(gtk_about_dialog_get_comments(about)), 10u);
    EXPECT_EQ(gtk_about_dialog_get_website(about), nullptr);
    const char *license = gtk_about_dialog_get_license(about);
    EXPECT_TRUE(gtk_about_dialog_get_license_type(about) != GTK_LICENSE_UNKNOWN || (license && *license));
    if (gtk_about_dialog_get_license_type(about) == GTK_LICENSE_CUSTOM) {
      // The licence's page shows the whole text inside the dialog: its line wraps.
      GtkStack *pages = GTK_STACK(widget_of_type(GTK_WIDGET(about), GTK_TYPE_STACK));
      ASSERT_NE(pages, nullptr);
      gtk_stack_set_visible_child_name(pages, "license");
      GtkTextView *view = nullptr;
      ASSERT_TRUE(pump_until([&] {
        view = text_view_showing(GTK_WIDGET(about), license);
        return view && gtk_widget_get_mapped(GTK_WIDGET(view)) && gtk_widget_get_width(GTK_WIDGET(view)) > 0;
      }));
      pump_for(100);
      GtkTextIter line_end, end;
      gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &line_end);
      gtk_text_buffer_get_end_iter(gtk_text_view_get_buffer(view), &end);
      gtk_text_view_forward_display_line_end(view, &line_end);
      EXPECT_LT(gtk_text_iter_get_offset(&line_end), gtk_text_iter_get_offset(&end))
          << "the licence is one unbroken line";
      GdkRectangle last{};
      gtk_text_view_get_iter_location(view, &end, &last);
      EXPECT_LE(last.x, gtk_widget_get_width(GTK_WIDGET(view))) << "the licence runs past the dialog's edge";
    }

    const char *icon = gtk_about_dialog_get_logo_icon_name(about);
    ASSERT_NE(icon, nullptr);
    GtkIconTheme *theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(about)));
    for (int size : {128, 48}) {
      GtkIconPaintable *found = gtk_icon_theme_lookup_icon(theme, icon, nullptr, size, 1, GTK_TEXT_DIR_NONE,
                                                           static_cast<GtkIconLookupFlags>(0));
      GFile *file = gtk_icon_paintable_get_file(found);
      gchar *uri = file ? g_file_get_uri(file) : nullptr;
      EXPECT_EQ(std::string(uri ? uri : "").rfind("resource:///org/penlark/Penlark/icons/", 0), 0u)
          << (uri ? uri : "(no file)") << " at " << size;
      g_free(uri);
      if (file) g_object_unref(file);
      g_object_unref(found);
    }
  });
}

// The window tells the core when it stops being the active window and when it is again; the
// caret's blinking follows GTK's settings.
TEST(Gtk_window, ReportsTheActiveWindowAndTheCaretBlinkSettings) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    GtkWindow *window = gtk_window_of(rec->window);
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(window); })) << "the window never became active";
    pump_for(50);
    rec->active.clear();
    // Another window takes the keyboard, then this one gets it back.
    GtkWidget *other = gtk_window_new();
    gtk_window_present(GTK_WINDOW(other));
    EXPECT_TRUE(pump_until([&] { return !rec->active.empty() && !rec->active.back(); }))
        << "no report of the window becoming inactive";
    EXPECT_FALSE(gtk_window_is_active(window));
    // As a user's click would, now: a plain present would ask with the time of the last input
    // GDK saw, which may be an earlier test's, and the X server ignores a focus request older
    // than the last change of focus.
    gtk_window_present_with_time(window, gdk_x11_get_server_time(gtk_native_get_surface(GTK_NATIVE(window))));
    EXPECT_TRUE(pump_until([&] { return !rec->active.empty() && rec->active.back(); }))
        << "no report of the window becoming active again";
    gtk_window_destroy(GTK_WINDOW(other));

    GtkSettings *settings = gtk_widget_get_settings(penlark::gtk::window_content_widget(rec->window));
    g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", 800, "gtk-cursor-blink-timeout", 3,
                 nullptr);
    pl_caret_blink blink = window_caret_blink(rec->window);
    EXPECT_TRUE(blink.blinks);
    EXPECT_DOUBLE_EQ(blink.cycle, 0.8);
    EXPECT_DOUBLE_EQ(blink.timeout, 3);
    g_object_set(settings, "gtk-cursor-blink", FALSE, nullptr);
    EXPECT_FALSE(window_caret_blink(rec->window).blinks);
  });
}

// A frame asked for at a time comes then, though the frame clock stopped when frames drew
// nothing, and none comes before it.
TEST(Gtk_window, AFrameAskedForAtATimeComesThen) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
    rec->idle = true;
    // The clock stops once frames draw nothing.
    int updates = -1;
    ASSERT_TRUE(pump_until([&] {
      const int before = rec->updates;
      pump_for(100);
      return std::exchange(updates, rec->updates) == before && rec->updates == before;
    }));
    rec->update_times.clear();
    const double now = double(g_get_monotonic_time()) / G_USEC_PER_SEC;
    window_request_frame_at(rec->window, now + 0.3);
    pump_for(200);
    EXPECT_TRUE(rec->update_times.empty()) << "a frame came " << rec->update_times.front() - now << " s after";
    ASSERT_TRUE(pump_until([] { return !rec->update_times.empty(); }, 2000)) << "the frame asked for never came";
    EXPECT_GE(rec->update_times.front(), now + 0.3);
    // A request replaced by a later one: only the later one's frame comes.
    rec->update_times.clear();
    const double then = double(g_get_monotonic_time()) / G_USEC_PER_SEC;
    window_request_frame_at(rec->window, then + 0.2);
    window_request_frame_at(rec->window, then + 0.5);
    pump_for(350);
    EXPECT_TRUE(rec->update_times.empty());
    ASSERT_TRUE(pump_until([] { return !rec->update_times.empty(); }, 2000));
    EXPECT_GE(rec->update_times.front(), then + 0.5);
  });
}

// A menu model's items, sections flattened: label and action ("" when inert), and submenus.
struct Menu_entry {
  std::string label, action;
  GMenuModel *submenu = nullptr;
};
std::vector<Menu_entry> entries_of(GMenuModel *model) {
  std::vector<Menu_entry> out;
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    if (GMenuModel *section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      for (Menu_entry &e : entries_of(section)) out.push_back(e);
      g_object_unref(section);
      continue;
    }
    Menu_entry e;
    gchar *label = nullptr, *action = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
    e.label = label ? label : "";
    e.action = action ? action : "";
    g_free(label);
    g_free(action);
    e.submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU);
    if (e.submenu) g_object_unref(e.submenu);  // the model keeps it
    out.push_back(e);
  }
  return out;
}

const Menu_entry *entry_named(const std::vector<Menu_entry> &entries, const std::string &label) {
  for (const Menu_entry &e : entries)
    if (e.label == label) return &e;
  return nullptr;
}

std::vector<std::string> labels_of(GMenuModel *model) {
  std::vector<std::string> out;
  for (const Menu_entry &e : entries_of(model)) out.push_back(e.label);
  return out;
}

void activate(const std::string &detailed) {
  GtkApplication *gtk = penlark::gtk::app_gtk(rec->app);
  ASSERT_EQ(detailed.rfind("app.", 0), 0u) << detailed;
  g_action_group_activate_action(G_ACTION_GROUP(gtk), detailed.c_str() + 4, nullptr);
}

// Collects the titles and accelerators of a shortcuts window's rows.
void shortcut_rows(GtkWidget *widget, std::map<std::string, std::string> &rows) {
  if (GTK_IS_SHORTCUTS_SHORTCUT(widget)) {
    gchar *title = nullptr, *accel = nullptr;
    g_object_get(widget, "title", &title, "accelerator", &accel, nullptr);
    rows[title ? title : ""] = accel ? accel : "";
    g_free(title);
    g_free(accel);
  }
  for (GtkWidget *c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) shortcut_rows(c, rows);
}

// The menus the platform fills: Services is inert (there are none here); Window offers
// Minimise and the window itself; Help offers Keyboard Shortcuts, a window listing every key.
TEST(Gtk_window, PlatformMenusOfferMinimiseTheWindowAndKeyboardShortcuts) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
    pump_for(50);  // the menubar is rebuilt when idle
    GMenuModel *bar = gtk_application_get_menubar(penlark::gtk::app_gtk(rec->app));
    const std::vector<Menu_entry> top = entries_of(bar);
    EXPECT_EQ(labels_of(bar), (std::vector<std::string>{"Penlark", "Edit", "Window", "Help"}));

    const Menu_entry *app_menu = entry_named(top, "Penlark");
    ASSERT_TRUE(app_menu && app_menu->submenu);
    const std::vector<Menu_entry> app_items = entries_of(app_menu->submenu);
    const Menu_entry *services = entry_named(app_items, "Services");
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->submenu, nullptr) << "an empty Services submenu";
    ASSERT_EQ(services->action.rfind("app.", 0), 0u) << services->action;
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(penlark::gtk::app_gtk(rec->app)),
                                                   services->action.c_str() + 4));

    const Menu_entry *window_menu = entry_named(top, "Window");
    ASSERT_TRUE(window_menu && window_menu->submenu);
    const std::vector<Menu_entry> window_items = entries_of(window_menu->submenu);
    EXPECT_EQ(labels_of(window_menu->submenu), (std::vector<std::string>{"Minimise", "Penlark"}));
    const Menu_entry *help_menu = entry_named(top, "Help");
    ASSERT_TRUE(help_menu && help_menu->submenu);
    const std::vector<Menu_entry> help_items = entries_of(help_menu->submenu);
    EXPECT_EQ(labels_of(help_menu->submenu), (std::vector<std::string>{"Keyboard Shortcuts"}));
    ASSERT_EQ(window_items.size(), 2u);
    ASSERT_EQ(help_items.size(), 1u);

    // The window entry brings the window forward, or opens it again once closed.
    activate(window_items[1].action);
    pump_for(50);
    EXPECT_EQ(rec->reopened, 0);
    gtk_window_close(gtk_window_of(rec->window));
    pump_for(50);
    activate(window_items[1].action);
    EXPECT_TRUE(pump_until([] { return rec->reopened == 1 && rec->draws >= 1 && gtk_window_of(rec->window); }));

    // Keyboard Shortcuts lists the menu keys and every binding of the key table.
    activate(help_items[0].action);
    GtkWindow *shortcuts = nullptr;
    GListModel *toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto *w = static_cast<GtkWindow *>(g_list_model_get_item(toplevels, i));
      if (GTK_IS_SHORTCUTS_WINDOW(w)) shortcuts = w;
      g_object_unref(w);
    }
    ASSERT_NE(shortcuts, nullptr);
    std::map<std::string, std::string> rows;
    shortcut_rows(GTK_WIDGET(shortcuts), rows);
    EXPECT_EQ(rows["Quit"], "<Control>q");
    EXPECT_EQ(rows["Undo"], "<Control>z");
    EXPECT_EQ(rows["Minimise"], "<Control>m");
    EXPECT_EQ(rows["Keyboard Shortcuts"], "<Control>question");
    std::string listed;
    for (const auto &[title, accels] : rows) listed += " " + accels + " ";
    for (const penlark::gtk::Key_binding &b : penlark::gtk::key_bindings())
      EXPECT_NE(listed.find(" " + b.accelerator + " "), std::string::npos) << b.accelerator << " " << b.selector;
    EXPECT_EQ(rows["New paragraph"], "Return <Shift>Return");
    EXPECT_EQ(rows["Previous match"], "<Shift>F3 <Shift>Return");
    EXPECT_EQ(rows["Context menu"], "<Shift>F10 Menu");
    EXPECT_EQ(rows["Select every occurrence"], "<Control><Shift>l");
    EXPECT_EQ(rows["Add a caret on the line below"], "<Shift><Alt>Down");

    // Minimise asks for the window to be minimised (there is no window manager here to do it).
    activate(window_items[0].action);
    pump_for(50);
  });
}

// The menu rows of a window's menubar (the buttons inside its menus' popovers), by label.
void menu_rows(GtkWidget *widget, std::map<std::string, GtkWidget *> &rows) {
  if (std::strcmp(G_OBJECT_TYPE_NAME(widget), "GtkModelButton") == 0) {
    gchar *text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    if (text) rows[text] = widget;
    g_free(text);
  }
  for (GtkWidget *c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) menu_rows(c, rows);
}

// An item that does nothing is drawn greyed, as GTK draws an insensitive row; one that works
// is not.
TEST(Gtk_window, MenuItemsThatDoNothingAreGreyed) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
    pump_for(50);  // the menubar is rebuilt when idle
    std::map<std::string, GtkWidget *> rows;
    ASSERT_TRUE(pump_until([&] {
      rows.clear();
      menu_rows(GTK_WIDGET(gtk_window_of(rec->window)), rows);
      return rows.count("Quit") > 0;
    }));
    const std::pair<const char *, bool> cases[] = {
        {"About Penlark...", true}, {"Automatic updates disabled", false}, {"Services", false}, {"Quit", true}};
    for (const auto &[label, works] : cases) {
      ASSERT_EQ(rows.count(label), 1u) << label;
      EXPECT_EQ(gtk_widget_is_sensitive(rows[label]), works) << label;
    }
  });
}

void label_texts(GtkWidget *widget, std::vector<std::string> &texts) {
  if (GTK_IS_LABEL(widget)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
  for (GtkWidget *c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) label_texts(c, texts);
}

// A title is shown as it is: an underscore in it is no mnemonic (a language's tag, "de_DE").
TEST(Gtk_window, MenuTitlesShowTheirUnderscores) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
    pump_for(50);  // the menubar is rebuilt when idle
    std::vector<std::string> texts;
    ASSERT_TRUE(pump_until([&] {
      texts.clear();
      label_texts(GTK_WIDGET(gtk_window_of(rec->window)), texts);
      return std::find(texts.begin(), texts.end(), "Undo") != texts.end();
    }));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "de_DE"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "deDE"), texts.end());
  });
}

// A private session bus, started once per process: GLib keeps its connection to the session
// bus for the life of the process, and a bus that went away would end the process. Under
// CTest every test runs in a process of its own.
class Session_bus {
 public:
  static const std::string &address() {
    static Session_bus bus;
    return bus.address_;
  }

 private:
  Session_bus() {
    gchar *path = g_find_program_in_path("dbus-daemon");
    if (!path) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      std::string print = "--print-address=" + std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(path, "dbus-daemon", "--session", "--nofork", print.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    g_free(path);
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
  }
  ~Session_bus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string address_;
  pid_t pid_ = -1;
};

// The unique name of the connection that owns `name` on the bus, or "" when none does.
std::string name_owner(GDBusConnection *connection, const std::string &name) {
  GVariant *reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return "";
  const gchar *owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string out = owner;
  g_variant_unref(reply);
  return out;
}

// Starts this test program as a second editor of `dir` (see lock_test.cpp).
pid_t start_second_editor(const std::string &dir, const std::string &bus) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("PENLARK_TEST_LOCK_DIR", dir.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    execl("/proc/self/exe", "test_gtk", static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}

// Nothing holds the application: closing its window ends it by itself, as other Linux editors
// end with their last window, whether or not a session bus could reach it. (Without a bus
// first: GLib keeps the first bus it connects to for the life of the process.)
TEST(Gtk_window, ClosingTheWindowEndsTheApplicationWithOrWithoutASessionBus) {
  REQUIRE_DISPLAY();
  if (GDBusConnection *connected = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_object_unref(connected);
    GTEST_SKIP() << "this process is already connected to a session bus (run the test alone)";
  }
  const std::string &bus = Session_bus::address();
  if (bus.empty()) GTEST_SKIP() << "no dbus-daemon";
  for (const bool on_a_bus : {false, true}) {
    SCOPED_TRACE(on_a_bus ? "on a session bus" : "without a session bus");
    if (on_a_bus) setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    Recorder r;
    bool timed_out = false;
    guint timeout = 0;
    run_app(r, [&] {
      ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
      EXPECT_EQ(g_application_get_dbus_connection(G_APPLICATION(penlark::gtk::app_gtk(rec->app))) != nullptr, on_a_bus);
      timeout = g_timeout_add(
          5000,
          [](gpointer flag) {
            *static_cast<bool *>(flag) = true;
            app_quit(rec->app);
            return G_SOURCE_REMOVE;
          },
          &timed_out);
      gtk_window_close(gtk_window_of(rec->window));
      rec->leave_running = true;  // no Quit from the test: the application must end by itself
    });
    if (!timed_out) g_source_remove(timeout);
    EXPECT_FALSE(timed_out) << "the application kept running without a window";
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(r.quit, 0);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/penlark-test-bus", 1);
}

// Launching the program again activates the application: a visible window comes forward; with
// none visible, the core is asked for one (reopen).
TEST(Gtk_window, ActivationBringsTheWindowForwardOrAsksTheCoreForOne) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1 && content_is(600, 400); }));
    GtkApplication *gtk = penlark::gtk::app_gtk(rec->app);

    // Launching again with the window visible: nothing is reopened.
    g_application_activate(G_APPLICATION(gtk));
    pump_for(50);
    EXPECT_EQ(rec->reopened, 0);

    // Scroll gestures: begin, changes and end carry the phase codes 1, 2, 3; a wheel 0.
    GtkWidget *content = penlark::gtk::window_content_widget(rec->window);
    GListModel *controllers = gtk_widget_observe_controllers(content);
    GtkEventController *scroll = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
      auto *c = static_cast<GtkEventController *>(g_list_model_get_item(controllers, i));
      if (GTK_IS_EVENT_CONTROLLER_SCROLL(c)) scroll = c;
      g_object_unref(c);
    }
    g_object_unref(controllers);
    ASSERT_NE(scroll, nullptr);
    rec->events.clear();
    gboolean handled = FALSE;
    g_signal_emit_by_name(scroll, "scroll-begin");
    g_signal_emit_by_name(scroll, "scroll", 0.0, 3.0, &handled);
    g_signal_emit_by_name(scroll, "scroll", 1.0, 2.0, &handled);
    g_signal_emit_by_name(scroll, "scroll-end");
    g_signal_emit_by_name(scroll, "scroll", 0.0, 1.0, &handled);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"scroll 0 -3 lines 1", "scroll -1 -2 lines 2",
                                                     "scroll 0 0 pixels 3", "scroll 0 -1 lines 0"}));

    window_set_cursor(rec->window, 1);
    EXPECT_STREQ(gtk_widget_get_cursor(penlark::gtk::window_content_widget(rec->window))
                     ? gdk_cursor_get_name(gtk_widget_get_cursor(penlark::gtk::window_content_widget(rec->window)))
                     : "",
                 "text");

    gtk_window_close(gtk_window_of(rec->window));
    pump_for(50);
    EXPECT_EQ(rec->closes, 1);
    EXPECT_EQ(rec->records_destroyed, 1) << "the window's callbacks die with it";
    EXPECT_EQ(gtk_window_of(rec->window), nullptr);
    // The handle outlives the window.
    EXPECT_EQ(window_content_size(rec->window).width, 600);
    window_set_cursor(rec->window, 2);
    window_set_layers(rec->window, &rec->layer, 1);

    // Launching again without a visible window reopens, once; the new window opens at its size.
    rec->resized.clear();
    g_application_activate(G_APPLICATION(gtk));
    EXPECT_EQ(rec->reopened, 1);
    ASSERT_TRUE(pump_until([] { return !rec->resized.empty() && rec->draws > 0; }));
    pump_for(100);
    ASSERT_FALSE(rec->resized.empty());
    EXPECT_EQ(rec->resized.front().width, 600);
    EXPECT_EQ(rec->resized.front().height, 400);
    EXPECT_TRUE(content_is(600, 400));
    g_application_activate(G_APPLICATION(gtk));
    EXPECT_EQ(rec->reopened, 1);
    EXPECT_EQ(rec->started, 1);

    // About shows the program's About dialog.
    app_show_about(rec->app);
    bool about = false;
    GListModel *toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto *w = static_cast<GtkWindow *>(g_list_model_get_item(toplevels, i));
      if (GTK_IS_ABOUT_DIALOG(w))
        about = about || std::strcmp(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(w)), "Penlark") == 0;
      g_object_unref(w);
    }
    EXPECT_TRUE(about);

    // Full keyboard access follows GTK's caret-navigation setting.
    GtkSettings *settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-keynav-use-caret", FALSE, nullptr);
    EXPECT_FALSE(app_is_full_keyboard_access_enabled(rec->app));
    g_object_set(settings, "gtk-keynav-use-caret", TRUE, nullptr);
    EXPECT_TRUE(app_is_full_keyboard_access_enabled(rec->app));
    app_quit(rec->app);
  });
  EXPECT_EQ(r.records_destroyed, 2);
  EXPECT_EQ(r.closes, 1);
}

TEST(Gtk_window, SecondLaunchOfTheSameDocumentHandsOverToTheRunningEditor) {
  REQUIRE_DISPLAY();
  const std::string &bus = Session_bus::address();
  if (bus.empty()) GTEST_SKIP() << "no dbus-daemon";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  const penlark::testing::Temp_dir scratch("penlark-handover");
  const std::string &dir = scratch.path();
  const auto lock = penlark::Persist::Directory_lock::take(dir);
  ASSERT_TRUE(lock);
  penlark::gtk::edit_data_dir(dir.c_str());

  Recorder r;
  std::vector<int> results;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
    // Registered under the desktop entry's name, and reached for this directory by its own.
    GApplication *application = G_APPLICATION(penlark::gtk::app_gtk(rec->app));
    EXPECT_STREQ(g_application_get_application_id(application), "org.penlark.Penlark");
    GDBusConnection *connection = g_application_get_dbus_connection(application);
    ASSERT_NE(connection, nullptr);
    for (const std::string &name :
         {std::string("org.penlark.Penlark"), penlark::gtk::bus_name_for_data_dir(dir.c_str())})
      EXPECT_EQ(name_owner(connection, name), g_dbus_connection_get_unique_name(connection)) << name;
    auto second = [&] {
      pid_t pid = start_second_editor(dir, bus);
      int status = -1;
      // The running editor answers the newcomer over the bus while it waits.
      EXPECT_TRUE(pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000));
      results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    };
    second();  // window visible: brought forward, nothing reopened
    pump_for(100);
    EXPECT_EQ(rec->reopened, 0);
    gtk_window_close(gtk_window_of(rec->window));
    pump_for(50);
    second();  // no window: the core reopens one
    EXPECT_TRUE(pump_until([] { return rec->reopened == 1; }));
  });
  // Once the application has ended (while the program finishes its last save), it answers for
  // nothing: a start for the directory is not handed to an editor that can no longer answer.
  if (GDBusConnection *connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    for (const std::string &name :
         {std::string("org.penlark.Penlark"), penlark::gtk::bus_name_for_data_dir(dir.c_str())})
      EXPECT_EQ(name_owner(connection, name), "") << name;
    g_object_unref(connection);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/penlark-test-bus", 1);
  int handed_over = static_cast<int>(penlark::gtk::Data_dir_lock::handed_over);
  EXPECT_EQ(results, (std::vector<int>{handed_over, handed_over}));
  EXPECT_EQ(r.started, 1);
}

// A process that holds the lock of `dir` (and is on no bus) until it is killed.
struct Lock_holder {
  explicit Lock_holder(const std::string &dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fds[0]);
      const auto lock = penlark::Persist::Directory_lock::take(dir);
      char ok = lock ? 1 : 0;
      if (write(fds[1], &ok, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(fds[1]);
    char ok = 0;
    held = read(fds[0], &ok, 1) == 1 && ok == 1;
    close(fds[0]);
  }
  ~Lock_holder() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
  bool held = false;
};

// This process edits X on the bus; another editor (unreachable) holds Y. A start for Y must
// not hand over to the editor of X; a start for a directory nobody edits starts normally.
TEST(Gtk_window, SecondLaunchHandsOverOnlyToTheEditorOfTheSameDirectory) {
  REQUIRE_DISPLAY();
  const std::string &bus = Session_bus::address();
  if (bus.empty()) GTEST_SKIP() << "no dbus-daemon";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  const penlark::testing::Temp_dir scratch("penlark-owner");
  const std::string &root = scratch.path();
  const std::string x = root + "/x", y = root + "/y", nobody = root + "/nobody/data";
  Lock_holder other(y);
  ASSERT_TRUE(other.held);
  const auto lock = penlark::Persist::Directory_lock::take(x);
  ASSERT_TRUE(lock);
  penlark::gtk::edit_data_dir(x.c_str());
  EXPECT_NE(penlark::gtk::bus_name_for_data_dir(x.c_str()), penlark::gtk::bus_name_for_data_dir(y.c_str()));
  EXPECT_EQ(penlark::gtk::bus_name_for_data_dir(nobody.c_str()), "") << "no directory yet: nobody edits it";

  Recorder r;
  std::vector<int> results;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
    for (const std::string &dir : {y, nobody}) {
      pid_t pid = start_second_editor(dir, bus);
      int status = -1;
      EXPECT_TRUE(pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000));
      results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    pump_for(100);
    EXPECT_EQ(rec->reopened, 0);
  });
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/penlark-test-bus", 1);
  EXPECT_EQ(results, (std::vector<int>{static_cast<int>(penlark::gtk::Data_dir_lock::refused),
                                       static_cast<int>(penlark::gtk::Data_dir_lock::acquired)}));
}

// Run in a fresh process of this program: an editor of the directory PENLARK_TEST_EDITOR_DIR,
// with a window, on the bus of its environment. It exits with status 7 when the application is
// activated again (a second start handed over to it), 10 when it cannot take the directory and
// 11 when it is registered under another id.
struct Editor_child {
  Editor_child() {
    const char *dir = std::getenv("PENLARK_TEST_EDITOR_DIR");
    if (!dir) return;
    static auto lock = penlark::Persist::Directory_lock::take(dir);
    if (!lock) _exit(10);
    penlark::gtk::edit_data_dir(dir);
    pl_start_closure start{};
    start.fn = [](void *, pl_app *app, pl_closure *started, pl_closure *) {
      GtkApplication *gtk = penlark::gtk::app_gtk(app);
      if (std::strcmp(g_application_get_application_id(G_APPLICATION(gtk)), "org.penlark.Penlark") != 0) _exit(11);
      // The first activation is the launch; the next comes from a second start.
      static int activations = 0;
      g_signal_connect(gtk, "activate", G_CALLBACK(+[](GApplication *application) {
                         if (++activations < 2) return;
                         // Once the answer has left: the second start waits for it.
                         g_idle_add(
                             [](gpointer connection) {
                               g_dbus_connection_flush_sync(static_cast<GDBusConnection *>(connection), nullptr,
                                                            nullptr);
                               _exit(7);
                               return G_SOURCE_REMOVE;
                             },
                             g_application_get_dbus_connection(application));
                       }),
                       nullptr);
      *started = {
          [](void *data) {
            pl_release(app_open_window(static_cast<pl_app *>(data),
                                       {[](void *, pl_window *) { return pl_window_callbacks{}; }, nullptr, nullptr}));
          },
          app, nullptr};
    };
    app_run(start);
    _exit(0);
  }
} editor_child;

// Two editors of two data directories on one session bus: the second runs beside the first
// under the same application id, and a start for its directory reaches it, not the first.
TEST(Gtk_window, AnEditorOfAnotherDirectoryRunsBesideAndIsReachedForItsOwn) {
  REQUIRE_DISPLAY();
  const std::string &bus = Session_bus::address();
  if (bus.empty()) GTEST_SKIP() << "no dbus-daemon";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  const penlark::testing::Temp_dir scratch("penlark-beside");
  const std::string x = scratch.path() + "/x", y = scratch.path() + "/y";
  const auto lock = penlark::Persist::Directory_lock::take(x);
  ASSERT_TRUE(lock);
  penlark::gtk::edit_data_dir(x.c_str());
  std::filesystem::create_directories(y);

  Recorder r;
  int ours = 0, handed = -1, other = -1;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
    GApplication *application = G_APPLICATION(penlark::gtk::app_gtk(rec->app));
    GDBusConnection *connection = g_application_get_dbus_connection(application);
    ASSERT_NE(connection, nullptr);
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication *, gpointer n) { ++*static_cast<int *>(n); }),
                     &ours);
    pid_t beside = fork();
    if (beside == 0) {
      setenv("PENLARK_TEST_EDITOR_DIR", y.c_str(), 1);
      execl("/proc/self/exe", "test_gtk", static_cast<char *>(nullptr));
      _exit(127);
    }
    const std::string y_name = penlark::gtk::bus_name_for_data_dir(y.c_str());
    int status = -1;
    EXPECT_TRUE(pump_until(
        [&] { return !name_owner(connection, y_name).empty() || waitpid(beside, &status, WNOHANG) == beside; }, 10000))
        << "the editor of the other directory did not start";
    EXPECT_EQ(name_owner(connection, "org.penlark.Penlark"), g_dbus_connection_get_unique_name(connection));

    pid_t second = start_second_editor(y, bus);
    EXPECT_TRUE(pump_until([&] { return waitpid(second, &status, WNOHANG) == second; }, 10000));
    handed = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_TRUE(pump_until([&] { return waitpid(beside, &status, WNOHANG) == beside; }, 10000));
    other = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (other == -1) kill(beside, SIGKILL), waitpid(beside, nullptr, 0);
    pump_for(100);
  });
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/penlark-test-bus", 1);
  EXPECT_EQ(handed, static_cast<int>(penlark::gtk::Data_dir_lock::handed_over));
  EXPECT_EQ(other, 7) << "the other directory's editor was not activated";
  EXPECT_EQ(ours, 0) << "the start for the other directory reached this editor";
  EXPECT_EQ(r.reopened, 0);
}

// Run in a fresh process of this program with no display: app_run must stop with one line
// instead of a GTK trace, before calling anything of the core.
struct No_display_child {
  No_display_child() {
    if (!std::getenv("PENLARK_TEST_NO_DISPLAY")) return;
    app_run({[](void *, pl_app *, pl_closure *, pl_closure *) { _exit(4); }, nullptr, nullptr});
    _exit(3);
  }
} no_display_child;

// The scrollbar over the content's right edge: hidden while everything shows, GTK's overlay
// indicator otherwise, which shows when the view scrolls and fades two seconds after; it follows
// what the core says without reporting it back, and a move by the user (a click in the trough
// pages toward the pointer) comes back as scroll_to.
TEST(Gtk_window, TheScrollbarFollowsTheCoreAndReportsTheUsersMoves) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 2 && content_is(600, 400); }));
    GtkWidget *bar = penlark::gtk::scrollbar_widget(penlark::gtk::window_scrollbar(rec->window));
    ASSERT_NE(bar, nullptr);
    // Fades without animation, for the test's timing.
    g_object_set(gtk_widget_get_settings(bar), "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(gtk_widget_has_css_class(bar, "overlay-indicator"));
    window_set_vertical_scroll(rec->window, 0, 400, 380);
    EXPECT_FALSE(gtk_widget_get_visible(bar));
    window_set_vertical_scroll(rec->window, 100, 400, 4000);
    pump_for(50);
    EXPECT_TRUE(gtk_widget_get_visible(bar));
    GtkAdjustment *adjustment = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(bar));
    EXPECT_EQ(gtk_adjustment_get_value(adjustment), 100);
    EXPECT_EQ(gtk_adjustment_get_upper(adjustment), 4000);
    EXPECT_EQ(gtk_adjustment_get_page_size(adjustment), 400);
    EXPECT_EQ(gtk_adjustment_get_page_increment(adjustment), 360);
    EXPECT_TRUE(rec->scrolled_to.empty()) << "the core's own offset came back";
    EXPECT_EQ(gtk_widget_get_opacity(bar), 1) << "scrolling shows the bar";
    EXPECT_TRUE(pump_until([&] { return gtk_widget_get_opacity(bar) == 0; }, 4000)) << "the bar never faded";

    // The user's move comes back.
    gtk_adjustment_set_value(adjustment, 700);
    EXPECT_EQ(rec->scrolled_to, std::vector<double>{700});
    window_set_vertical_scroll(rec->window, 700, 400, 4000);
    rec->scrolled_to.clear();

    // A click in the trough below the thumb pages down from where the thumb is.
    Screen screen;
    const auto c = content_on_screen(screen);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(bar, penlark::gtk::window_content_widget(rec->window), &bounds));
    const int x = c[0] + static_cast<int>(bounds.origin.x + bounds.size.width / 2);
    ASSERT_TRUE(run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(c[1] + 390)));
    EXPECT_TRUE(pump_until([&] { return gtk_widget_has_css_class(bar, "hovering"); }, 2000)) << "the bar did not widen";
    ASSERT_TRUE(run("xdotool click 1"));
    ASSERT_TRUE(pump_until([] { return !rec->scrolled_to.empty(); }));
    EXPECT_EQ(rec->scrolled_to.front(), 700 + 360);
    ASSERT_TRUE(run("xdotool mousemove " + std::to_string(c[0] + 300) + " " + std::to_string(c[1] + 200)));
    EXPECT_TRUE(pump_until([&] { return !gtk_widget_has_css_class(bar, "hovering"); }, 2000));
  });
}

// The find bar tells how far down it covers the content: its whole height as soon as it starts
// to slide in (taller with the replace row), then while it slides out less and less, down to 0.
TEST(Gtk_window, TheFindBarTellsHowFarDownItCoversTheContent) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 2 && content_is(600, 400); }));
    GtkSettings *settings = gtk_widget_get_settings(penlark::gtk::window_content_widget(rec->window));
    gboolean animations = TRUE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);  // the bar slides
    pl_find_callbacks callbacks{};
    callbacks.covers = [](void *, double height) { rec->covers.push_back(height); };
    find_bar_set_callbacks(rec->window, callbacks);
    find_bar_show(rec->window, false, nullptr, 0);
    ASSERT_EQ(rec->covers.size(), 1u) << "told at once";
    const double find_row = rec->covers.back();
    GtkWidget *content = penlark::gtk::window_content_widget(rec->window);
    GtkWidget *revealer = widget_of_type(GTK_WIDGET(gtk_widget_get_root(content)), GTK_TYPE_REVEALER);
    ASSERT_NE(revealer, nullptr);
    ASSERT_TRUE(pump_until([&] { return gtk_revealer_get_child_revealed(GTK_REVEALER(revealer)); }));
    pump_for(50);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(revealer, content, &bounds));
    EXPECT_EQ(find_row, bounds.origin.y + bounds.size.height) << "its bottom edge over the content";

    find_bar_show(rec->window, true, nullptr, 0);
    ASSERT_EQ(rec->covers.size(), 2u);
    EXPECT_GT(rec->covers.back(), find_row + 20) << "the replace row";
    const double both_rows = rec->covers.back();
    pump_for(300);

    rec->covers.clear();
    find_bar_hide(rec->window);
    EXPECT_TRUE(pump_until([] { return !rec->covers.empty() && rec->covers.back() == 0; }, 2000));
    ASSERT_GE(rec->covers.size(), 2u) << "no step between its whole height and nothing";
    for (std::size_t i = 0; i < rec->covers.size(); ++i) {
      EXPECT_LT(rec->covers[i], both_rows);
      if (i > 0) {
        EXPECT_LT(rec->covers[i], rec->covers[i - 1]);
      }
    }
    g_object_set(settings, "gtk-enable-animations", animations, nullptr);
  });
}

// Ctrl with the wheel is the zoom gesture, and no scroll.
TEST(Gtk_window, CtrlWithTheWheelZooms) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 2 && content_is(600, 400); }));
    Screen screen;
    const auto c = content_on_screen(screen);
    rec->events.clear();
    ASSERT_TRUE(run("xdotool mousemove " + std::to_string(c[0] + 300) + " " + std::to_string(c[1] + 200) +
                    " keydown ctrl click 4 click 5 click 5 keyup ctrl"));
    ASSERT_TRUE(pump_until([] { return rec->zoomed.size() >= 3; }));
    EXPECT_EQ(rec->zoomed, (std::vector<double>{1, -1, -1}));
    for (const std::string &e : rec->events) EXPECT_NE(e.rfind("scroll", 0), 0u) << e;
  });
}

// The line-number entry answers once: with the text when Enter confirms it, with nothing when
// it is dismissed or asked again; typing reaches it while it shows.
TEST(Gtk_window, TheLineEntryAnswersOnceWithTheTextOrNothing) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 2 && content_is(600, 400); }));
    penlark::gtk::Line_entry *line = penlark::gtk::window_line_entry(rec->window);
    GtkWidget *popover = penlark::gtk::line_entry_popover(line);
    GtkEntry *entry = penlark::gtk::line_entry_entry(line);
    struct Answers {
      std::vector<std::string> got;  // "text" or "-" for a dismissal
      int destroyed = 0;
    } answers;
    auto ask = [&] {
      window_ask_line_number(rec->window, 7, 50,
                             {[](void *data, bool ok, const char *text, size_t n) {
                                static_cast<Answers *>(data)->got.push_back(ok ? std::string(text, n) : "-");
                              },
                              &answers, [](void *data) { ++static_cast<Answers *>(data)->destroyed; }});
    };
    ask();
    EXPECT_TRUE(gtk_widget_get_visible(popover));
    EXPECT_STREQ(gtk_entry_get_placeholder_text(entry), "7");
    gtk_editable_set_text(GTK_EDITABLE(entry), "12");
    g_signal_emit_by_name(entry, "activate");
    EXPECT_EQ(answers.got, std::vector<std::string>{"12"});
    EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(popover); }));

    ask();
    ask();  // the first question is dismissed
    EXPECT_EQ(answers.got, (std::vector<std::string>{"12", "-"}));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "");
    gtk_popover_popdown(GTK_POPOVER(popover));
    EXPECT_EQ(answers.got, (std::vector<std::string>{"12", "-", "-"}));

    ask();
    ASSERT_TRUE(pump_until([&] {
      return gtk_widget_has_focus(GTK_WIDGET(entry)) || gtk_widget_is_focus(GTK_WIDGET(entry)) ||
             gtk_widget_has_focus(gtk_widget_get_first_child(GTK_WIDGET(entry)));
    })) << "the entry has no keyboard focus";
    ASSERT_TRUE(run("xdotool type --delay 30 42"));
    ASSERT_TRUE(run("xdotool key Return"));
    ASSERT_TRUE(pump_until([&] { return answers.got.size() == 4; }));
    EXPECT_EQ(answers.got.back(), "42");
    EXPECT_EQ(answers.destroyed, 4);
  });
}

// The page's scheme is told before the first frame and again when GTK's dark variant is asked
// for or no longer.
TEST(Gtk_window, TheColourSchemeIsToldAtOpeningAndFollowedLive) {
  REQUIRE_DISPLAY();
  Recorder r;
  run_app(r, [&] {
    ASSERT_TRUE(pump_until([] { return rec->draws >= 1; }));
    EXPECT_EQ(rec->schemes, std::vector<int>{PL_SCHEME_LIGHT});
    GtkSettings *settings = gtk_widget_get_settings(penlark::gtk::window_content_widget(rec->window));
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    EXPECT_EQ(rec->schemes, (std::vector<int>{PL_SCHEME_LIGHT, PL_SCHEME_DARK}));
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    EXPECT_EQ(rec->schemes, (std::vector<int>{PL_SCHEME_LIGHT, PL_SCHEME_DARK, PL_SCHEME_LIGHT}));
  });
}

TEST(Gtk_shell, WithoutADisplayAppRunSaysSoInOneLineAndFails) {
  const auto r = penlark::testing::rerun_self([] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("PENLARK_TEST_NO_DISPLAY", "1", 1);
  });
  const std::string &text = r.output;
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(text.rfind("penlark: cannot open a display", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(Gtk_shell, DirectoriesAndUpdater) {
  char *support = application_support_directory();
  char *cache = cache_directory();
  EXPECT_STREQ(support, g_get_user_data_dir());
  EXPECT_STREQ(cache, g_get_user_cache_dir());
  pl_free(support);
  pl_free(cache);
  EXPECT_EQ(sparkle_create(), nullptr);
  sparkle_check_for_updates(nullptr);
}

}  // namespace
