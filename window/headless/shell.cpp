// The headless application, windows, menus, text input and directories, and the test API
// that drives them (documented in headless.h).
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "std/utf8.h"
#include "window/headless/internal.h"

// Simulates a desktop shell in memory: one process-wide state() holds the application, its open
// windows, its menus and a queue of posted events. The extern "C" functions at the end are what
// the application calls, and they mostly store or count what they are told. The penlark::headless
// functions are the test's side: they read those records back and feed input in through
// with_callbacks() or the window's text field. app_run() drains the queue that post() fills, and
// frame() is where layers are drawn. Handles are reference counted, so whatever is stored here
// holds its own reference until it is replaced or reset() runs.
struct pl_app : penlark::headless::Object {};

pl_menu::~pl_menu() {
  for (pl_menu_item *i : items) pl_release(i);
}

pl_menu_item::~pl_menu_item() { pl_release(submenu); }

namespace penlark::headless {
namespace {

// Everything that belongs to the application as a whole rather than to one window. reset() puts
// the fields back one by one, so a field added here needs its line there, and the defaults written
// in both places have to match.
struct State {
  pl_app *app = new pl_app;  // the shell's own reference
  Owned_closure<pl_closure> started;
  Owned_closure<pl_closure> reopen;
  std::deque<std::function<void()>> queue;
  bool quit = false;
  bool full_keyboard_access = false;
  bool can_hide_others = true;
  pl_caret_blink caret_blink{false, 1.2, 10};
  App_record record;                 // menus referenced
  std::vector<pl_window *> windows;  // open windows, referenced
};

State &state() {
  static State *s = new State;  // never destroyed: closures must not run at process exit
  return *s;
}

// Retains the new menu before releasing the old one, so that setting the menu already in the slot
// cannot delete it in between. reset() passes null to empty a slot.
void set_menu(pl_menu *&slot, pl_menu *menu) {
  pl_retain(menu);
  pl_release(slot);
  slot = menu;
}

// Only an absolute path in the variable counts, and it is used without the suffix. With
// XDG_CACHE_HOME=/tmp/c the result is /tmp/c; with it unset, or set to a relative path such as
// "c", and HOME=/home/u, the result is /home/u/.cache. An empty HOME is treated like a missing one
// and falls through to the password database.
std::string env_dir(const char *var, const char *home_suffix) {
  const char *v = std::getenv(var);
  if (v != nullptr && v[0] == '/') return v;
  std::string home;
  if (const char *h = std::getenv("HOME"); h != nullptr && h[0] != '\0') {
    home = h;
  } else if (const passwd *pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  } else {
    std::fputs("headless shell: no home directory\n", stderr);
    std::abort();
  }
  return home + home_suffix;
}

// The copy comes from malloc because it crosses the C interface, so whoever receives it has to
// release it with free, not delete. The extra byte carries the terminating zero.
char *dup_string(const std::string &s) {
  char *p = static_cast<char *>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Both tests are needed: app_run() stores its closures even when the application left them zeroed,
// so a closure can be set and still have no function.
void call_closure(const Owned_closure<pl_closure> &c) {
  if (c && c.get().fn) c.get().fn(c.get().data);
}

// US-layout evdev code of an ASCII character (0 when there is none), and whether it needs Shift.
std::pair<std::uint16_t, bool> evdev_of_char(char32_t c) {
  // Both tables follow the physical rows, so a key's code is the row's first code plus its column,
  // and the plain and shifted strings of a row must stay the same length. For example '?' is
  // column 10 of the last row, which gives 43 + 10 = 53 with Shift, and 'A' is column 0 of the
  // third, which gives 30 with Shift.
  static const char *const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const char *const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  static const std::uint16_t first[] = {2, 16, 30, 43};
  if (c == ' ') return {57, false};
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; rows[r][k] != '\0'; ++k) {
      if (static_cast<char32_t>(static_cast<unsigned char>(rows[r][k])) == c)
        return {static_cast<std::uint16_t>(first[r] + k), false};
      if (static_cast<char32_t>(static_cast<unsigned char>(shifted[r][k])) == c)
        return {static_cast<std::uint16_t>(first[r] + k), true};
    }
  }
  return {0, false};
}

// Depth-first search in menu order: an item is compared before its submenu is entered, and the
// first match wins when titles repeat. Separators are skipped; a blank item never matches, but its
// submenu is still searched. The recursion relies on submenus not forming a loop.
void collect(pl_menu *menu, std::string_view title, pl_menu_item *&found) {
  if (menu == nullptr || found != nullptr) return;
  for (pl_menu_item *item : menu->items) {
    if (item == nullptr) continue;
    if (!item->blank && item->title == title) {
      found = item;
      return;
    }
    collect(item->submenu, title, found);
    if (found != nullptr) return;
  }
}

}  // namespace

