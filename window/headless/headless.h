// The headless shell: every operation of os/platform.h without a display, plus a test API to
// drive a program through it and to read back what it drew.
//
// ============================================================================================
// Typesetter metrics (fixed, so that geometry in tests is exact)
// ============================================================================================
//
// Code points. The paragraph is read as UTF-8; a well-formed sequence is one code point, and
// every byte that does not start a well-formed sequence counts as one code point of its own.
// A "space" is U+0020 only.
//
// Advances. Every code point advances exactly 10 points (spaces included): `advance`, except
// a tab (U+0009), which advances to the next tab stop: stops lie every PL_TAB_WIDTH (40)
// points from the line's left edge.
//
// Lines. Each visual line is 18 points high (`line_box_height`). Consecutive lines are
// 18 + spacing apart, where spacing = style.line_height - style.font_size (5 for the default
// style), so line i's top is i * (18 + spacing) (i * 23 by default).
//
// Breaking, line-break code 0 (and any code other than 1..5): word wrap. A break opportunity
// lies after every run of spaces that is followed by a non-space. A line takes as many whole
// words (a word with the spaces after it) as fit into the maximum width; the spaces at the end
// of a line hang: they belong to the line's character range but not to its width. Spaces at
// the very start of the paragraph are not trailing, so they count in the width (and a
// paragraph of spaces only is one word of spaces: " " is one line 10 wide). A word wider
// than the maximum width, on a line of its own, is broken at grapheme cluster boundaries: the
// line takes as many whole clusters of it as fit in floor(max width / 10) code points, at
// least one cluster; if that reaches the end of the word, its trailing spaces hang on that
// line. A maximum width <= 0 therefore gives one cluster per line (plus hanging spaces); an
// infinite (or NaN) width gives one line.
//   Code 1: character wrap, the same rule where every non-space code point, with the spaces
//   after it, is a word of its own (the paragraph's leading spaces go with the first one).
//   Codes 2, 3, 4, 5 (clip and the truncations): one line, never broken or shortened; its
//   width is the full width of the text (trailing spaces hang as above).
//
// Direction. A code point of U+0590..U+08FF (Hebrew, Arabic and the scripts between them),
// U+FB1D..U+FDFF or U+FE70..U+FEFF runs right to left; a space or a tab is neutral; every
// other code point runs left to right. A grapheme cluster takes the direction of its first
// code point. The paragraph runs right to left when its first cluster that is not neutral
// does. Without a right-to-left code point in the paragraph every line is left to right and
// the rules below reduce to x counted from the line's left edge. Otherwise, per line: a run
// of neutral clusters between two clusters of one direction takes that direction, any other
// takes the paragraph's; clusters of the paragraph's direction are at level 0 (left to
// right) or 1 (right to left), the others one level up; the line is shown in the order of
// the bidirectional algorithm's rule L2 (from the highest level down to 1, every run at that
// level or above reversed). Each cluster keeps the width it has in reading order (10 per code
// point, a tab to its stop counted in reading order from the line's start) and is placed
// left to right in shown order. A right-to-left paragraph's lines are aligned right: a
// line's frame starts at max(0, W - its width), W being the maximum width when it is finite
// (and the line-break code is not 2), else the widest line's width; its hanging spaces lie
// left of its frame (they are shown first).
//
// Font size. Those are the metrics at style.font_size 15 (`default_font_size`). At another size
// the advance and the line's height scale with it, each rounded to the nearest 1/1024 point:
// at 30, 20 and 36 (and a tab's stops stay where they are). A size that is not a positive
// finite number counts as 15.
//
// Frames. Line frame = (x, top, width of its non-hanging code points, 18), x = 0 but for a
// right-to-left paragraph (above). Paragraph layout frame = (least x, 0, greatest x + width
// less the least x, n * 18 + (n - 1) * spacing). Render frame = layout frame.
// Character ranges are byte offsets, end exclusive, contiguous, covering the paragraph.
//
// typesetting_line_point(line, i): i is clamped into the line's [start, end]; a byte offset
// inside a grapheme cluster counts as the cluster's start. x: the leading edge of the
// cluster at i when it and the cluster before it (if any) run the line's way; else at the
// line's start its start edge (left when it runs left to right, right when right to left);
// else the trailing edge of the cluster before i when that runs the line's way; else the
// leading edge of the cluster at i, or past the last the line's end edge (the caret rule of
// Pango's strong cursor). In left-to-right text x = 10 * (code points from the line start to
// i), tabs reaching to their stops. y = 0.
//
// typesetting_line_location(line, p): only p.x matters. x NaN, or a line without characters:
// (start, 0.0). Otherwise x is clamped into the line's shown extent (hanging spaces
// included) and the cluster whose box holds it is the answer (at the right end, the rightmost
// cluster): (byte offset of its first code point, the fraction of its width from its leading
// edge to x). In left-to-right text: x < 0 gives (start, 0.0), x at or beyond the end of the
// last cluster (1.0). Never an index inside a cluster.
//
// typesetting_line_spans(line, start, end): the boxes of the clusters of the line that
// overlap [start, end), left to right, touching boxes joined; none for an empty range.
//
// Empty paragraph: layout and render frame (0, 0, 0, 18), exactly one line with range (0, 0)
// and frame (0, 0, 0, 18); its point is (0, 0) for any index and its location (0, 0.0) for
// any point. draw_text of an empty paragraph draws nothing: nothing is recorded.
//
// ============================================================================================
// Test API (namespace penlark::headless)
// ============================================================================================
//
// The shell keeps one process-wide state. Call `reset()` at the start of every test: it
// destroys every window, layer list, menu and closure the shell still holds (calling each
// closure's destroy once) and restores the defaults (no quit, full keyboard access off, no
// queued events).
//
// Running a program. `app_run(start)` (also through os::App::run_returning):
//   1. calls `start` with the application handle (`app()`), which fills in `started` and
//      `reopen`; the start closure is destroyed right after;
//   2. calls `started` once;
//   3. runs the event queue: every function given to `post` runs in order (functions posted
//      while the loop runs are run too) until the queue is empty or `app_quit` was called
//      (the rest of the queue is then dropped);
//   4. returns. `started`/`reopen`, open windows and their closures stay alive until
//      `reset()`, so a test can go on inspecting and injecting after the run.
// Every injection function below may be called inside posted functions or directly from the
// test, inside or outside app_run.
//
// Windows. `app_open_window` creates a window with content size 600 x 400, calls setup, then
// `opened`, and returns. `windows()` lists the open windows in opening order, `window()` is the
// last opened one still open (or nullptr). `set_content_size` resizes (calls `resized`).
// `close_window` calls `close`, then destroys the window's callback record (the window leaves
// `windows()`). `reopen()` calls the application's reopen callback when no window is open
// (answering true), otherwise does nothing (false).
//
// Input. Mouse locations go to the window as the seam expects them (origin bottom left,
// y upward): `mouse`; `mouse_at` takes a top-left point and flips it with the current content
// height. `scroll`/`scroll_at` likewise. `key_down` calls the window's key callback with an
// evdev key code and answers its result. Text input goes to the text field the window's view
// holds (the last one activated, even after a deactivation, as on the real platform):
// `insert_text` (replace with start -1, or the given range), `do_command` (a selector name),
// `selected_range` (the field's selection callback). `type_text` and `press` combine a key
// down with the text input that follows it when the core lets the key through.
//
// Active window. A window opens active; `set_active` tells the core it became inactive (or
// active again), as the platform does when another window takes the keyboard.
//
// Caret blinking. `window_caret_blink` answers what `set_caret_blink` set (by default no
// blinking), for every window.
//
// Frames. `frame(window, time)` calls `update(time)`, then draws every layer of the window
// (those given to the last window_set_layers) whose callback was installed or replaced since
// its last draw, each into a fresh recording context; the returned Frame lists every layer in
// order with its frame and its current contents (re-recorded or kept from before, `redrawn`
// says which). A frame forgets the request of window_request_frame_at made before it (the core
// asks again while it needs one): `requested_frame_at` is the time asked for since.
//
// Recorded state. `cursor_code`/`cursor_shape` (the last window_set_cursor), `layers`,
// `set_layers_count`, `app_record()` (hide, hide others, unhide, about, quit counts and the
// four menus), `menu_tree`, `find_menu_item`, `activate_menu_item`,
// `set_full_keyboard_access`. `Recorder` gives a standalone drawing context for testing paint
// directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "os/platform.h"
#include "primitives/primitives.h"
#include "std/sexp.h"

