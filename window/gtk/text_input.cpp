// Text input: an input-method context on the content widget delivers committed text to the
// active text field; keys the input method does not consume go through one key-binding table
// of Linux conventions that yields the editing selector names the core understands.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "window/gtk/shell_internal.h"

struct pl_text_field final : penlark::gtk::Object {
  explicit pl_text_field(const pl_text_field_callbacks &c) : callbacks(c) {}
  penlark::gtk::Owned<pl_text_field_callbacks> callbacks;
};

namespace penlark::gtk {

// ---- Modifiers ------------------------------------------------------------------------------

namespace {

bool is_keypad(guint keyval) { return keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9; }

}  // namespace

uint32_t modifier_flags(GdkModifierType state, guint keyval) {
  uint32_t flags = 0;
  if (state & GDK_LOCK_MASK) flags |= PL_MOD_CAPS_LOCK;
  if (state & GDK_SHIFT_MASK) flags |= PL_MOD_SHIFT;
  if (state & GDK_CONTROL_MASK) flags |= PL_MOD_CONTROL;
  if (state & GDK_ALT_MASK) flags |= PL_MOD_OPTION;
  if (state & (GDK_SUPER_MASK | GDK_META_MASK)) flags |= PL_MOD_COMMAND;
  if (is_keypad(keyval)) flags |= PL_MOD_NUMERIC_PAD;
  return flags;
}

// ---- Key bindings ---------------------------------------------------------------------------

namespace {

enum : unsigned { none = 0, shift = 1, ctrl = 2 };

struct Binding {
  guint keyval;
  unsigned mods;
  const char *selector;
};

// The one table of editing keys. Keypad keys are folded onto their main-block twins before
// the lookup; letters are looked up in lower case.
constexpr Binding bindings[] = {
    {GDK_KEY_Left, none, "moveLeft:"},
    {GDK_KEY_Left, shift, "moveLeftAndModifySelection:"},
    {GDK_KEY_Right, none, "moveRight:"},
    {GDK_KEY_Right, shift, "moveRightAndModifySelection:"},
    {GDK_KEY_Up, none, "moveUp:"},
    {GDK_KEY_Up, shift, "moveUpAndModifySelection:"},
    {GDK_KEY_Down, none, "moveDown:"},
    {GDK_KEY_Down, shift, "moveDownAndModifySelection:"},
    {GDK_KEY_Left, ctrl, "moveWordLeft:"},
    {GDK_KEY_Left, ctrl | shift, "moveWordLeftAndModifySelection:"},
    {GDK_KEY_Right, ctrl, "moveWordRight:"},
    {GDK_KEY_Right, ctrl | shift, "moveWordRightAndModifySelection:"},
    {GDK_KEY_Up, ctrl, "moveToBeginningOfParagraph:"},
    {GDK_KEY_Up, ctrl | shift, "moveToBeginningOfParagraphAndModifySelection:"},
    {GDK_KEY_Down, ctrl, "moveToEndOfParagraph:"},
    {GDK_KEY_Down, ctrl | shift, "moveToEndOfParagraphAndModifySelection:"},
    {GDK_KEY_Home, none, "moveToBeginningOfLine:"},
    {GDK_KEY_Home, shift, "moveToBeginningOfLineAndModifySelection:"},
    {GDK_KEY_End, none, "moveToEndOfLine:"},
    {GDK_KEY_End, shift, "moveToEndOfLineAndModifySelection:"},
    {GDK_KEY_Home, ctrl, "moveToBeginningOfDocument:"},
    {GDK_KEY_Home, ctrl | shift, "moveToBeginningOfDocumentAndModifySelection:"},
    {GDK_KEY_End, ctrl, "moveToEndOfDocument:"},
    {GDK_KEY_End, ctrl | shift, "moveToEndOfDocumentAndModifySelection:"},
    {GDK_KEY_Page_Up, none, "pageUp:"},
    {GDK_KEY_Page_Up, shift, "pageUpAndModifySelection:"},
    {GDK_KEY_Page_Down, none, "pageDown:"},
    {GDK_KEY_Page_Down, shift, "pageDownAndModifySelection:"},
    {GDK_KEY_BackSpace, none, "deleteBackward:"},
    {GDK_KEY_BackSpace, shift, "deleteBackward:"},
    {GDK_KEY_BackSpace, ctrl, "deleteWordBackward:"},
    {GDK_KEY_BackSpace, ctrl | shift, "deleteToBeginningOfParagraph:"},
    {GDK_KEY_Delete, none, "deleteForward:"},
    {GDK_KEY_Delete, ctrl, "deleteWordForward:"},
    {GDK_KEY_Delete, ctrl | shift, "deleteToEndOfParagraph:"},
    {GDK_KEY_Return, none, "insertNewline:"},
    {GDK_KEY_Return, shift, "insertNewline:"},
    {GDK_KEY_Tab, none, "insertTab:"},
    {GDK_KEY_Tab, shift, "insertBacktab:"},
    {GDK_KEY_ISO_Left_Tab, none, "insertBacktab:"},
    {GDK_KEY_ISO_Left_Tab, shift, "insertBacktab:"},
    {GDK_KEY_a, ctrl, "selectAll:"},
    {GDK_KEY_Escape, none, "cancelOperation:"},
};

guint main_block_twin(guint keyval) {
  switch (keyval) {
    case GDK_KEY_KP_Left:
      return GDK_KEY_Left;
    case GDK_KEY_KP_Right:
      return GDK_KEY_Right;
    case GDK_KEY_KP_Up:
      return GDK_KEY_Up;
    case GDK_KEY_KP_Down:
      return GDK_KEY_Down;
    case GDK_KEY_KP_Home:
      return GDK_KEY_Home;
    case GDK_KEY_KP_End:
      return GDK_KEY_End;
    case GDK_KEY_KP_Page_Up:
      return GDK_KEY_Page_Up;
    case GDK_KEY_KP_Page_Down:
      return GDK_KEY_Page_Down;
    case GDK_KEY_KP_Delete:
      return GDK_KEY_Delete;
    case GDK_KEY_KP_Enter:
      return GDK_KEY_Return;
    case GDK_KEY_KP_Tab:
      return GDK_KEY_Tab;
    default:
      return gdk_keyval_to_lower(keyval);
  }
}

}  // namespace

std::vector<Key_binding> key_bindings() {
  std::vector<Key_binding> out;
  for (const Binding &b : bindings) {
    if (b.keyval == GDK_KEY_ISO_Left_Tab) continue;  // what Shift+Tab sends: listed as that
    auto mods = static_cast<GdkModifierType>(((b.mods & shift) ? GDK_SHIFT_MASK : 0) |
                                             ((b.mods & ctrl) ? GDK_CONTROL_MASK : 0));
    gchar *name = gtk_accelerator_name(b.keyval, mods);
    out.push_back({name, b.selector});
    g_free(name);
  }
  return out;
}

const char *key_binding_selector(guint keyval, GdkModifierType state) {
  // Alt, Super and Meta combinations are not editing keys; Lock and NumLock are ignored.
  if (state & (GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK)) return nullptr;
  unsigned mods = ((state & GDK_SHIFT_MASK) ? shift : none) | ((state & GDK_CONTROL_MASK) ? ctrl : none);
  guint key = main_block_twin(keyval);
  for (const Binding &b : bindings)
    if (b.keyval == key && b.mods == mods) return b.selector;
  return nullptr;
}

std::string accelerator_of_key(std::string_view key) {
  if (key.empty() || !g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr)) return "";
  gunichar c = g_utf8_get_char(key.data());
  std::string accel = "<Control>";
  if (g_unichar_isupper(c)) {
    accel += "<Shift>";
    c = g_unichar_tolower(c);
  }
  const char *name = gdk_keyval_name(gdk_unicode_to_keyval(c));
  if (!name) return "";
  return accel + name;
}

