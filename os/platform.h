/* The seam between the portable core and a native shell.
 *
 * Every operation the core needs from a platform is declared here with C linkage. A program
 * links exactly one shell that defines all of them (window/gtk for the editor, window/headless
 * for tests and benchmarks).
 *
 * Conventions
 * - Everything runs on the main thread, one call at a time, except the spell-checking
 *   operations, which may run on any one thread at a time (see "Spell checking").
 * - Geometry is in display points, doubles, y growing downward, except where a comment says
 *   otherwise (mouse and scroll locations arrive with the origin at the bottom left of the
 *   content area, y upward; the core flips them).
 * - Text crosses as (pointer, byte length) pairs of UTF-8; no terminating zero is required.
 * - Character indices crossing this seam are BYTE OFFSETS INTO THE PARAGRAPH'S UTF-8 TEXT.
 *   The core counts positions in bytes too, so no conversion happens on either side. A shell
 *   only ever returns offsets that lie on character boundaries.
 * - Handles (pl_app, pl_window, pl_layer, pl_menu, pl_menu_item, pl_updater, pl_text, pl_line,
 *   pl_text_field, pl_speller) are reference counted. A function that returns a handle hands the caller one
 *   reference, which the caller gives back with pl_release. A shell keeps its own references
 *   to whatever it stores. Drawing contexts are only valid during the draw callback that
 *   receives them and are never retained.
 * - Callbacks cross as closures: a function, user data and a destroy function. The shell calls
 *   destroy (when not NULL) exactly once, when the native object holding the closure dies.
 */
#ifndef PENLARK_OS_PLATFORM_H
#define PENLARK_OS_PLATFORM_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Values ------------------------------------------------------------------------------ */

typedef struct pl_point {
  double x, y;
} pl_point;
typedef struct pl_size {
  double width, height;
} pl_size;
typedef struct pl_rect {
  double x, y, width, height;
} pl_rect;
typedef struct pl_color {
  double red, green, blue, alpha;
} pl_color;
typedef struct pl_text_style {
  double font_size, line_height;
} pl_text_style;
typedef struct pl_range {
  int64_t start, end;
} pl_range; /* end exclusive */
typedef struct pl_line_location {
  int64_t index;
  double fraction;
} pl_line_location;
typedef struct pl_span {
  double x, width;
} pl_span; /* a horizontal extent [x, x + width) */

/* Modifier flags of key events (the same bit values on every shell). */
enum {
  PL_MOD_CAPS_LOCK = 0x10000,
  PL_MOD_SHIFT = 0x20000,
  PL_MOD_CONTROL = 0x40000,
  PL_MOD_OPTION = 0x80000,
  PL_MOD_COMMAND = 0x100000,
  PL_MOD_NUMERIC_PAD = 0x200000,
  PL_MOD_HELP = 0x400000,
  PL_MOD_FUNCTION = 0x800000
};

/* Scroll phase codes: 1 began, 2 changed, 3 ended, anything else 0. */
typedef struct pl_scroll_event {
  pl_point location; /* bottom-left origin, y upward */
  double delta_x;
  double delta_y; /* as the platform reports it; the core negates it */
  bool precise;   /* pixel deltas (true) or wheel lines (false) */
  int phase;
} pl_scroll_event;

/* Cursor codes: 0 arrow, 1 I-beam, 2 crosshair, 3 closed hand, 4 open hand, 5 pointing hand,
 * anything else arrow. */

/* ---- Handles ------------------------------------------------------------------------------ */

typedef struct pl_app pl_app;
typedef struct pl_window pl_window;
typedef struct pl_layer pl_layer;
typedef struct pl_menu pl_menu;
typedef struct pl_menu_item pl_menu_item;
typedef struct pl_updater pl_updater;
typedef struct pl_text pl_text;
typedef struct pl_line pl_line;
typedef struct pl_text_field pl_text_field;
typedef struct pl_draw_context pl_draw_context;
typedef struct pl_speller pl_speller;

/* Reference counting for every handle type above (except pl_draw_context). NULL is ignored. */
void pl_retain(void *handle);
void pl_release(void *handle);

/* Strings returned by the shell are allocated with malloc; the caller frees them with pl_free. */
void pl_free(void *p);

/* ---- Closures ----------------------------------------------------------------------------- */