// ---- Application ---------------------------------------------------------------------------

void reset() {
  State &s = state();
  // The list is emptied before any callback record is destroyed, so a destroy function that asks
  // for windows() finds none. Unlike close_window(), this path does not run the close callbacks.
  std::vector<pl_window *> ws = std::move(s.windows);
  s.windows.clear();
  for (pl_window *w : ws) {
    w->open = false;
    // A window with a callback still running keeps its record until with_callbacks() unwinds and
    // sees destroy_pending; destroying it here would free data that the callback is using.
    if (w->calling > 0) {
      w->destroy_pending = true;
    } else {
      w->destroy_callbacks();
    }
    pl_release(w);
  }
  s.started.reset();
  s.reopen.reset();
  s.queue.clear();
  s.quit = false;
  s.full_keyboard_access = false;
  s.can_hide_others = true;
  s.caret_blink = {false, 1.2, 10};
  for (pl_menu **m : {&s.record.main_menu, &s.record.services_menu, &s.record.help_menu, &s.record.windows_menu})
    set_menu(*m, nullptr);
  // The record is overwritten only after set_menu() has released its four menus. Assigning first
  // would lose the pointers and leak the references.
  s.record = App_record{};
  reset_clipboards();
  reset_spelling();
  // The shell drops only its own reference, so a pl_app that somebody else retained stays valid
  // but is no longer the one app() returns.
  pl_release(s.app);
  s.app = new pl_app;
}

pl_app *app() { return state().app; }
void post(std::function<void()> event) { state().queue.push_back(std::move(event)); }
bool quit_requested() { return state().quit; }
// These setters only change what the application is told when it asks next; no callback announces
// the change.
void set_full_keyboard_access(bool enabled) { state().full_keyboard_access = enabled; }
void set_can_hide_others(bool can) { state().can_hide_others = can; }
void set_caret_blink(pl_caret_blink blink) { state().caret_blink = blink; }
const App_record &app_record() { return state().record; }

bool reopen() {
  // Acts only when no window is open, and returns false without counting otherwise. The result is
  // true even if the application supplied no reopen function, since the request itself was made.
  State &s = state();
  if (!s.windows.empty()) return false;
  ++s.record.reopen;
  call_closure(s.reopen);
  return true;
}

// ---- Menus ---------------------------------------------------------------------------------

Menu_node menu_tree(pl_menu *menu) {
  // Builds a snapshot: titles, keys and flags are copied, so later changes to the menu do not show
  // in the node. The item pointer in an entry is borrowed and carries no reference. A null menu
  // gives an empty node.
  Menu_node node;
  if (menu == nullptr) return node;
  node.title = menu->title;
  for (pl_menu_item *item : menu->items) {
    Menu_entry e;
    if (item == nullptr) {
      e.separator = true;
    } else {
      e.title = item->title;
      e.key = item->key;
      e.blank = item->blank;
      e.has_callback = item->has_callback;
      e.state = item->state;
      e.enabled = item->enabled;
      e.item = item;
      if (item->submenu != nullptr) e.submenu = std::make_shared<Menu_node>(menu_tree(item->submenu));
    }
    node.entries.push_back(std::move(e));
  }
  return node;
}