namespace penlark::headless {

inline constexpr double advance = 10.0;
inline constexpr double tab_width = PL_TAB_WIDTH;
inline constexpr double line_box_height = 18.0;
// The size those metrics are for; see "Font size" above.
inline constexpr double default_font_size = 15.0;
// A line's baseline, from its top, at the default size (it scales with the line's height):
// where draw_error_underline draws.
inline constexpr double baseline = 14.0;

// ---- Drawing records --------------------------------------------------------------------------

struct Rect_op {
  Point origin;
  Size size;
  Color color;
  friend bool operator==(const Rect_op &, const Rect_op &) = default;
};

struct Outline_op {
  Point origin;
  Size size;
  Color color;
  double line_width = 0;
  friend bool operator==(const Outline_op &, const Outline_op &) = default;
};

struct Text_op {
  Point origin;      // where draw_text was asked to draw the paragraph
  std::string text;  // the paragraph's string
  Rect frame;        // the paragraph's layout frame (relative to origin)
  Color color;       // of its glyphs
  friend bool operator==(const Text_op &, const Text_op &) = default;
};

// draw_error_underline: from `origin` (the left end on the line's baseline, in the layer)
// `width` to the right.
struct Underline_op {
  Point origin;
  double width = 0;
  Color color;
  friend bool operator==(const Underline_op &, const Underline_op &) = default;
};

using Draw_op = std::variant<Rect_op, Outline_op, Text_op, Underline_op>;

// (rect (origin ...) (size ...) (color ...)), (outline ... (line_width w)), (text (origin ...) (text s) (frame ...)),
// (underline (origin ...) (width w) (color ...)).
Sexp to_sexp(const Draw_op &op);
Sexp to_sexp(const std::vector<Draw_op> &ops);

// A drawing context of its own that records every call.
class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;
  pl_draw_context *context() const { return context_.get(); }
  const std::vector<Draw_op> &ops() const;
  void clear();