typedef struct pl_closure {
  void (*fn)(void *data);
  void *data;
  void (*destroy)(void *data);
} pl_closure;

/* app_run's start callback: called with the application before the event loop starts; fills in
 * the `started` and `reopen` callbacks the application delegate will hold. */
typedef struct pl_start_closure {
  void (*fn)(void *data, pl_app *app, pl_closure *started, pl_closure *reopen);
  void *data;
  void (*destroy)(void *data);
} pl_start_closure;

/* The window callback record, held by the window until it is destroyed. All functions receive
 * `data`. `key_down` answers true for "continue propagation" (hand the key to text input) and
 * false for "prevent default". Its `key_code` is the Linux evdev code of the physical key
 * (KEY_* of linux/input-event-codes.h; an X11/GDK hardware keycode minus 8), 0 when unknown;
 * `chars` is the text the key types ("" for none). `mouse_down` also gets the press's click count
 * (1 for a single click, 2 for the second press of a double click, 3 for a triple click, and so
 * on, as the platform's double-click time and distance count them) and the modifier flags held
 * (PL_MOD_*). */
typedef struct pl_window_callbacks {
  void *data;
  void (*destroy)(void *data);
  void (*opened)(void *data);
  void (*resized)(void *data, pl_size content_size);
  void (*update)(void *data, double target_time);
  void (*close)(void *data);
  bool (*key_down)(void *data, uint16_t key_code, const char *chars, size_t chars_len, uint32_t modifier_flags);
  void (*mouse_down)(void *data, pl_point location, int click_count, uint32_t modifier_flags);
  void (*mouse_up)(void *data, pl_point location);
  void (*mouse_drag)(void *data, pl_point location);
  void (*scroll)(void *data, pl_scroll_event event);
  /* A click of the middle button (bottom-left origin, y upward); NULL to ignore it. */
  void (*middle_click)(void *data, pl_point location);
  /* The user moved the window's scrollbar (window_set_vertical_scroll): the content's top should
   * show the point `offset` of the scrolled content. NULL to ignore it. */
  void (*scroll_to)(void *data, double offset);
  /* The platform's zoom gesture (on GTK, Ctrl with the wheel): `steps` > 0 enlarges the text,
   * < 0 makes it smaller; one wheel notch is one step, a smooth scroll gives fractions. NULL to
   * ignore it (the scroll is then delivered as a scroll). */
  void (*zoom)(void *data, double steps);
  /* The desktop's colour scheme, PL_SCHEME_*: called before the window's first frame and again
   * whenever it changes. NULL to ignore it. */
  void (*color_scheme)(void *data, int scheme);
  /* The window became the active window (the one the keyboard types into: `active` true) or
   * stopped being it. A window counts as active when it opens; the shell reports at once when it
   * is not. NULL to ignore it. */
  void (*active_changed)(void *data, bool active);
  /* A press of the secondary (right) button (bottom-left origin, y upward); NULL to ignore it. */
  void (*secondary_press)(void *data, pl_point location);
  /* Drags of text over the content, all NULL to refuse drops (locations bottom-left origin, y
   * upward). `drop_motion`: a drag (another program's, or the window's own) is over the content
   * at `location`; `drop_leave`: it left without a drop. `drop`: it was dropped at `location`;
   * `text` is another program's text (not guaranteed to be UTF-8), or NULL for the window's own
   * drag, whose text the core has; `copy` is true when the drop asks for a copy rather than a
   * move (Ctrl held). */
  void (*drop_motion)(void *data, pl_point location);
  void (*drop_leave)(void *data);
  void (*drop)(void *data, pl_point location, const char *text, size_t text_len, bool copy);
  /* The window's own drag (window_begin_drag) ended, with one of the PL_DRAG_* outcomes. */
  void (*drag_end)(void *data, int outcome);
} pl_window_callbacks;

/* How a drag of the window's text ended: given up (or dropped where nothing takes text),
 * taken by another program as a copy, taken by another program as a move (the text should go
 * from here), or dropped on the window itself (its drop callback said where and how). */
enum { PL_DRAG_CANCELLED = 0, PL_DRAG_COPIED = 1, PL_DRAG_MOVED = 2, PL_DRAG_DROPPED_HERE = 3 };
/* Colour schemes of the desktop. */
enum { PL_SCHEME_LIGHT = 0, PL_SCHEME_DARK = 1 };

