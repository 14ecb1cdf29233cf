// Drives the GTK shell through the seam alone: a window whose one layer shows a background,
// a box, an outline and a wrapped paragraph; every event is printed on standard output.
//   penlark_gtk_demo            open the window
//   penlark_gtk_demo --measure  time typesetting (no display needed)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "os/platform.h"
#include "window/gtk/gtk_shell.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Accented, ideographic and emoji characters take several bytes each in UTF-8; the length passed
// with this text is strlen's byte count.
const char *paragraph =
    "Penlark draws this paragraph with the embedded Inter Light at 15 pixels, wrapped to the window. "
    "Type, click, drag, scroll or press editing keys: the events appear on standard output. é 日本 😀";

// State shared by the callbacks, which are registered with null contexts and so reach it through
// the global. A null `window` means none is open; `size` is the content size that `text` was last
// wrapped for.
struct Demo {
  pl_app *app = nullptr;
  pl_window *window = nullptr;
  pl_layer *layer = nullptr;
  pl_text_field *field = nullptr;
  pl_size size{0, 0};
  pl_text *text = nullptr;
  long frames = 0;
};

Demo demo;

// Paints from what update left in `demo`. The paragraph starts at x 30 and is wrapped to the width
// less 60, so a 600-wide window sets it from 30 to 570.
void draw(void *, pl_draw_context *cx) {
  draw_rect(cx, {0, 0}, demo.size, {1, 1, 1, 1});
  draw_rect(cx, {30, 30}, {120, 40}, {0.2, 0.5, 1.0, 1});
  draw_rect_outline(cx, {170, 30}, {120, 40}, {0.8, 0.1, 0.1, 1}, 2);
  if (demo.text) draw_text(cx, {30, 90}, demo.text, {0, 0, 0, 1});
}

void update(void *, double) {
  ++demo.frames;
  pl_size s = window_content_size(demo.window);
  // Wrapping depends on the width, so the text is typeset again only when the size changes; the
  // null test covers the first call.
  if (s.width != demo.size.width || s.height != demo.size.height || !demo.text) {
    demo.size = s;
    pl_release(demo.text);
    // Below a width of 60 the difference would be negative, so 50 gives 0 instead of -10. The
    // infinite height leaves the number of lines unbounded.
    demo.text = typesetting_create({15, 20}, {std::fmax(s.width - 60, 0), inf}, 0, paragraph, std::strlen(paragraph));
  }
  layer_set_frame(demo.layer, {0, 0, s.width, s.height});
  layer_update(demo.layer, {draw, nullptr, nullptr});
  window_set_layers(demo.window, &demo.layer, 1);
}

// The window passed in is ignored: the callbacks use demo.window, which open_window sets from
// app_open_window's result.
pl_window_callbacks setup(void *, pl_window *) {
  pl_window_callbacks cb{};
  cb.opened = [](void *) { std::printf("opened\n"); };
  cb.resized = [](void *, pl_size s) { std::printf("resized %g x %g\n", s.width, s.height); };
  cb.update = update;
  cb.close = [](void *) {
    std::printf("close (%ld frames)\n", demo.frames);
    pl_release(demo.window);
    // Clearing the pointer lets open_window make a new window on reopen. The frame count is not
    // reset and runs on across windows.
    demo.window = nullptr;
  };
  cb.key_down = [](void *, uint16_t code, const char *chars, size_t len, uint32_t mods) {
    std::printf("key_down code %u chars \"%.*s\" modifiers 0x%x\n", code, int(len), chars, mods);
    return true;
  };
  cb.mouse_down = [](void *, pl_point p, int clicks, uint32_t mods) {
    std::printf("mouse_down %g %g clicks %d modifiers 0x%x\n", p.x, p.y, clicks, mods);
    window_set_cursor(demo.window, 1);
  };
  cb.mouse_drag = [](void *, pl_point p) { std::printf("mouse_drag %g %g\n", p.x, p.y); };
  cb.mouse_up = [](void *, pl_point p) { std::printf("mouse_up %g %g\n", p.x, p.y); };
  cb.scroll = [](void *, pl_scroll_event e) {
    std::printf("scroll at %g %g delta %g %g precise %d phase %d\n", e.location.x, e.location.y, e.delta_x, e.delta_y,
                e.precise, e.phase);
  };
  return cb;
}