// ---- Input-method plumbing of a window --------------------------------------------------------

struct Text_input {
  pl_window *window = nullptr;  // not retained: the window owns this
  GtkWidget *content = nullptr;
  GtkIMContext *im = nullptr;
  Ref<pl_text_field> active;  // the last activated field; deactivation keeps it
  bool enabled = false;       // activated and not deactivated since
  // The text around the active field's main caret, as the core last reported it.
  struct Surrounding {
    std::string text;
    int64_t cursor = 0, anchor = 0, start = 0;
  };
  std::optional<Surrounding> surrounding;
};

namespace {

void on_commit(GtkIMContext *, const char *text, gpointer data) {
  auto *input = static_cast<Text_input *>(data);
  if (!input->active) return;
  // An input method may commit outside any key event of the window.
  window_wake(input->window);
  Ref<pl_text_field> field = input->active;  // the callback may replace the active field
  const pl_text_field_callbacks &cb = field->callbacks.get();
  if (cb.replace) cb.replace(cb.data, text, std::strlen(text), -1, -1);
}

// The input method asks for the text around the caret: the piece the core reported.
gboolean on_retrieve_surrounding(GtkIMContext *im, gpointer data) {
  auto *input = static_cast<Text_input *>(data);
  if (!input->active || !input->surrounding) return FALSE;
  const Text_input::Surrounding &s = *input->surrounding;
  gtk_im_context_set_surrounding_with_selection(im, s.text.c_str(), static_cast<int>(s.text.size()),
                                                static_cast<int>(s.cursor), static_cast<int>(s.anchor));
  return TRUE;
}

// The input method deletes `n_chars` characters starting `offset` characters from the caret
// (before it when negative), within the piece it was given; the field gets it as a replace
// with an empty text, the same path as typing.
gboolean on_delete_surrounding(GtkIMContext *, int offset, int n_chars, gpointer data) {
  auto *input = static_cast<Text_input *>(data);
  if (!input->active || !input->surrounding || n_chars < 0) return FALSE;
  const Text_input::Surrounding &s = *input->surrounding;
  const char *text = s.text.c_str();
  const char *end = text + s.text.size();
  auto step = [&](const char *p, int count) {
    for (; count < 0 && p > text; ++count) p = g_utf8_find_prev_char(text, p);
    for (; count > 0 && p < end; --count) {
      const char *next = g_utf8_find_next_char(p, end);
      p = next ? next : end;
    }
    return p;
  };
  const char *from = step(text + s.cursor, offset);
  const char *to = step(from, n_chars);
  if (from == to) return TRUE;
  text_input_replace(input, "", s.start + (from - text), s.start + (to - text));
  return TRUE;
}

void do_command(Text_input *input, const char *selector) {
  if (!input->active) return;
  Ref<pl_text_field> field = input->active;
  const pl_text_field_callbacks &cb = field->callbacks.get();
  if (cb.do_command) cb.do_command(cb.data, selector, std::strlen(selector));
}

}  // namespace