/* app_open_window's setup: receives the new window, returns its callback record. */
typedef struct pl_window_setup {
  pl_window_callbacks (*fn)(void *data, pl_window *window);
  void *data;
  void (*destroy)(void *data);
} pl_window_setup;

/* A layer's draw callback: draws with the origin at the layer's top left, y downward. */
typedef struct pl_draw_closure {
  void (*fn)(void *data, pl_draw_context *context);
  void *data;
  void (*destroy)(void *data);
} pl_draw_closure;

/* Text input callbacks of a text field. `replace` gets start = -1 when the input system gave no
 * replacement range. `selection` answers false when there is no selection. */
typedef struct pl_text_field_callbacks {
  void *data;
  void (*destroy)(void *data);
  void (*replace)(void *data, const char *text, size_t text_len, int64_t start, int64_t stop);
  bool (*selection)(void *data, int64_t *start, int64_t *stop);
  void (*do_command)(void *data, const char *selector, size_t selector_len);
} pl_text_field_callbacks;

/* A clipboard read's answer, in pieces as they arrive: `piece` for each, in order (the bytes are
 * only valid during the call), then `end` once; `ok` is false when the clipboard holds no text
 * or the read failed (the pieces given, if any, are then not the whole text). */
typedef struct pl_text_reader {
  void (*piece)(void *data, const char *bytes, size_t len);
  void (*end)(void *data, bool ok);
  void *data;
  void (*destroy)(void *data);
} pl_text_reader;

/* ---- Application, menus, updates, directories --------------------------------------------- */

/* Runs the application: calls `start` with the application before the event loop, then calls
 * `started` once launching has finished, and `reopen` whenever the user asks for the
 * application again while no window is visible. Returns when the event loop ends. */
void app_run(pl_start_closure start);
bool app_is_full_keyboard_access_enabled(pl_app *app);
void app_quit(pl_app *app);
void app_hide(pl_app *app);
/* Whether the platform lets a program hide the other applications (and show them again); when
 * it does not, app_hide_others and app_unhide_others do nothing. */
bool app_can_hide_others(pl_app *app);
void app_hide_others(pl_app *app);
void app_unhide_others(pl_app *app);
void app_set_main_menu(pl_app *app, pl_menu *menu);
void app_set_services_menu(pl_app *app, pl_menu *menu);
void app_set_help_menu(pl_app *app, pl_menu *menu);
void app_set_windows_menu(pl_app *app, pl_menu *menu);
void app_show_about(pl_app *app);
/* Paths of the per-user data and cache directories; malloc'd, free with pl_free. */
char *application_support_directory(void);
char *cache_directory(void);

pl_menu *menu_create(void);
pl_menu *menu_create_with_title(const char *title, size_t title_len);
/* `callback` may be NULL: an item with no action, shown greyed as a disabled one. `key` is one
 * character or empty. */
pl_menu_item *menu_item_create(const char *title, size_t title_len, const pl_closure *callback, const char *key,
                               size_t key_len);
pl_menu_item *menu_item_create_blank(void);
void menu_add_submenu(pl_menu_item *item, pl_menu *menu);
void menu_item_set_state(pl_menu_item *item, bool on);
/* An item starts enabled; a disabled item is shown greyed and its key does nothing. */
void menu_item_set_enabled(pl_menu_item *item, bool enabled);
void menu_add_item(pl_menu *menu, pl_menu_item *item);
void menu_add_separator(pl_menu *menu);

/* NULL when no update framework is available. */
pl_updater *sparkle_create(void);
void sparkle_check_for_updates(pl_updater *updater);

/* ---- Windows, layers, drawing -------------------------------------------------------------- */

/* Creates and shows a 600 x 400 window; calls `setup` with it before `opened`. */
pl_window *app_open_window(pl_app *app, pl_window_setup setup);
pl_size window_content_size(pl_window *window);
void window_set_cursor(pl_window *window, int cursor_code);
/* Asks for one more frame (one more `update` callback) even if nothing is drawn. Without it the
   shell may stop calling `update` after a frame that draws nothing, until the next event. */