 private:
  std::unique_ptr<pl_draw_context> context_;
};

// ---- Shell state and the scripted event loop ------------------------------------------------

void reset();
pl_app *app();
// Queues an event for the loop of app_run.
void post(std::function<void()> event);
// True once app_quit was called (until reset or the next app_run).
bool quit_requested();
void set_full_keyboard_access(bool enabled);
// Whether the platform lets the program hide other applications (true unless set).
void set_can_hide_others(bool can);
// What window_caret_blink answers (until reset: no blinking).
void set_caret_blink(pl_caret_blink blink);

// Counts of the application requests, and the menus installed.
struct App_record {
  int quit = 0;
  int hide = 0;
  int hide_others = 0;
  int unhide_others = 0;
  int show_about = 0;
  int started = 0;  // times the started callback ran
  int reopen = 0;   // times the reopen callback ran
  pl_menu *main_menu = nullptr;
  pl_menu *services_menu = nullptr;
  pl_menu *help_menu = nullptr;
  pl_menu *windows_menu = nullptr;
};
const App_record &app_record();

// Calls the reopen callback when no window is open; answers whether it did.
bool reopen();

// ---- Menus ------------------------------------------------------------------------------------

struct Menu_node;

struct Menu_entry {
  bool separator = false;
  std::string title;
  std::string key;  // "" for none
  bool blank = false;
  bool has_callback = false;
  bool state = false;
  bool enabled = true;
  std::shared_ptr<const Menu_node> submenu;
  pl_menu_item *item = nullptr;  // nullptr for a separator
};

struct Menu_node {
  std::optional<std::string> title;
  std::vector<Menu_entry> entries;
};