Sexp to_sexp(const Menu_node &menu) {
  std::vector<Sexp> items;
  // The first element is the title's place, filled with an empty list when there is no title, so
  // that entries start at the second element either way.
  items.push_back(menu.title ? Sexp::atom(*menu.title) : Sexp::list({}));
  for (const Menu_entry &e : menu.entries) {
    if (e.separator) {
      items.push_back(Sexp::atom("separator"));
      continue;
    }
    std::vector<Sexp> parts;
    if (e.blank) {
      parts.push_back(Sexp::atom("blank"));
    } else {
      parts.push_back(Sexp::atom("item"));
      parts.push_back(Sexp::atom(e.title));
    }
    // Key, action, state, disabled and submenu are written only when they apply, so a plain
    // enabled item without a callback is just its kind and title.
    if (!e.key.empty()) parts.push_back(sexp::field("key", Sexp::atom(e.key)));
    if (e.has_callback) parts.push_back(Sexp::list({Sexp::atom("action")}));
    if (e.state) parts.push_back(sexp::field("state", Sexp::atom("on")));
    if (!e.enabled) parts.push_back(Sexp::list({Sexp::atom("disabled")}));
    if (e.submenu) parts.push_back(sexp::field("submenu", to_sexp(*e.submenu)));
    items.push_back(Sexp::list(std::move(parts)));
  }
  return Sexp::list(std::move(items));
}

pl_menu_item *find_menu_item(std::string_view title) {
  const App_record &r = state().record;
  pl_menu_item *found = nullptr;
  // The order decides between equal titles: an item in the main menu hides one of the same name in
  // the services, windows or help menu.
  for (pl_menu *m : {r.main_menu, r.services_menu, r.windows_menu, r.help_menu}) collect(m, title, found);
  return found;
}

void activate_menu_item(pl_menu_item *item) {
  // Activating an item that has no callback is a mistake in the test, so it aborts instead of
  // passing silently. This is checked before the enabled flag, so a disabled item without a
  // callback aborts too.
  if (item == nullptr || !item->has_callback) {
    std::fputs("headless shell: menu item activated without a callback\n", stderr);
    std::abort();
  }
  if (!item->enabled) return;  // a greyed item cannot be chosen
  // The callback may replace the menu that holds this item; the extra reference keeps the item and
  // its closure alive until the call returns.
  pl_retain(item);
  call_closure(item->callback);
  pl_release(item);
}

// True means that an item with this title was found, not that its callback ran: a disabled item
// also gives true.
bool activate_menu_item(std::string_view title) {
  pl_menu_item *item = find_menu_item(title);
  if (item == nullptr) return false;
  activate_menu_item(item);
  return true;
}

// ---- Windows and input ---------------------------------------------------------------------

std::vector<pl_window *> windows() { return state().windows; }

// The most recently opened of the windows still open, as the list is kept in opening order and
// set_active() does not reorder it.
pl_window *window() {
  const auto &ws = state().windows;
  return ws.empty() ? nullptr : ws.back();
}

void set_content_size(pl_window *w, Size size) {
  // The size is stored before the callback runs, so window_content_size() already gives the new
  // value inside it. The callback runs even when the size did not change.
  w->size = {size.width, size.height};
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.resized) c.resized(c.data, w->size);
  });
}

void close_window(pl_window *w) {
  State &s = state();
  if (w == nullptr || !w->open) return;
  pl_retain(w);
  // Cleared before the close callback, so that a callback which closes the same window again
  // returns at once instead of recursing. The window is still in the list while that callback
  // runs.
  w->open = false;
  with_callbacks(w, [](const pl_window_callbacks &c) {
    if (c.close) c.close(c.data);
  });
  for (auto it = s.windows.begin(); it != s.windows.end(); ++it) {
    if (*it == w) {
      s.windows.erase(it);
      pl_release(w);
      break;
    }
  }
  // Above zero here means that close_window() was called from inside another callback of this
  // window. The record is then destroyed by the outermost with_callbacks() when it finishes.
  if (w->calling > 0) {
    w->destroy_pending = true;
  } else {
    w->destroy_callbacks();
  }
  pl_release(w);
}

