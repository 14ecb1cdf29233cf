// Internals of the GTK shell shared by its source files and its tests. The program itself
// only includes os/platform.h and window/gtk/gtk_shell.h.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/platform.h"

// A drawing context handed to a layer's draw callback: the Cairo context of the content
// widget's frame, translated (and clipped) to the layer.
struct pl_draw_context {
  cairo_t *cr;
  // Pixels per unit of the context's device space (the widget's scale factor when it draws
  // through a recording that is rendered at that scale).
  double scale = 1;
};

namespace penlark::gtk {

// Base of every handle type: reference counted through pl_retain / pl_release.
struct Object {
  Object() = default;
  Object(const Object &) = delete;
  Object &operator=(const Object &) = delete;
  virtual ~Object() = default;
  int refs = 1;
};

// Holds one closure-like record (fn/data/destroy or a callback record with data/destroy) and
// calls its destroy exactly once, when reset or destroyed.
template <class C>
class Owned {
 public:
  Owned() = default;
  explicit Owned(const C &c) : c_(c), has_(true) {}
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
  ~Owned() { reset(); }
  void reset() {
    if (!has_) return;
    has_ = false;
    C old = c_;
    c_ = C{};
    if (old.destroy) old.destroy(old.data);
  }
  void reset(const C &c) {
    reset();
    c_ = c;
    has_ = true;
  }
  // Hands the record over without destroying it.
  C release() {
    has_ = false;
    return std::exchange(c_, C{});
  }
  bool has() const { return has_; }
  const C &get() const { return c_; }