// A snapshot of a menu and its submenus.
Menu_node menu_tree(pl_menu *menu);
// ("Title" or () then one entry each: separator, or (item "title" (key k) (action) (state on)
// (disabled) (submenu ...)) with the parenthesised parts only when they apply).
Sexp to_sexp(const Menu_node &menu);
// The first item with that title, depth first through the main menu (then the services,
// windows and help menus); nullptr when there is none.
pl_menu_item *find_menu_item(std::string_view title);
// Invokes the item's callback, as choosing it does; a disabled item does nothing. An item
// without a callback stops the program.
void activate_menu_item(pl_menu_item *item);
// Finds and invokes; false when no item has that title.
bool activate_menu_item(std::string_view title);

// ---- Windows ----------------------------------------------------------------------------------

std::vector<pl_window *> windows();
pl_window *window();
void set_content_size(pl_window *window, Size size);
void close_window(pl_window *window);

enum class Mouse { Down, Up, Drag };
// Location with the origin at the bottom left of the content area, y upward. A press carries
// its click count (2: the second press of a double click) and modifier flags (PL_MOD_*).
void mouse(pl_window *window, Mouse kind, pl_point location, int click_count = 1, std::uint32_t modifier_flags = 0);
// Location with the origin at the top left, y downward (flipped with the current height).
void mouse_at(pl_window *window, Mouse kind, Point top_left, int click_count = 1, std::uint32_t modifier_flags = 0);
// Down then up at the same top-left point.
void click_at(pl_window *window, Point top_left);
// A middle-button click at a top-left point.
void middle_click_at(pl_window *window, Point top_left);
void scroll(pl_window *window, pl_scroll_event event);
void scroll_at(pl_window *window, Point top_left, double delta_x, double delta_y, bool precise = true, int phase = 0);
// The window's active_changed callback: another window took the keyboard (false) or this one
// got it back (true).
void set_active(pl_window *window, bool active);

// The scrollbar: where the core last said the view is (window_set_vertical_scroll), and the user
// moving it (the scroll_to callback).
struct Vertical_scroll {
  double offset = 0, page = 0, extent = 0;
  friend bool operator==(const Vertical_scroll &, const Vertical_scroll &) = default;
};
std::optional<Vertical_scroll> vertical_scroll(pl_window *window);
void scroll_to(pl_window *window, double offset);
// The zoom gesture (the zoom callback).
void zoom(pl_window *window, double steps);
// The desktop's colour scheme changed to PL_SCHEME_* (the color_scheme callback).
void set_color_scheme(pl_window *window, int scheme);
// The line-number entry the core asked for (window_ask_line_number), while it shows.
struct Line_request {
  std::int64_t current = 0, count = 0;
  friend bool operator==(const Line_request &, const Line_request &) = default;
};
std::optional<Line_request> line_request(pl_window *window);
// The user confirms `text` in the entry, or dismisses it (nothing): the answer is called and the
// entry goes. False when no entry shows.
bool answer_line_request(pl_window *window, std::optional<std::string_view> text);

// The window's key_down callback; answers its result (true: continue propagation).
bool key_down(pl_window *window, std::uint16_t evdev_code, std::string_view chars, std::uint32_t modifier_flags = 0);
// Committed text to the view's text field; start -1 without a range. False when the view has
// no text field.
bool insert_text(pl_window *window, std::string_view text,
                 std::optional<std::pair<std::int64_t, std::int64_t>> range = {});