void mouse(pl_window *w, Mouse kind, pl_point location, int click_count, std::uint32_t modifier_flags) {
  // A drag the window started itself gets the first chance at the event, and what it takes does
  // not reach the mouse callbacks.
  if (drag_takes(w, kind, location, modifier_flags)) return;
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (kind == Mouse::Down) {
      if (c.mouse_down) c.mouse_down(c.data, location, click_count, modifier_flags);
      return;
    }
    // Click count and modifiers go to mouse_down only; the other two callbacks receive just the
    // location.
    auto fn = kind == Mouse::Up ? c.mouse_up : c.mouse_drag;
    if (fn) fn(c.data, location);
  });
}

void mouse_at(pl_window *w, Mouse kind, Point p, int click_count, std::uint32_t modifier_flags) {
  // Points given by a test are measured from the top, while the callbacks measure from the bottom,
  // so y is flipped. In a window 400 high, y = 10 becomes 390.
  mouse(w, kind, {p.x, w->size.height - p.y}, click_count, modifier_flags);
}

void click_at(pl_window *w, Point p) {
  mouse_at(w, Mouse::Down, p);
  mouse_at(w, Mouse::Up, p);
}

void middle_click_at(pl_window *w, Point p) {
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.middle_click) c.middle_click(c.data, {p.x, w->size.height - p.y});
  });
}

void set_active(pl_window *w, bool active) {
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.active_changed) c.active_changed(c.data, active);
  });
}

void scroll(pl_window *w, pl_scroll_event event) {
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.scroll) c.scroll(c.data, event);
  });
}

void scroll_at(pl_window *w, Point p, double dx, double dy, bool precise, int phase) {
  scroll(w, pl_scroll_event{{p.x, w->size.height - p.y}, dx, dy, precise, phase});
}

std::optional<Vertical_scroll> vertical_scroll(pl_window *w) { return w->scroll; }

void scroll_to(pl_window *w, double offset) {
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.scroll_to) c.scroll_to(c.data, offset);
  });
}

void zoom(pl_window *w, double steps) {
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.zoom) c.zoom(c.data, steps);
  });
}

void set_color_scheme(pl_window *w, int scheme) {
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.color_scheme) c.color_scheme(c.data, scheme);
  });
}

std::optional<Line_request> line_request(pl_window *w) { return w->line_request; }

bool answer_line_request(pl_window *w, std::optional<std::string_view> text) {
  if (!w->line_request) return false;
  // Request and closure are both taken out of the window before the call, so an answer that asks
  // for a line again stores a fresh request that is not wiped afterwards. Text that is present but
  // empty still counts as an answer; only nullopt reports a dismissal.
  w->line_request.reset();
  // Destroyed after the call, which may ask again.
  const Owned_closure<pl_line_answer> answer(w->line_answer.release());
  const pl_line_answer &c = answer.get();
  if (c.fn) {
    if (text)
      c.fn(c.data, true, text->data(), text->size());
    else
      c.fn(c.data, false, nullptr, 0);
  }
  return true;
}

bool key_down(pl_window *w, std::uint16_t code, std::string_view chars, std::uint32_t flags) {
  // Stays false when the window has no callbacks or no key_down. type_text() and press() go on to
  // the text field only on true, so in that case they insert or run nothing.
  bool result = false;
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.key_down) result = c.key_down(c.data, code, chars.data(), chars.size(), flags);
  });
  return result;
}

bool insert_text(pl_window *w, std::string_view text, std::optional<std::pair<std::int64_t, std::int64_t>> range) {
  pl_text_field *f = w->field;
  if (f == nullptr || f->callbacks.replace == nullptr) return false;
  // The callback may activate another field, which releases this one, so it is held across the
  // call. A missing range is passed as -1, -1.
  pl_retain(f);
  f->callbacks.replace(f->callbacks.data, text.data(), text.size(), range ? range->first : -1,
                       range ? range->second : -1);
  pl_release(f);
  return true;
}