void window_request_frame(pl_window *window);
/* Asks for a frame (an `update` callback) whose target time is `time` or later, on the clock of
   update's target times, even if nothing changes before then: the shell may let frames stop
   until that time. A request replaces the one before it. */
void window_request_frame_at(pl_window *window, double time);
/* How a caret blinks in the window, as the platform's settings say. `blinks` false: a caret is
   shown steadily. Otherwise it blinks with a period of `cycle` seconds, and stops blinking,
   shown, once `timeout` seconds have passed since the user last typed or moved it. */
typedef struct pl_caret_blink {
  bool blinks;
  double cycle;
  double timeout;
} pl_caret_blink;
pl_caret_blink window_caret_blink(pl_window *window);
/* Makes these layers, in order (later on top), the content's only layers. */
void window_set_layers(pl_window *window, pl_layer *const *layers, size_t count);
/* Shows the menu (built with the menu operations; its separators divide it into sections) as
 * the content's context menu, pointing at `at` (content points, top-left origin; an empty
 * rectangle for a point), until an item is chosen or the menu is dismissed. Its items act and
 * are greyed as menu bar items are; their keys are shown, not bound. A menu shown replaces one
 * still open. */
void window_show_context_menu(pl_window *window, pl_menu *menu, pl_rect at);
/* How far (points, along either axis) the pointer must move with the button down before a
 * press becomes a drag, as the platform's settings say. */
double window_drag_threshold(pl_window *window);
/* Where the content's scrolled view is, for the window's vertical scrollbar: the content shows
 * [offset, offset + page) of `extent` points of scrolled content. The scrollbar is hidden while
 * the page shows everything (extent <= page). A move of the scrollbar by the user comes back as
 * the `scroll_to` callback. */
void window_set_vertical_scroll(pl_window *window, double offset, double page, double extent);
/* The answer to window_ask_line_number: `ok` false when the entry was dismissed (text NULL then).
 * The text is only valid during the call. */
typedef struct pl_line_answer {
  void (*fn)(void *data, bool ok, const char *text, size_t text_len);
  void *data;
  void (*destroy)(void *data);
} pl_line_answer;
/* Asks the user for a line number in a small entry over the content (as "go to line" does):
 * `current` is the caret's line and `count` the document's lines, both counted from 1, for the
 * entry to show. `answer` is called exactly once, then destroyed: with ok true and the text
 * entered when the user confirms it (Enter), with ok false when the entry is dismissed. Asking
 * again while an entry shows dismisses it first. */
void window_ask_line_number(pl_window *window, int64_t current, int64_t count, pl_line_answer answer);

pl_layer *layer_create(void);
/* Installs the draw callback (replacing the previous one) and asks for a redraw. */
void layer_update(pl_layer *layer, pl_draw_closure callback);
pl_rect layer_frame(pl_layer *layer);
void layer_set_frame(pl_layer *layer, pl_rect frame);

void draw_rect(pl_draw_context *context, pl_point origin, pl_size size, pl_color color);
void draw_rect_outline(pl_draw_context *context, pl_point origin, pl_size size, pl_color color, double line_width);
/* Draws the typeset paragraph with its top left at `origin`, its glyphs in `color`. */
void draw_text(pl_draw_context *context, pl_point origin, pl_text *text, pl_color color);
/* Marks a misspelt word as the platform does (a wavy underline): under the extent `span` of a
 * line of a paragraph drawn at `origin` (the span relative to the paragraph's left edge, as
 * typesetting_line_spans gives it), just below the line's baseline, in `color`. */
void draw_error_underline(pl_draw_context *context, pl_point origin, pl_line *line, pl_span span, pl_color color);

/* ---- Typesetting --------------------------------------------------------------------------- */

/* Tab stops lie every PL_TAB_WIDTH points from the paragraph's left edge: a tab character
 * advances to the next stop after the place where it starts. */
#define PL_TAB_WIDTH 40.0

/* Typesets one paragraph (no line break inside) into `max_size` with the embedded font at
 * style.font_size points (15 by default) and line spacing style.line_height - style.font_size.
 * line_break: 0 word wrap, 1 character
 * wrap, 2 clip, 3 truncate head, 4 truncate middle, 5 truncate tail, other word wrap.
 * An empty paragraph measures as a zero-width box one line high with one line of range (0, 0).
 * Frames are relative to the paragraph's top left; a line's frame is relative to the paragraph;
 * points and locations of a line are relative to the paragraph's left edge (x) and the line's
 * top (y). A paragraph whose first strong character runs right to left (Hebrew, Arabic) is
 * right to left: its lines are aligned to the right of the width, so their frames (and the
 * paragraph's) may start right of 0. */