// A key-binding selector to the view's text field. False when the view has no text field.
bool do_command(pl_window *window, std::string_view selector);
// The text field's selection callback: nullopt without a field or a selection.
std::optional<std::pair<std::int64_t, std::int64_t>> selected_range(pl_window *window);
// For each code point: key_down (US-layout evdev code of the character, or 0), then, if the
// core lets it through, insert_text of the code point.
void type_text(pl_window *window, std::string_view text);
// key_down with no characters, then, if the core lets it through, do_command(selector).
void press(pl_window *window, std::uint16_t evdev_code, std::string_view selector, std::uint32_t modifier_flags = 0);
pl_text_field *text_field(pl_window *window);  // the view's text field, or nullptr
bool text_input_active(pl_window *window);
// The main caret's rectangle as the core last reported it for input methods.
std::optional<pl_rect> caret_rect(pl_window *window);
// The text around the main caret as the core last reported it (text_field_set_surrounding);
// nothing until it did, and again after another field is activated.
struct Surrounding {
  std::string text;
  std::int64_t cursor = 0;
  std::int64_t anchor = 0;
  std::int64_t start = 0;
  friend bool operator==(const Surrounding &, const Surrounding &) = default;
};
std::optional<Surrounding> surrounding(pl_window *window);
// An input method's delete-surrounding, as GTK delivers it: `n_chars` characters starting
// `offset` characters from the caret (negative: before it), counted in the reported piece and
// kept within it, go to the text field as a replace with an empty text and that span. False
// without a reported piece or a text field.
bool delete_surrounding(pl_window *window, int offset, int n_chars);

// What a screen reader reads of the focused field as the core last reported it
// (text_field_set_accessible_text): the text, the caret and the selection's other end in it,
// the field index it starts at, the splices of that report, and whether every report's splices
// gave its text from the one before. Nothing until it reported, and again after another field
// is activated.
struct Accessible_splice {
  std::int64_t at = 0;
  std::int64_t removed = 0;
  std::string text;
  friend bool operator==(const Accessible_splice &, const Accessible_splice &) = default;
};
struct Accessible_text {
  std::string text;
  std::int64_t caret = 0;
  std::int64_t anchor = 0;
  std::int64_t start = 0;
  std::vector<Accessible_splice> splices;
  bool splices_agree = true;
};
std::optional<Accessible_text> accessible_text(pl_window *window);
// A screen reader's edit of that text, as the GTK shell passes it on: bytes [from, to) of it
// replaced by `text` reach the text field as its replace callback with field indices. False
// without a reported text or a text field.
bool accessible_replace(pl_window *window, std::int64_t from, std::int64_t to, std::string_view text);

// ---- Context menus and drag and drop ---------------------------------------------------------

// A press of the secondary button at a top-left point.
void secondary_press_at(pl_window *window, Point top_left);
// The context menu the core showed last, while it shows (until an item is chosen from it or it
// is dismissed): a snapshot of its items and the rectangle it points at (top-left origin).
struct Context_menu {
  Menu_node menu;
  Rect at;
};
std::optional<Context_menu> context_menu(pl_window *window);
int context_menus_shown(pl_window *window);
// Chooses the showing menu's item with that title, as a click does (a greyed one does
// nothing), and the menu closes; false when no menu shows or it has no such item.
bool choose_context_menu_item(pl_window *window, std::string_view title);
// The menu closes with nothing chosen.
void dismiss_context_menu(pl_window *window);

// The drag threshold the shell reports (window_drag_threshold).
inline constexpr double drag_threshold = 8.0;
// The text of the window's own drag (window_begin_drag), while it lasts.
std::optional<std::string> drag_text(pl_window *window);
// While the window's own drag lasts, `mouse` events go to it as the platform's drag and drop
// takes them: a move over the content is a drop motion there (one outside it, the drag
// leaving); a release over the content drops the drag there (as a copy with PL_MOD_CONTROL in
// the release's flags) and ends it dropped here; a release outside ends it given up; a press
// ends it given up before it goes on as a press.
// The drag ended elsewhere: another program took it (PL_DRAG_COPIED, PL_DRAG_MOVED) or it was
// given up (PL_DRAG_CANCELLED).
void end_drag(pl_window *window, int outcome);
// Another program's drag of text over the window at a top-left point, its leaving, and its drop
// there (text as the other program gave it).
void drop_motion_at(pl_window *window, Point top_left);
void drop_leave(pl_window *window);
void drop_text_at(pl_window *window, Point top_left, std::string_view text);

// ---- Clipboards ------------------------------------------------------------------------------