bool do_command(pl_window *w, std::string_view selector) {
  pl_text_field *f = w->field;
  if (f == nullptr || f->callbacks.do_command == nullptr) return false;
  pl_retain(f);
  f->callbacks.do_command(f->callbacks.data, selector.data(), selector.size());
  pl_release(f);
  return true;
}

std::optional<std::pair<std::int64_t, std::int64_t>> selected_range(pl_window *w) {
  pl_text_field *f = w->field;
  if (f == nullptr || f->callbacks.selection == nullptr) return std::nullopt;
  std::int64_t start = 0;
  std::int64_t stop = 0;
  pl_retain(f);
  bool some = f->callbacks.selection(f->callbacks.data, &start, &stop);
  pl_release(f);
  if (!some) return std::nullopt;
  return std::pair{start, stop};
}

void type_text(pl_window *w, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // One UTF-8 sequence (a stray byte alone).
    const std::size_t len = utf8::sequence_length(text, i);
    const auto b = static_cast<unsigned char>(text[i]);
    std::string_view cp = text.substr(i, len);
    // Only single-byte characters are looked up. A longer sequence such as a two-byte "é" goes out
    // as one key press with code 0 and no Shift, with its bytes as the text.
    auto [code, shift] = len == 1 ? evdev_of_char(static_cast<char32_t>(b)) : std::pair<std::uint16_t, bool>{0, false};
    if (key_down(w, code, cp, shift ? PL_MOD_SHIFT : 0)) insert_text(w, cp);
    i += len;
  }
}

void press(pl_window *w, std::uint16_t code, std::string_view selector, std::uint32_t flags) {
  // The key press carries no text, and the command reaches the field only if key_down returned
  // true.
  if (key_down(w, code, "", flags)) do_command(w, selector);
}

pl_text_field *text_field(pl_window *w) { return w->field; }
bool text_input_active(pl_window *w) { return w->input_active; }

std::optional<pl_rect> caret_rect(pl_window *w) { return w->caret_rect; }

std::optional<Surrounding> surrounding(pl_window *w) { return w->surrounding; }

Find_bar_native &find_bar_native(pl_window *w) { return w->find_bar; }

bool delete_surrounding(pl_window *w, int offset, int n_chars) {
  if (!w->surrounding || !w->field || n_chars < 0) return false;
  const Surrounding &s = *w->surrounding;
  const std::string_view text = s.text;
  // `count` whole characters forward (backward when negative), never past the ends of the piece.
  auto step = [&](std::int64_t i, int count) {
    // Stepping back goes through character starts so that an offset never lands inside a sequence.
    // Both loops stop at the ends of the piece, even with some count left.
    for (; count < 0 && i > 0; ++count) i = utf8::char_start_at_or_before(text, i - 1);
    for (; count > 0 && i < static_cast<std::int64_t>(text.size()); --count)
      i += static_cast<std::int64_t>(utf8::sequence_length(text, static_cast<std::size_t>(i)));
    return i;
  };
  // Counts are in characters, the range in bytes. With text "aéb", cursor 4, offset -2 and one
  // character to delete, from goes 4, 3, 1 and to becomes 3; if the piece starts at 100, the range
  // replaced is 101 to 103.
  const std::int64_t from = step(s.cursor, offset);
  const std::int64_t to = step(from, n_chars);
  if (from == to) return true;  // nothing to delete
  return insert_text(w, "", std::pair{s.start + from, s.start + to});
}

std::optional<Accessible_text> accessible_text(pl_window *w) { return w->accessible; }

bool accessible_replace(pl_window *w, std::int64_t from, std::int64_t to, std::string_view text) {
  if (!w->accessible || !w->field) return false;
  const auto size = static_cast<std::int64_t>(w->accessible->text.size());
  // Offsets are bytes within the reported piece, and are clamped before its start is added. For a
  // piece of 10 bytes, 8 to 20 becomes 8 to 10, and a reversed 6 to 2 becomes 6 to 6, a plain
  // insertion.
  from = std::clamp<std::int64_t>(from, 0, size);
  to = std::clamp<std::int64_t>(to, from, size);
  return insert_text(w, text, std::pair{w->accessible->start + from, w->accessible->start + to});
}