pl_text *typesetting_create(pl_text_style style, pl_size max_size, int line_break, const char *text, size_t text_len);
/* Bytes the caller lends the shell: they stay in place and unchanged until the shell calls
 * destroy(data), which it does exactly once (at once when it copies them instead). */
typedef struct pl_lent_bytes {
  void *data;
  void (*destroy)(void *data);
} pl_lent_bytes;
/* What a paragraph's text shares with the text an earlier typesetting `previous` was made from
 * (with this call or typesetting_create): its first `prefix` bytes and its last `suffix` bytes,
 * not overlapping in either text. `previous` NULL: nothing is known. */
typedef struct pl_text_change {
  pl_text *previous;
  size_t prefix, suffix;
} pl_text_change;
/* typesetting_create for text whose bytes are lent (see pl_lent_bytes) rather than copied; with
 * `change`, only the bytes between the shared ends are read again where the shell can. The
 * result answers every query as typesetting_create's for the same text does. */
pl_text *typesetting_create_lent(pl_text_style style, pl_size max_size, int line_break, const char *text,
                                 size_t text_len, pl_lent_bytes bytes, pl_text_change change);
pl_rect typesetting_layout_frame(pl_text *text);
pl_rect typesetting_render_frame(pl_text *text);
/* Number of visual lines; fills up to `capacity` new line references, top to bottom. */
size_t typesetting_lines(pl_text *text, pl_line **lines, size_t capacity);
/* One line: a new reference to line `index` (0 at the top) as typesetting_lines gives it, or
 * NULL when the paragraph has no such line. The queries below answer for one line without
 * making the others, so that a paragraph of many lines costs little per question. */
pl_line *typesetting_line(pl_text *text, size_t index);
/* The first line (or with `last`, the last line) whose character range [start, end] holds the
 * byte offset `index`, both ends included (a wrap position lies on two lines); -1 when none. */
int64_t typesetting_line_index_of(pl_text *text, int64_t index, bool last);
/* The line whose layout frame is nearest the point (relative to the paragraph's top left):
 * the least vertical distance to the frame's [y, y + height], then the least horizontal one to
 * [x, x + max(width, 0)]; the first line of equals. 0 for a paragraph without lines. */
size_t typesetting_line_nearest(pl_text *text, pl_point point);
pl_rect typesetting_line_layout_frame(pl_line *line);
pl_range typesetting_line_character_range(pl_line *line);
/* The user-perceived character (grapheme cluster) under the point, or the nearest one on the
 * line: the byte offset of its first byte and the fraction of the distance through it from
 * its leading edge (the left edge of a character that runs left to right, the right edge of
 * one that runs right to left). */
pl_line_location typesetting_line_location(pl_line *line, pl_point point);
/* The caret point of a byte offset on the line: where text of the line's own direction typed
 * there would go (the trailing edge of the character before it when that runs in the line's
 * direction, else the leading edge of the character at it). */
pl_point typesetting_line_point(pl_line *line, int64_t index);
/* The extents a selection of the line's bytes [start, end) covers (the range cut to the
 * line's), left to right and relative to the paragraph's left edge as points are: one where
 * the text runs one way, several where the range takes in pieces of runs of both directions.
 * Fills up to `capacity` spans; the number there are, 0 for an empty range. */
size_t typesetting_line_spans(pl_line *line, int64_t start, int64_t end, pl_span *spans, size_t capacity);

/* ---- Text input ---------------------------------------------------------------------------- */

pl_text_field *text_field_create(pl_text_field_callbacks callbacks);
/* Makes the field the window's input target and discards any composition in progress. */
void text_field_activate(pl_window *window, pl_text_field *field);
/* Deactivates text input; the last activated field stays the target of the view. */
void text_field_deactivate(pl_window *window);
/* Where the focused field's main caret is, in the window's content (points, top-left origin),
 * after a layout that moved it: input methods show their candidate window beside it. */