// The clipboards live in memory (PL_CLIPBOARD, PL_PRIMARY); a read answers before it returns,
// the text in pieces of three bytes.
// What a clipboard holds (nothing when it holds no text), as the program or a test left it: the
// program's offer is read whole, as another program would read it.
std::optional<std::string> clipboard_text(int which);
// Puts bytes there as another program would; they need not be valid UTF-8.
void set_clipboard_text(int which, std::optional<std::string> bytes);
// How many times the program offered a text there.
int clipboard_write_count(int which);
// How many bytes of the program's offers have been made there, by reads, since the reset.
std::size_t clipboard_bytes_made(int which);
// While held, reads wait (as for another program that answers later) until answered: each
// then gets what its clipboard holds at that time.
void hold_clipboard_reads(bool hold);
void answer_held_clipboard_reads();
void reset_clipboards();

// ---- Find bar --------------------------------------------------------------------------------

// A window's search bar as the core left it, and what a user typed and toggled in it. Shown, it
// covers the content's top 40 points down, 80 with the replace row (and reports so at once).
struct Find_bar {
  static constexpr double height = 40, replace_height = 80;
  bool shown = false;
  bool replace = false;  // the replace row shows
  double covers = 0;     // what it reported covering last
  bool focused = false;  // its search entry has the keyboard focus (from a show until a hide)
  std::string query;
  std::uint32_t options = 0;  // PL_FIND_* flags
  std::string replacement;
  std::string count;
  bool error = false;
  std::string message;
  bool wrapped = false;
  int wraps = 0;  // statuses that were wrapped
  int shows = 0;  // find_bar_show calls
};
const Find_bar &find_bar(pl_window *window);
// The entry's text becomes `query` as typing makes it; `changed` runs when it differs.
void find_bar_type(pl_window *window, std::string_view query);
// The toggles become these flags; `changed` runs when they differ.
void find_bar_set_options(pl_window *window, std::uint32_t options);
void find_bar_set_replacement(pl_window *window, std::string_view replacement);
// A request with the replacement entry's text; PL_FIND_CLOSE hides the bar first.
void find_bar_request(pl_window *window, int request);

// ---- Spell checking ---------------------------------------------------------------------------

// Two dictionaries, "en_US" and "de_DE", each a small fixed list of words (spelling_words):
// a word is correct when the list holds it, or holds it with its first letter in lower case,
// or it was added (spelling_add_word: kept until reset, for every checker of the language, as
// a user's dictionary is) or ignored (by that checker). Words are asked about as
// std/spell_words gives them, a typographic apostrophe read as "'". Suggestions are the list's
// words one or two edits away (insertions, deletions, substitutions of code points), the
// nearer first, then in the list's order. The locale has no language ("", as the C locale) until set.
const std::vector<std::string> &spelling_words(std::string_view language);
void set_locale_language(std::string language);
// Whether spelling_languages lists the dictionaries (true until set): without them no
// language has a checker.
void set_dictionaries_installed(bool installed);
// Every text spelling_check was given since the reset, in order.
std::vector<std::string> spelling_checked_texts();
// The words added to the user's dictionary since the reset.
std::vector<std::string> spelling_added_words();

// ---- Frames, layers, cursor -------------------------------------------------------------------

struct Layer_drawing {
  pl_layer *layer = nullptr;
  Rect frame;
  bool redrawn = false;
  std::vector<Draw_op> ops;
};

struct Frame {
  std::vector<Layer_drawing> layers;
  // All layers' ops, in drawing order.
  std::vector<Draw_op> all_ops() const;
};

Frame frame(pl_window *window, double target_time = 0);
std::vector<pl_layer *> layers(pl_window *window);
int set_layers_count(pl_window *window);
int draw_count(pl_layer *layer);

enum class Cursor { Arrow, I_beam, Crosshair, Closed_hand, Open_hand, Pointing_hand };
Cursor cursor_of_code(int code);
int cursor_code(pl_window *window);  // -1 when never set
Cursor cursor_shape(pl_window *window);
int cursor_set_count(pl_window *window);
// How many times the core asked for one more frame (window_request_frame).
int frame_request_count(pl_window *window);
// The time of the frame the core asked for (window_request_frame_at) since the last frame.
std::optional<double> requested_frame_at(pl_window *window);

}  // namespace penlark::headless