// ---- Frames, layers, cursor ----------------------------------------------------------------

Frame frame(pl_window *w, double target_time) {
  w->frame_at.reset();  // served, or asked for again
  with_callbacks(w, [&](const pl_window_callbacks &c) {
    if (c.update) c.update(c.data, target_time);
  });
  Frame f;
  // Taken after the update callback, so layers set there belong to this frame. The copy and its
  // references keep the loop valid when a draw callback calls window_set_layers().
  std::vector<pl_layer *> ls = w->layers;
  for (pl_layer *l : ls) pl_retain(l);
  for (pl_layer *l : ls) {
    Layer_drawing d;
    d.layer = l;
    if (l->needs_display && l->callback) {
      // Cleared before drawing, so a layer that is marked again while it draws stays marked for
      // the next frame.
      l->needs_display = false;
      pl_draw_context context;
      const pl_draw_closure &cb = l->callback.get();
      if (cb.fn) cb.fn(cb.data, &context);
      l->contents = std::move(context.ops);
      ++l->draw_count;
      d.redrawn = true;
    }
    d.frame = {l->frame.x, l->frame.y, l->frame.width, l->frame.height};
    // A layer that was not redrawn reports the operations kept from its last draw, so the frame is
    // complete even when nothing changed.
    d.ops = l->contents;
    f.layers.push_back(std::move(d));
  }
  for (pl_layer *l : ls) pl_release(l);
  return f;
}

std::vector<pl_layer *> layers(pl_window *w) { return w->layers; }
int set_layers_count(pl_window *w) { return w->set_layers_count; }

// Codes outside 1 to 5 give the arrow, including the -1 a window has before any cursor is set.
// cursor_code() tells those cases apart.
Cursor cursor_of_code(int code) {
  switch (code) {
    case 1:
      return Cursor::I_beam;
    case 2:
      return Cursor::Crosshair;
    case 3:
      return Cursor::Closed_hand;
    case 4:
      return Cursor::Open_hand;
    case 5:
      return Cursor::Pointing_hand;
    default:
      return Cursor::Arrow;
  }
}

int cursor_code(pl_window *w) { return w->cursor; }
Cursor cursor_shape(pl_window *w) { return cursor_of_code(w->cursor); }
int cursor_set_count(pl_window *w) { return w->cursor_sets; }
int frame_request_count(pl_window *w) { return w->frame_requests; }
std::optional<double> requested_frame_at(pl_window *w) { return w->frame_at; }

}  // namespace penlark::headless

using penlark::headless::state;