void text_field_set_caret_rect(pl_window *window, pl_rect rect);
/* The text around the focused field's main caret, for input methods that ask for it: a piece of
 * the caret's paragraph (UTF-8, at most PL_SURROUNDING_MAX bytes, cut at character starts), the
 * caret's byte offset in the piece, the byte offset of the selection's other end (clamped into
 * the piece; equal to the caret when nothing is selected), and `start`, the field index of the
 * piece's first byte. Sent after an update that changed it. A request of the input method to
 * delete text around the caret reaches the field as its replace callback with an empty text and
 * the span as field indices (start plus byte offsets in the piece, never outside it). */
#define PL_SURROUNDING_MAX 2048
void text_field_set_surrounding(pl_window *window, const char *text, size_t text_len, int64_t cursor, int64_t anchor,
                                int64_t start);

/* ---- Accessibility ------------------------------------------------------------------------- */

/* What a screen reader reads of the focused field: a window of its text around the main caret
 * (the caret's paragraph and a few around it, a few kilobytes at most, cut at character
 * starts; the paragraphs joined by "\n", so that byte i of it is field index start + i), the
 * caret's byte offset in it and the byte offset of the selection's other end (clamped into it;
 * the caret when nothing is selected). Sent after an update that changed any of them. The
 * splices, applied in order to the text sent before (the empty text after text_field_activate),
 * give `text`: each removes `removed` bytes at `at` (an offset in the text as the splices
 * before it left it) and puts its own text there. The shell tells the reader of each as that
 * deletion and insertion, then of the caret. An edit that the reader makes in the text reaches
 * the field as its replace callback, with the span as field indices (start plus byte offsets,
 * never outside the text); the text the shell shows then is the one the next call sends. */
typedef struct pl_text_splice {
  int64_t at;
  int64_t removed;
  const char *text;
  size_t text_len;
} pl_text_splice;
void text_field_set_accessible_text(pl_window *window, const char *text, size_t text_len, int64_t caret,
                                    int64_t anchor, int64_t start, const pl_text_splice *splices, size_t splice_count);

/* ---- Clipboard ----------------------------------------------------------------------------- */

/* The clipboard proper (cut, copy, paste) and the PRIMARY selection (the selected text that a
 * middle click pastes). */
enum { PL_CLIPBOARD = 0, PL_PRIMARY = 1 };

/* A text made only when someone reads it: `size` bytes of UTF-8, of which `read` writes the
 * `len` bytes from `offset` on into `buffer` (offset + len <= size). The holder may read any
 * pieces, any number of times, on the main thread, until it calls destroy. */
typedef struct pl_text_source {
  size_t size;
  void (*read)(void *data, size_t offset, char *buffer, size_t len);
  void *data;
  void (*destroy)(void *data);
} pl_text_source;

/* Offers the text on that clipboard in place of what it held. The shell holds the source while
 * the clipboard offers it and while another program's transfer of it is under way, and reads
 * it in pieces, never keeping the main loop waiting for the other program. */
void clipboard_offer_text(int which, pl_text_source source);
/* Asks for that clipboard's text. The reader is called on the main thread, possibly before this
 * returns: its pieces, then its end, then its destroy. The text may come from another program:
 * it is given whole, every byte (NUL bytes too), and is not guaranteed to be valid UTF-8. */
void clipboard_read_text(int which, pl_text_reader reader);
/* Whether that clipboard offers text now (as far as the shell knows without reading it). */
bool clipboard_has_text(int which);

/* Starts a drag of the text out of the window, while the primary button is down: other
 * programs and the window itself may take it until the drag ends, which drag_end reports; the
 * shell holds the source until then and reads it only as a taker asks for it. No mouse_drag or
 * mouse_up arrives for the press after this. False when no drag could start (the press goes on
 * as before; the source is destroyed). */
bool window_begin_drag(pl_window *window, pl_text_source text);

/* ---- Find bar ------------------------------------------------------------------------------ */

/* A window's search bar: it floats over the top of the content (which does not move; the bar
 * says how much of it it covers, so that the core can show what it finds below it) and holds a
 * search entry, the count of matches, previous and next buttons, toggles for case-sensitive,
 * whole-word and regular-expression search, and a row for replacing. The core does the
 * searching; the bar reports what the user asks of it and shows what the core tells it. */