 private:
  C c_{};
  bool has_ = false;
};

// A reference to a handle that retains on copy and releases on destruction.
template <class T>
class Ref {
 public:
  Ref() = default;
  static Ref retain(T *p) {
    pl_retain(p);
    Ref r;
    r.p_ = p;
    return r;
  }
  static Ref adopt(T *p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  Ref(const Ref &o) : p_(o.p_) { pl_retain(p_); }
  Ref(Ref &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref &operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { pl_release(p_); }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T *p_ = nullptr;
};

// ---- Embedded font --------------------------------------------------------------------------

struct Embedded_font {
  std::string family;  // as the font reports it
  int weight = 0;      // CSS-style weight (300 for Light)
  std::string file;    // the process-private path it was registered under
};

// Decodes standard Base64 strictly (no whitespace, '=' padding only at the end).
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text);
// Decodes, writes to an in-memory file kept open for the life of the process and registers it
// with fontconfig for this process. Every failure writes one line to standard output and
// gives nothing.
std::optional<Embedded_font> load_font_from_base64(std::string_view base64);
// The program's font, loaded on first use; stops the program when it cannot be loaded.
const Embedded_font &embedded_font();
// The context every paragraph is typeset with (device-independent metrics).
PangoContext *typesetting_context();
// The font description of the embedded font at an absolute size in Pango units (15 points by
// default).
const PangoFontDescription *typesetting_font_description(std::int32_t size = 15 * PANGO_SCALE);
// The typeset paragraph's Pango layout (for tests; made on demand for a paragraph set by the
// fast path too).
PangoLayout *typesetting_pango_layout(pl_text *text);
// True when the paragraph was typeset from cached word widths rather than by Pango.
bool typesetting_is_fast(pl_text *text);
// Whether paragraphs the fast path can set are set by it (the default) or all by Pango; for
// comparing the two in tests and benchmarks.
void typesetting_set_fast_path(bool on);
// Pango lays a long paragraph out in chunks of about this many bytes (32 KB unless a test sets
// it); for tests.
void typesetting_set_chunk_bytes(std::size_t bytes);
// The Pango layouts of the paragraph's chunks, in order (made again where they were dropped);
// for tests.
std::vector<PangoLayout *> typesetting_chunk_layouts(pl_text *text);

// ---- Keys -----------------------------------------------------------------------------------

// PL_MOD_* flags of a key event's state and key.
uint32_t modifier_flags(GdkModifierType state, guint keyval);
// The editing selector bound to a key that the input method did not consume, or nullptr.
const char *key_binding_selector(guint keyval, GdkModifierType state);
// A menu key equivalent ("q", "Z", ",") as a GTK accelerator ("<Control>q", ...); "" for none.
std::string accelerator_of_key(std::string_view key);

// One row of the key-binding table: the key as a GTK accelerator ("<Shift>Left") and the
// selector it yields. Keypad twins are not listed (they fold onto the main block).
struct Key_binding {
  std::string accelerator;
  std::string selector;
};
std::vector<Key_binding> key_bindings();

// ---- Keyboard Shortcuts window ---------------------------------------------------------------

// A named key the user can press: the title shown and the GTK accelerators ("<Control>q";
// several when more than one key does the same).
struct Shortcut {
  std::string title;
  std::vector<std::string> accelerators;
};
struct Shortcut_group {
  std::string title;
  std::vector<Shortcut> shortcuts;
};
// The editing keys of the key-binding table, grouped and described for people.
std::vector<Shortcut_group> editing_shortcut_groups();
// A GtkShortcutsWindow listing the groups.
GtkWindow *shortcuts_window_new(const std::vector<Shortcut_group> &groups);

// ---- Application and windows -----------------------------------------------------------------

// Owns, on the application's connection to the session bus, the application id (unless another
// Penlark has it) and the name of the data directory this process edits (edit_data_dir): the
// application's own interface there answers a second start. Nothing without a bus.
void claim_bus_names(GApplication *app);
// Gives those names back, when the application's loop has ended.
void release_bus_names();
// The running application, or nullptr outside app_run.
pl_app *current_app();
GtkApplication *app_gtk(pl_app *app);
// Called when any menu or menu item changed: the installed menubar is rebuilt.
void menus_changed();
// The menus the core registered as the platform's services, windows and help menus.
struct Platform_menus {
  pl_menu *services = nullptr;
  pl_menu *windows = nullptr;
  pl_menu *help = nullptr;
};
// The application's own actions, added to the platform menus: minimise the window, bring it
// forward (or open it again), show the Keyboard Shortcuts window.
inline constexpr const char *minimise_action = "minimise-window";
inline constexpr const char *show_window_action = "show-window";
inline constexpr const char *shortcuts_action = "keyboard-shortcuts";
// The action of every menu item that does nothing (no callback, or a services menu with no
// services): always disabled, so that GTK draws those items greyed.
inline constexpr const char *inert_action = "inert-item";
inline constexpr const char *minimise_accelerator = "<Control>m";
inline constexpr const char *shortcuts_accelerator = "<Control>question";
// The menubar model of a main menu: one submenu per item, separators as sections. Every item
// with a callback becomes an action "app.<name>" of the application, with its key equivalent
// as a Ctrl accelerator; the names of the actions added are appended to `actions`. Items
// without a callback, and the services menu, which this platform has nothing to fill with,
// are shown greyed (inert_action); the
// windows menu ends with Minimise and the window, the help menu with Keyboard Shortcuts.
GMenu *menubar_model(pl_menu *main_menu, GtkApplication *app, std::vector<std::string> &actions,
                     const Platform_menus &platform);
// The titles and accelerators of the menu items that have a key equivalent, menu by menu.
std::vector<Shortcut_group> menu_shortcut_groups(pl_menu *main_menu);
// The model of a menu shown on its own (a context menu): separators as sections, every item an
// action "<prefix>.item-<n>" added to `actions`, greyed when it is disabled or has no callback,
// its key equivalent shown as the accelerator but not bound.
GMenu *detached_menu_model(pl_menu *menu, GActionMap *actions, std::string_view prefix);
// The menu bar was installed or changed: windows keep their content size.
void window_menubar_changed(pl_window *window);
GtkWidget *window_content_widget(pl_window *window);
// The overlay the content fills: widgets added to it as overlays float over the page.
GtkOverlay *window_overlay(pl_window *window);

// The content widget of a window: a drawing area that holds, unless accessibility is off, the
// text view screen readers read the document through (accessible.cpp). Focus given to it goes
// to that view, from which keys bubble up to it.
GtkWidget *content_widget_new(pl_window *window);
// The field whose text the view mirrors changed: the view holds no text until the core reports.
void accessible_text_reset(pl_window *window);

// Text input plumbing of a window (text_input.cpp).
struct Text_input;
Text_input *text_input_create(pl_window *window, GtkWidget *content);
void text_input_destroy(Text_input *input);
void text_input_focus(Text_input *input, bool in);
void text_input_set_caret_hint(Text_input *input, double x, double y);
// A replacement of the field indices [start, stop) by `text`, as from the input method, for
// the active field.
void text_input_replace(Text_input *input, std::string_view text, int64_t start, int64_t stop);
// Offers a pressed key to the input method and the key bindings; true when handled.
bool text_input_key_pressed(Text_input *input, GdkEvent *event, guint keyval, GdkModifierType state);
void text_input_key_released(Text_input *input, GdkEvent *event);
Text_input *window_text_input(pl_window *window);
// The window's input-method context (tests emit its signals as an input method would).
GtkIMContext *text_input_context(Text_input *input);
// Something may have changed the core's tree: the window's frame clock ticks (calling the
// core's update each frame) until frames have drawn nothing for a while.
void window_wake(pl_window *window);

// The window's callbacks for what its widgets over the content report: the scrollbar moved
// (scroll_to) and the desktop's colour scheme (PL_SCHEME_*); nothing once the window is gone.
void window_send_scroll_to(pl_window *window, double offset);
void window_send_color_scheme(pl_window *window, int scheme);

// The window's vertical scrollbar (scrollbar.cpp), made with the window over the content's right
// edge; it lives as long as the overlay.
struct Scrollbar;
Scrollbar *scrollbar_create(pl_window *window, GtkOverlay *overlay);
Scrollbar *window_scrollbar(pl_window *window);
// Shows [offset, offset + page) of extent; hidden while everything shows.
void scrollbar_set(Scrollbar *scrollbar, double offset, double page, double extent);
GtkWidget *scrollbar_widget(Scrollbar *scrollbar);  // for tests

// The line-number entry (line_entry.cpp): a popover at the content's top right.
struct Line_entry;
Line_entry *line_entry_create(pl_window *window, GtkWidget *content);
// Unparents the popover from the content (before the content goes) and dismisses a pending
// question.
void line_entry_destroy(Line_entry *entry);
Line_entry *window_line_entry(pl_window *window);
GtkWidget *line_entry_popover(Line_entry *entry);  // for tests
GtkEntry *line_entry_entry(Line_entry *entry);     // for tests

// The desktop's colour scheme (color_scheme.cpp): PL_SCHEME_*, and the windows told of changes.
int desktop_color_scheme();
void color_scheme_add_window(pl_window *window);
void color_scheme_remove_window(pl_window *window);
// Starts following the settings portal and GTK's settings (at start-up, once the application
// has its bus connection, which may be none).
void color_scheme_watch(GDBusConnection *bus);
// What the scheme is made of, for the decision below.
struct Scheme_inputs {
  std::optional<std::uint32_t> portal;  // org.freedesktop.appearance color-scheme: 0, 1 dark, 2 light
  std::string gtk_theme_variable;       // $GTK_THEME ("Adwaita:dark")
  std::string theme_name;               // gtk-theme-name
  bool prefer_dark = false;             // gtk-application-prefer-dark-theme, as the desktop set it
};
// Dark when $GTK_THEME names a dark variant or theme, else when the theme is a dark one, else as
// the portal prefers, else as GTK's setting prefers.
int scheme_of(const Scheme_inputs &inputs);
// What the context menu and drag and drop (context_menu.cpp, drag_and_drop.cpp) need of a
// window: its callback record (nullptr once it is gone), a content point as the seam's mouse
// locations cross (bottom-left origin), the gesture of the primary button's press, and taking
// that press over (a drag of text began): its later motion and release no longer reach the core.
const pl_window_callbacks *window_callbacks(pl_window *window);
pl_point window_seam_point(pl_window *window, double x, double y);
GtkGesture *window_primary_gesture(pl_window *window);
void window_take_press(pl_window *window);
// The controllers of the secondary button and of drops on the content.
void context_menu_attach(pl_window *window, GtkWidget *content);
void drag_and_drop_attach(pl_window *window, GtkWidget *content);

// The cursor name shown for a cursor code.
const char *cursor_name(int cursor_code);

}  // namespace penlark::gtk