extern "C" {

// ---- Application -------------------------------------------------------------------------

void app_run(pl_start_closure start) {
  auto &s = state();
  // A quit requested before the run is forgotten, but events posted before it are kept and run
  // once the started callback returns.
  s.quit = false;
  pl_closure started{};
  pl_closure reopen{};
  if (start.fn) start.fn(start.data, s.app, &started, &reopen);
  if (start.destroy) start.destroy(start.data);
  // The application fills in both closures during start.fn, and from here the shell owns them;
  // replace() destroys those of an earlier run.
  s.started.replace(started);
  s.reopen.replace(reopen);
  ++s.record.started;
  penlark::headless::call_closure(s.started);
  while (!s.quit && !s.queue.empty()) {
    // The event is moved out and popped before it runs, as it may post further events to the same
    // queue. The run ends when the queue is empty, even if nobody asked to quit.
    std::function<void()> event = std::move(s.queue.front());
    s.queue.pop_front();
    event();
  }
  // Events left over after a quit are dropped, so they do not leak into a later run.
  s.queue.clear();
}

bool app_is_full_keyboard_access_enabled(pl_app *) { return state().full_keyboard_access; }

// Only raises the flag: the current event runs to its end, and app_run() stops before the next
// one.
void app_quit(pl_app *) {
  ++state().record.quit;
  state().quit = true;
}

void app_hide(pl_app *) { ++state().record.hide; }
bool app_can_hide_others(pl_app *) { return state().can_hide_others; }
void app_hide_others(pl_app *) { ++state().record.hide_others; }
void app_unhide_others(pl_app *) { ++state().record.unhide_others; }
void app_show_about(pl_app *) { ++state().record.show_about; }
void app_set_main_menu(pl_app *, pl_menu *menu) { penlark::headless::set_menu(state().record.main_menu, menu); }
void app_set_services_menu(pl_app *, pl_menu *menu) { penlark::headless::set_menu(state().record.services_menu, menu); }
void app_set_help_menu(pl_app *, pl_menu *menu) { penlark::headless::set_menu(state().record.help_menu, menu); }
void app_set_windows_menu(pl_app *, pl_menu *menu) { penlark::headless::set_menu(state().record.windows_menu, menu); }

char *application_support_directory(void) {
  return penlark::headless::dup_string(penlark::headless::env_dir("XDG_DATA_HOME", "/.local/share"));
}

char *cache_directory(void) {
  return penlark::headless::dup_string(penlark::headless::env_dir("XDG_CACHE_HOME", "/.cache"));
}

// ---- Menus -------------------------------------------------------------------------------

pl_menu *menu_create(void) { return new pl_menu; }

pl_menu *menu_create_with_title(const char *title, size_t title_len) {
  auto *m = new pl_menu;
  m->title = std::string(title, title_len);
  return m;
}

pl_menu_item *menu_item_create(const char *title, size_t title_len, const pl_closure *callback, const char *key,
                               size_t key_len) {
  auto *i = new pl_menu_item;
  i->title = std::string(title, title_len);
  // A null key gives an empty string whatever key_len says, as a std::string must not be built
  // from a null pointer.
  i->key = std::string(key == nullptr ? "" : key, key == nullptr ? 0 : key_len);
  if (callback != nullptr) {
    i->callback.replace(*callback);
    i->has_callback = true;
  }
  return i;
}

pl_menu_item *menu_item_create_blank(void) {
  auto *i = new pl_menu_item;
  i->blank = true;
  return i;
}

void menu_add_submenu(pl_menu_item *item, pl_menu *menu) {
  // Retain before release, as in set_menu(), so that adding the same submenu again does not delete
  // it.
  pl_retain(menu);
  pl_release(item->submenu);
  item->submenu = menu;
}

void menu_item_set_state(pl_menu_item *item, bool on) { item->state = on; }
void menu_item_set_enabled(pl_menu_item *item, bool enabled) { item->enabled = enabled; }

// The menu takes a reference of its own, and the caller keeps the one it got at creation.
void menu_add_item(pl_menu *menu, pl_menu_item *item) {
  pl_retain(item);
  menu->items.push_back(item);
}

void menu_add_separator(pl_menu *menu) { menu->items.push_back(nullptr); }

// There is no updater in this shell: creation gives null, and asking for a check does nothing.
pl_updater *sparkle_create(void) { return nullptr; }

void sparkle_check_for_updates(pl_updater *) {}

// ---- Windows -------------------------------------------------------------------------------

pl_window *app_open_window(pl_app *, pl_window_setup setup) {
  auto *w = new pl_window;  // the caller's reference
  pl_retain(w);             // the shell's, while the window is open
  // Listed before the setup runs, so window() already finds it there. The callbacks are attached
  // only once setup returns, so input sent during setup reaches nobody.
  state().windows.push_back(w);
  pl_window_callbacks callbacks = setup.fn ? setup.fn(setup.data, w) : pl_window_callbacks{};
  if (setup.destroy) setup.destroy(setup.data);
  w->callbacks = callbacks;
  w->has_callbacks = true;
  penlark::headless::with_callbacks(w, [](const pl_window_callbacks &c) {
    if (c.opened) c.opened(c.data);
  });
  return w;
}

pl_size window_content_size(pl_window *window) { return window->size; }

void window_set_cursor(pl_window *window, int cursor_code) {
  window->cursor = cursor_code;
  ++window->cursor_sets;
}

// Frames come when a test draws; a request is only counted.
void window_request_frame(pl_window *window) { ++window->frame_requests; }
// A later request replaces an earlier one, and frame() clears it before the update callback, which
// may then ask anew.
void window_request_frame_at(pl_window *window, double time) { window->frame_at = time; }
pl_caret_blink window_caret_blink(pl_window *) { return state().caret_blink; }

void window_set_vertical_scroll(pl_window *window, double offset, double page, double extent) {
  window->scroll = penlark::headless::Vertical_scroll{offset, page, extent};
}

void window_ask_line_number(pl_window *window, int64_t current, int64_t count, pl_line_answer answer) {
  // An entry already showing is dismissed first.
  penlark::headless::answer_line_request(window, std::nullopt);
  window->line_request = penlark::headless::Line_request{current, count};
  window->line_answer.replace(answer);
}

void window_set_layers(pl_window *window, pl_layer *const *layers, size_t count) {
  std::vector<pl_layer *> next(layers, layers + count);
  // New layers are retained before the old ones are released, so a layer present in both lists
  // never drops to zero references.
  for (pl_layer *l : next) pl_retain(l);
  for (pl_layer *l : window->layers) pl_release(l);
  window->layers = std::move(next);
  ++window->set_layers_count;
}

// ---- Text input ----------------------------------------------------------------------------

pl_text_field *text_field_create(pl_text_field_callbacks callbacks) {
  auto *f = new pl_text_field;
  f->callbacks = callbacks;
  return f;
}

void text_field_activate(pl_window *window, pl_text_field *field) {
  // Retained first in case the same field is activated again. The old field is released here, and
  // its callbacks are destroyed if that was the last reference.
  pl_retain(field);
  pl_release(window->field);
  window->field = field;
  window->input_active = true;
  window->surrounding.reset();  // it was the previous field's
  window->accessible.reset();
}

// Only the flag changes: the field stays referenced by the window until another one is activated
// or the window goes.
void text_field_deactivate(pl_window *window) { window->input_active = false; }

void text_field_set_caret_rect(pl_window *window, pl_rect rect) { window->caret_rect = rect; }

void text_field_set_surrounding(pl_window *window, const char *text, size_t text_len, int64_t cursor, int64_t anchor,
                                int64_t start) {
  window->surrounding = penlark::headless::Surrounding{std::string(text, text_len), cursor, anchor, start};
}

void text_field_set_accessible_text(pl_window *window, const char *text, size_t text_len, int64_t caret,
                                    int64_t anchor, int64_t start, const pl_text_splice *splices, size_t splice_count) {
  penlark::headless::Accessible_text next;
  // Replays the reported splices on the text of the previous report to check that they lead to the
  // new one. From "hello", removing 3 bytes at 1 and inserting "i" gives "hio", which must equal
  // the text passed in. Without a previous report the replay starts from an empty string.
  std::string applied = window->accessible ? window->accessible->text : std::string();
  // A disagreement carries over to later reports, so a test that looks only at the end still sees
  // it. text_field_activate() clears it along with the old text.
  next.splices_agree = !window->accessible || window->accessible->splices_agree;
  for (size_t k = 0; k < splice_count; ++k) {
    const pl_text_splice &s = splices[k];
    std::string inserted(s.text, s.text_len);
    // Measured anew for each splice, because positions refer to the text as the splices before it
    // left it. A splice out of range is recorded but not applied.
    const auto size = static_cast<int64_t>(applied.size());
    if (s.at < 0 || s.removed < 0 || s.at + s.removed > size)
      next.splices_agree = false;
    else
      applied.replace(static_cast<size_t>(s.at), static_cast<size_t>(s.removed), inserted);
    next.splices.push_back({s.at, s.removed, std::move(inserted)});
  }
  next.text.assign(text, text_len);
  if (applied != next.text) next.splices_agree = false;
  next.caret = caret;
  next.anchor = anchor;
  next.start = start;
  window->accessible = std::move(next);
}

}  // extern "C"