void text_input_replace(Text_input *input, std::string_view text, int64_t start, int64_t stop) {
  if (!input || !input->active) return;
  window_wake(input->window);
  Ref<pl_text_field> field = input->active;  // the callback may replace the active field
  const pl_text_field_callbacks &cb = field->callbacks.get();
  if (cb.replace) cb.replace(cb.data, text.data(), text.size(), start, stop);
}

Text_input *text_input_create(pl_window *window, GtkWidget *content) {
  auto *input = new Text_input;
  input->window = window;
  input->content = content;
  input->im = gtk_im_multicontext_new();
  gtk_im_context_set_client_widget(input->im, content);
  // Compositions are shown by the input method in its own window, never inside the text.
  gtk_im_context_set_use_preedit(input->im, FALSE);
  g_signal_connect(input->im, "commit", G_CALLBACK(on_commit), input);
  g_signal_connect(input->im, "retrieve-surrounding", G_CALLBACK(on_retrieve_surrounding), input);
  g_signal_connect(input->im, "delete-surrounding", G_CALLBACK(on_delete_surrounding), input);
  return input;
}

GtkIMContext *text_input_context(Text_input *input) { return input ? input->im : nullptr; }

void text_input_destroy(Text_input *input) {
  if (!input) return;
  g_signal_handlers_disconnect_by_data(input->im, input);
  gtk_im_context_set_client_widget(input->im, nullptr);
  g_object_unref(input->im);
  delete input;
}

void text_input_focus(Text_input *input, bool in) {
  if (!input) return;
  if (in && input->enabled)
    gtk_im_context_focus_in(input->im);
  else if (!in)
    gtk_im_context_focus_out(input->im);
}

void text_input_set_caret_hint(Text_input *input, double x, double y) {
  if (!input) return;
  // The seam gives no caret position; the last press places the caret, so the candidate
  // window goes there, around one line's height.
  GdkRectangle r{static_cast<int>(x), static_cast<int>(y) - 9, 1, 18};
  gtk_im_context_set_cursor_location(input->im, &r);
}

bool text_input_key_pressed(Text_input *input, GdkEvent *event, guint keyval, GdkModifierType state) {
  if (!input) return false;
  if (event && gtk_im_context_filter_keypress(input->im, event)) return true;
  if (const char *selector = key_binding_selector(keyval, state)) {
    do_command(input, selector);
    return true;
  }
  return false;
}

void text_input_key_released(Text_input *input, GdkEvent *event) {
  if (input && event) gtk_im_context_filter_keypress(input->im, event);
}

}  // namespace penlark::gtk

using namespace penlark::gtk;

extern "C" pl_text_field *text_field_create(pl_text_field_callbacks callbacks) { return new pl_text_field(callbacks); }

extern "C" void text_field_activate(pl_window *window, pl_text_field *field) {
  Text_input *input = window_text_input(window);
  if (!input) return;  // the window is gone
  input->active = Ref<pl_text_field>::retain(field);
  input->enabled = true;
  input->surrounding.reset();  // it was the previous field's
  accessible_text_reset(window);
  gtk_im_context_reset(input->im);
  // The focus may be on the content's accessible view, inside it.
  if (gtk_widget_get_state_flags(input->content) & GTK_STATE_FLAG_FOCUS_WITHIN) gtk_im_context_focus_in(input->im);
}

extern "C" void text_field_set_caret_rect(pl_window *window, pl_rect rect) {
  Text_input *input = window_text_input(window);
  if (!input) return;
  // Content coordinates are the IM context's client widget's own.
  GdkRectangle r{static_cast<int>(std::floor(rect.x)), static_cast<int>(std::floor(rect.y)),
                 std::max(1, static_cast<int>(std::ceil(rect.width))),
                 std::max(1, static_cast<int>(std::ceil(rect.height)))};
  gtk_im_context_set_cursor_location(input->im, &r);
}

extern "C" void text_field_set_surrounding(pl_window *window, const char *text, size_t text_len, int64_t cursor,
                                           int64_t anchor, int64_t start) {
  Text_input *input = window_text_input(window);
  if (!input) return;
  input->surrounding = Text_input::Surrounding{std::string(text, text_len), cursor, anchor, start};
}

extern "C" void text_field_deactivate(pl_window *window) {
  Text_input *input = window_text_input(window);
  if (!input) return;
  input->enabled = false;
  gtk_im_context_focus_out(input->im);
}