enum { PL_FIND_CASE_SENSITIVE = 1, PL_FIND_WHOLE_WORD = 2, PL_FIND_REGEX = 4 };
/* What the user asks of the bar: the next match (Enter, Ctrl+G, F3, the next button), the
 * previous one (Shift+Enter, Ctrl+Shift+G, Shift+F3, the previous button), "Replace",
 * "Replace All", and closing it (Escape, the close button). */
enum { PL_FIND_NEXT = 0, PL_FIND_PREVIOUS = 1, PL_FIND_REPLACE = 2, PL_FIND_REPLACE_ALL = 3, PL_FIND_CLOSE = 4 };
typedef struct pl_find_callbacks {
  void *data;
  void (*destroy)(void *data);
  /* The query or a toggle changed; `options` holds the PL_FIND_* flags of the toggles. */
  void (*changed)(void *data, const char *query, size_t query_len, uint32_t options);
  /* A request (PL_FIND_NEXT ...), with the replacement entry's text. By PL_FIND_CLOSE the bar is
   * hidden already and the content has the keyboard focus again. */
  void (*request)(void *data, int request, const char *replacement, size_t replacement_len);
  /* How far down from the content's top the bar covers it, in points: its whole height from the
   * moment it starts to show (and when that changes, as when the replace row comes or goes),
   * less and less while it slides away, 0 once it is hidden. NULL to ignore it. */
  void (*covers)(void *data, double height);
} pl_find_callbacks;
/* Installs the window's find callbacks (replacing the previous ones). */
void find_bar_set_callbacks(pl_window *window, pl_find_callbacks callbacks);
/* Shows the bar (with the replace row when `replace`, without it otherwise), gives its search
 * entry the keyboard focus and selects the entry's text. With a query (not NULL) the entry's
 * text becomes it first, which reports `changed` when the text differs. */
void find_bar_show(pl_window *window, bool replace, const char *query, size_t query_len);
/* Hides the bar; the content has the keyboard focus again. */
void find_bar_hide(pl_window *window);
/* What the bar shows: the count ("3 of 12"), whether the entry wears the platform's error style
 * (no match, an invalid pattern), a message (the pattern's error; empty for none) and, when
 * `wrapped`, a brief hint that the search went round the document's end. */
typedef struct pl_find_status {
  const char *count;
  size_t count_len;
  bool error;
  const char *message;
  size_t message_len;
  bool wrapped;
} pl_find_status;
void find_bar_set_status(pl_window *window, pl_find_status status);

/* ---- Spell checking ------------------------------------------------------------------------ */

/* The platform's spell checker. These operations may be called from a thread other than the
 * main one (loading a dictionary and checking take milliseconds), but each from one thread at
 * a time: a pl_speller is used, retained and released by one thread only.
 *
 * Languages are named by the platform's dictionary tags ("en_US", "de_DE"). */

/* The languages dictionaries are installed for, each tag followed by '\n', in the platform's
 * order; "" when there are none. malloc'd, free with pl_free. */
char *spelling_languages(void);
/* The language of the user's locale as a tag ("en_US"; "" for none, as for the C locale).
 * malloc'd, free with pl_free. */
char *spelling_locale_language(void);
/* A checker of that language, or NULL when no dictionary is installed for it. */
pl_speller *spelling_create(const char *language, size_t language_len);
/* The misspelt words of the text (UTF-8), as byte ranges of it in text order: each word the
 * checker is asked about is one of std/spell_words's words_to_check. Fills up to `capacity`
 * ranges; answers how many there are. */
size_t spelling_check(pl_speller *speller, const char *text, size_t text_len, pl_range *misspelt, size_t capacity);
/* Up to `limit` replacements for a word, best first, each followed by '\n'; "" for none.
 * malloc'd, free with pl_free. */
char *spelling_suggestions(pl_speller *speller, const char *word, size_t word_len, size_t limit);
/* Adds the word to the user's own dictionary, which the platform keeps for the next run. */
void spelling_add_word(pl_speller *speller, const char *word, size_t word_len);
/* Accepts the word until this checker is released. */
void spelling_ignore_word(pl_speller *speller, const char *word, size_t word_len);

#ifdef __cplusplus
}
#endif

#endif /* PENLARK_OS_PLATFORM_H */