// Does nothing while a window is open. The text field must exist by now, since it is activated
// here.
void open_window() {
  if (demo.window) return;
  demo.window = app_open_window(demo.app, {setup, nullptr, nullptr});
  text_field_activate(demo.window, demo.field);
}

// A null `fn` makes an item with no action. `key` must be a string even without a shortcut,
// because strlen reads it; pass "" then.
void add(pl_menu *menu, const char *title, void (*fn)(void *), const char *key) {
  pl_closure c{fn, nullptr, nullptr};
  pl_menu_item *item = menu_item_create(title, std::strlen(title), fn ? &c : nullptr, key, std::strlen(key));
  menu_add_item(menu, item);
  pl_release(item);
}

// Takes over the caller's reference to `menu`, which the caller must not release again; `bar`
// stays the caller's.
void add_submenu(pl_menu *bar, pl_menu *menu) {
  pl_menu_item *carrier = menu_item_create_blank();
  menu_add_submenu(carrier, menu);
  menu_add_item(bar, carrier);
  pl_release(carrier);
  pl_release(menu);
}

void started(void *) {
  std::printf("(keyboard_enabled %s)\n", app_is_full_keyboard_access_enabled(demo.app) ? "true" : "false");
  pl_text_field_callbacks tf{};
  tf.replace = [](void *, const char *t, size_t n, int64_t a, int64_t b) {
    std::printf("replace \"%.*s\" %lld %lld\n", int(n), t, static_cast<long long>(a), static_cast<long long>(b));
  };
  // Reports no selection and leaves both outputs unwritten, as the demo keeps no text of its own.
  tf.selection = [](void *, int64_t *, int64_t *) { return false; };
  tf.do_command = [](void *, const char *s, size_t n) { std::printf("do_command %.*s\n", int(n), s); };
  demo.field = text_field_create(tf);
  demo.layer = layer_create();
  // Comes after the field and the layer are created: opening activates the one, and update draws
  // through the other.
  open_window();

  pl_menu *bar = menu_create();
  pl_menu *app_menu = menu_create();
  add(
      app_menu, "About Penlark...", [](void *) { app_show_about(demo.app); }, "");
  add(app_menu, "Automatic updates disabled", nullptr, "");
  menu_add_separator(app_menu);
  add(
      app_menu, "Hide Penlark", [](void *) { app_hide(demo.app); }, "h");
  menu_add_separator(app_menu);
  add(
      app_menu, "Quit", [](void *) { app_quit(demo.app); }, "q");
  add_submenu(bar, app_menu);
  pl_menu *edit = menu_create_with_title("Edit", 4);
  add(
      edit, "Undo", [](void *) { std::printf("undo\n"); }, "z");
  add_submenu(bar, edit);
  app_set_main_menu(demo.app, bar);
  pl_release(bar);
  std::fflush(stdout);
}

// Stores the app before handing back the closures, since `started` and the menu actions read
// demo.app.
void start(void *, pl_app *app, pl_closure *started_cb, pl_closure *reopen_cb) {
  demo.app = app;
  *started_cb = {started, nullptr, nullptr};
  *reopen_cb = {[](void *) {
                  std::printf("reopen\n");
                  open_window();
                },
                nullptr, nullptr};
}

int measure() {
  std::string s = "The quick brown fox jumps over the lazy dog while the editor measures its lines.";
  // Holds the text at the 80 bytes that the printed result names, even if the sentence is changed.
  s.resize(80, '.');
  const int n = 20000;
  // Untimed rounds first, so that one-time costs such as loading fonts stay out of the average.
  for (int i = 0; i < 200; ++i) pl_release(typesetting_create({15, 20}, {540, inf}, 0, s.data(), s.size()));
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    pl_text *t = typesetting_create({15, 20}, {540, inf}, 0, s.data(), s.size());
    // Asking for the frame counts any layout work put off until it is needed.
    typesetting_layout_frame(t);
    pl_release(t);
  }
  auto t1 = std::chrono::steady_clock::now();
  std::printf("typesetting an 80-character paragraph: %.1f us\n",
              std::chrono::duration<double, std::micro>(t1 - t0).count() / n);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Line buffering shows each event as it happens even when the output goes to a pipe.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Handled before the display is opened, so measuring works without one.
  if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) return measure();
  if (!penlark::gtk::open_display_or_explain()) return 1;
  app_run({start, nullptr, nullptr});
  return 0;
}
