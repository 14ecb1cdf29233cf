// The search bar: a card that slides down over the top right of the page (an overlay child of
// the window, so the page does not move) with a GtkSearchEntry, the count, previous and next,
// toggles for case-sensitive, whole-word and regular-expression search, a close button, and a
// row for replacing. The core does the searching; this only reports and shows, and tells how
// far down it covers the page: its whole height as soon as it starts to slide in, and while it
// slides out, frame by frame, the height it still covers.
#include <string>
#include <utility>

#include "window/gtk/shell_internal.h"

namespace penlark::gtk {

namespace {

constexpr const char *bar_key = "penlark-find-bar";
// How long the hint that the search went round the document's end shows.
constexpr guint wrapped_millis = 1200;

struct Bar {
  pl_window *window = nullptr;
  GtkWidget *revealer = nullptr;
  GtkWidget *entry = nullptr;
  GtkWidget *count = nullptr;
  // The count or, briefly, the hint that the search went round; one place of one width.
  GtkWidget *count_or_hint = nullptr;
  GtkWidget *case_toggle = nullptr;
  GtkWidget *word_toggle = nullptr;
  GtkWidget *regex_toggle = nullptr;
  GtkWidget *replace_row = nullptr;
  GtkWidget *replacement = nullptr;
  Owned<pl_find_callbacks> callbacks;
  guint wrapped_source = 0;
  double covers = 0;         // what the core was told the bar covers
  guint sliding_out = 0;     // the tick callback that follows the bar while it slides out
  ~Bar() {
    if (wrapped_source) g_source_remove(wrapped_source);
  }
};

Bar *bar_of(pl_window *window) {
  GtkOverlay *overlay = window_overlay(window);
  return overlay ? static_cast<Bar *>(g_object_get_data(G_OBJECT(overlay), bar_key)) : nullptr;
}

uint32_t options_of(const Bar &b) {
  auto on = [](GtkWidget *t) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(t)) != FALSE; };
  return (on(b.case_toggle) ? PL_FIND_CASE_SENSITIVE : 0) | (on(b.word_toggle) ? PL_FIND_WHOLE_WORD : 0) |
         (on(b.regex_toggle) ? PL_FIND_REGEX : 0);
}

void report_changed(Bar *b) {
  if (!b->callbacks.has() || !b->callbacks.get().changed) return;
  const std::string query = gtk_editable_get_text(GTK_EDITABLE(b->entry));
  b->callbacks.get().changed(b->callbacks.get().data, query.data(), query.size(), options_of(*b));
}

void report_covers(Bar *b, double height) {
  if (height == b->covers) return;
  b->covers = height;
  if (b->callbacks.has() && b->callbacks.get().covers) b->callbacks.get().covers(b->callbacks.get().data, height);
}

void stop_sliding_out(Bar *b) {
  if (b->sliding_out) gtk_widget_remove_tick_callback(b->revealer, std::exchange(b->sliding_out, 0));
}

// While the bar slides out, the revealer (laid out at the top of the page) is as tall as what
// it still covers, frame by frame, down to nothing.
gboolean follow_sliding_out(GtkWidget *revealer, GdkFrameClock *, gpointer data) {
  auto *b = static_cast<Bar *>(data);
  const int height = gtk_widget_get_height(revealer);
  report_covers(b, height > 0 ? height + gtk_widget_get_margin_top(revealer) : 0);
  if (height > 0) return G_SOURCE_CONTINUE;
  b->sliding_out = 0;
  gtk_widget_set_visible(revealer, FALSE);
  return G_SOURCE_REMOVE;
}

void hide(Bar *b) {
  gtk_revealer_set_reveal_child(GTK_REVEALER(b->revealer), FALSE);
  gtk_widget_set_can_target(b->revealer, FALSE);
  if (GtkWidget *content = window_content_widget(b->window)) gtk_widget_grab_focus(content);
  if (!gtk_widget_get_mapped(b->revealer)) {
    gtk_widget_set_visible(b->revealer, FALSE);
    report_covers(b, 0);  // no frames come to follow it
  } else if (!b->sliding_out)
    b->sliding_out = gtk_widget_add_tick_callback(b->revealer, follow_sliding_out, b, nullptr);
}

void report_request(Bar *b, int request) {
  if (request == PL_FIND_CLOSE) hide(b);
  if (!b->callbacks.has() || !b->callbacks.get().request) return;
  const std::string replacement = gtk_editable_get_text(GTK_EDITABLE(b->replacement));
  b->callbacks.get().request(b->callbacks.get().data, request, replacement.data(), replacement.size());
}

void on_changed(GtkEditable *, gpointer data) { report_changed(static_cast<Bar *>(data)); }
void on_toggled(GtkToggleButton *, gpointer data) { report_changed(static_cast<Bar *>(data)); }
void on_next(GtkWidget *, gpointer data) { report_request(static_cast<Bar *>(data), PL_FIND_NEXT); }
void on_previous(GtkWidget *, gpointer data) { report_request(static_cast<Bar *>(data), PL_FIND_PREVIOUS); }
void on_close(GtkWidget *, gpointer data) { report_request(static_cast<Bar *>(data), PL_FIND_CLOSE); }
void on_replace(GtkWidget *, gpointer data) { report_request(static_cast<Bar *>(data), PL_FIND_REPLACE); }
void on_replace_all(GtkWidget *, gpointer data) { report_request(static_cast<Bar *>(data), PL_FIND_REPLACE_ALL); }

void flip(GtkWidget *t) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(t), !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(t)));
}

// Keys anywhere in the bar, before its entries see them: Shift+Enter and Shift+F3 go back, F3
// goes on, Escape closes, Alt+C, Alt+W and Alt+R flip the toggles.
gboolean on_key(GtkEventControllerKey *, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto *b = static_cast<Bar *>(data);
  const bool shift = (state & GDK_SHIFT_MASK) != 0;
  const auto held = static_cast<GdkModifierType>(state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK));
  if (held == GDK_ALT_MASK) {
    GtkWidget *t = nullptr;
    switch (gdk_keyval_to_lower(keyval)) {
      case GDK_KEY_c:
        t = b->case_toggle;
        break;
      case GDK_KEY_w:
        t = b->word_toggle;
        break;
      case GDK_KEY_r:
        t = b->regex_toggle;
        break;
      default:
        return FALSE;
    }
    flip(t);
    return TRUE;
  }
  if (held) return FALSE;
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (!shift) return FALSE;  // the entries' own activation
      report_request(b, PL_FIND_PREVIOUS);
      return TRUE;
    case GDK_KEY_F3:
      report_request(b, shift ? PL_FIND_PREVIOUS : PL_FIND_NEXT);
      return TRUE;
    case GDK_KEY_Escape:
      report_request(b, PL_FIND_CLOSE);
      return TRUE;
    default:
      return FALSE;
  }
}

// The window's menu keys (Ctrl+A, Ctrl+Z, Ctrl+C, ...) would act on the document while an
// entry of the bar has the keyboard: such a key goes to the entry first, and to the menus only
// when the entry has no use for it.
gboolean on_window_key(GtkEventControllerKey *controller, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto *b = static_cast<Bar *>(data);
  const bool shifted_edit = (state & GDK_SHIFT_MASK) && (keyval == GDK_KEY_Insert || keyval == GDK_KEY_KP_Insert ||
                                                         keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete);
  if (!(state & GDK_CONTROL_MASK) && !shifted_edit) return FALSE;
  GtkRoot *root = gtk_widget_get_root(b->revealer);
  GtkWidget *focus = root ? gtk_root_get_focus(root) : nullptr;
  if (!focus || !GTK_IS_TEXT(focus) || !gtk_widget_is_ancestor(focus, b->revealer)) return FALSE;
  return gtk_event_controller_key_forward(controller, focus);
}

gboolean end_wrapped_hint(gpointer data) {
  auto *b = static_cast<Bar *>(data);
  b->wrapped_source = 0;
  gtk_stack_set_visible_child_name(GTK_STACK(b->count_or_hint), "count");
  return G_SOURCE_REMOVE;
}

void delete_bar(gpointer data) { delete static_cast<Bar *>(data); }

// What a screen reader calls the widget (an icon or a sign says nothing to it).
void name_for_readers(GtkWidget *widget, const char *name) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

GtkWidget *icon_button(const char *icon, const char *tooltip, GCallback clicked, Bar *b) {
  GtkWidget *button = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(button, tooltip);
  name_for_readers(button, tooltip);
  gtk_widget_add_css_class(button, "flat");
  // Enter, Shift+Enter and Escape do what these do: Tab goes from entry to entry.
  gtk_widget_set_focusable(button, FALSE);
  g_signal_connect(button, "clicked", clicked, b);
  return button;
}

GtkWidget *toggle(const char *label, const char *name, const char *tooltip, Bar *b) {
  GtkWidget *t = gtk_toggle_button_new_with_label(label);
  gtk_widget_set_tooltip_text(t, tooltip);
  name_for_readers(t, name);
  gtk_widget_add_css_class(t, "flat");
  gtk_widget_set_focusable(t, FALSE);
  g_signal_connect(t, "toggled", G_CALLBACK(on_toggled), b);
  return t;
}

void add_style(GtkWidget *widget) {
  static GtkCssProvider *provider = nullptr;
  if (!provider) {
    provider = gtk_css_provider_new();
    const char *css =
        ".penlark-find-bar { padding: 6px; border-radius: 0 0 10px 10px;"
        " box-shadow: 0 1px 3px rgba(0, 0, 0, 0.25), 0 0 0 1px rgba(0, 0, 0, 0.08); }"
        ".penlark-find-bar button { min-width: 26px; min-height: 26px; padding: 2px 5px; }";
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(widget), GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

// The bar of the window, made (hidden) the first time it is asked for.
Bar *ensure_bar(pl_window *window) {
  if (Bar *b = bar_of(window)) return b;
  GtkOverlay *overlay = window_overlay(window);
  if (!overlay) return nullptr;
  auto *b = new Bar;
  b->window = window;

  b->entry = gtk_search_entry_new();
  gtk_editable_set_width_chars(GTK_EDITABLE(b->entry), 16);
  g_object_set(b->entry, "placeholder-text", "Find", nullptr);
  name_for_readers(b->entry, "Find");
  // Paragraphs hold no line break, so neither does a query pasted into the entry.
  if (GtkEditable *text = gtk_editable_get_delegate(GTK_EDITABLE(b->entry)); text && GTK_IS_TEXT(text))
    gtk_text_set_truncate_multiline(GTK_TEXT(text), TRUE);
  g_signal_connect(b->entry, "changed", G_CALLBACK(on_changed), b);
  g_signal_connect(b->entry, "activate", G_CALLBACK(on_next), b);
  g_signal_connect(b->entry, "next-match", G_CALLBACK(on_next), b);
  g_signal_connect(b->entry, "previous-match", G_CALLBACK(on_previous), b);
  g_signal_connect(b->entry, "stop-search", G_CALLBACK(on_close), b);

  b->count = gtk_label_new("");
  gtk_widget_add_css_class(b->count, "dim-label");
  gtk_label_set_ellipsize(GTK_LABEL(b->count), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(b->count), 14);
  GtkWidget *hint = gtk_label_new("Wrapped around");
  gtk_widget_add_css_class(hint, "dim-label");
  b->count_or_hint = gtk_stack_new();
  gtk_stack_set_transition_type(GTK_STACK(b->count_or_hint), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
  gtk_stack_add_named(GTK_STACK(b->count_or_hint), b->count, "count");
  gtk_stack_add_named(GTK_STACK(b->count_or_hint), hint, "wrapped");
  gtk_stack_set_visible_child_name(GTK_STACK(b->count_or_hint), "count");

  b->case_toggle = toggle("Aa", "Case sensitive", "Case sensitive (Alt+C)", b);
  b->word_toggle = toggle("W", "Whole words", "Whole words (Alt+W)", b);
  b->regex_toggle = toggle(".*", "Regular expression", "Regular expression (Alt+R)", b);

  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  gtk_box_append(GTK_BOX(row), b->entry);
  gtk_box_append(GTK_BOX(row), b->count_or_hint);
  gtk_box_append(GTK_BOX(row), icon_button("go-up-symbolic", "Previous match", G_CALLBACK(on_previous), b));
  gtk_box_append(GTK_BOX(row), icon_button("go-down-symbolic", "Next match", G_CALLBACK(on_next), b));
  gtk_box_append(GTK_BOX(row), b->case_toggle);
  gtk_box_append(GTK_BOX(row), b->word_toggle);
  gtk_box_append(GTK_BOX(row), b->regex_toggle);
  gtk_box_append(GTK_BOX(row), icon_button("window-close-symbolic", "Close", G_CALLBACK(on_close), b));

  b->replacement = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(b->replacement), "Replace");
  name_for_readers(b->replacement, "Replace with");
  gtk_widget_set_hexpand(b->replacement, TRUE);
  g_signal_connect(b->replacement, "activate", G_CALLBACK(on_replace), b);
  GtkWidget *replace = gtk_button_new_with_label("Replace");
  g_signal_connect(replace, "clicked", G_CALLBACK(on_replace), b);
  GtkWidget *replace_all = gtk_button_new_with_label("Replace All");
  g_signal_connect(replace_all, "clicked", G_CALLBACK(on_replace_all), b);
  b->replace_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_append(GTK_BOX(b->replace_row), b->replacement);
  gtk_box_append(GTK_BOX(b->replace_row), replace);
  gtk_box_append(GTK_BOX(b->replace_row), replace_all);

  GtkWidget *card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  add_style(card);
  gtk_widget_add_css_class(card, "background");
  gtk_widget_add_css_class(card, "penlark-find-bar");
  gtk_box_append(GTK_BOX(card), row);
  gtk_box_append(GTK_BOX(card), b->replace_row);
  GtkEventController *keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), b);
  gtk_widget_add_controller(card, keys);

  b->revealer = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(b->revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  gtk_revealer_set_transition_duration(GTK_REVEALER(b->revealer), 150);
  gtk_revealer_set_child(GTK_REVEALER(b->revealer), card);
  gtk_widget_set_halign(b->revealer, GTK_ALIGN_END);
  gtk_widget_set_valign(b->revealer, GTK_ALIGN_START);
  gtk_widget_set_margin_end(b->revealer, 12);
  gtk_widget_set_can_target(b->revealer, FALSE);  // hidden: clicks go to the page
  gtk_widget_set_visible(b->revealer, FALSE);      // and screen readers find nothing of it
  gtk_overlay_add_overlay(overlay, b->revealer);
  if (GtkRoot *root = gtk_widget_get_root(GTK_WIDGET(overlay))) {
    GtkEventController *window_keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(window_keys, GTK_PHASE_CAPTURE);
    g_signal_connect(window_keys, "key-pressed", G_CALLBACK(on_window_key), b);
    gtk_widget_add_controller(GTK_WIDGET(root), window_keys);
  }
  g_object_set_data_full(G_OBJECT(overlay), bar_key, b, delete_bar);
  return b;
}

}  // namespace

}  // namespace penlark::gtk

using namespace penlark::gtk;

extern "C" void find_bar_set_callbacks(pl_window *window, pl_find_callbacks callbacks) {
  Bar *b = ensure_bar(window);
  if (!b) {
    if (callbacks.destroy) callbacks.destroy(callbacks.data);
    return;
  }
  b->callbacks.reset(callbacks);
}

extern "C" void find_bar_show(pl_window *window, bool replace, const char *query, size_t query_len) {
  Bar *b = ensure_bar(window);
  if (!b) return;
  gtk_widget_set_visible(b->replace_row, replace);
  gtk_widget_set_visible(b->revealer, TRUE);
  gtk_widget_set_can_target(b->revealer, TRUE);
  gtk_revealer_set_reveal_child(GTK_REVEALER(b->revealer), TRUE);
  // What the bar covers once it is in, told before the query's first search.
  stop_sliding_out(b);
  int height = 0;
  gtk_widget_measure(gtk_revealer_get_child(GTK_REVEALER(b->revealer)), GTK_ORIENTATION_VERTICAL, -1, nullptr, &height,
                     nullptr, nullptr);
  report_covers(b, height + gtk_widget_get_margin_top(b->revealer));
  if (query) {
    const std::string text(query, query_len);
    if (text != gtk_editable_get_text(GTK_EDITABLE(b->entry))) gtk_editable_set_text(GTK_EDITABLE(b->entry), text.c_str());
  }
  gtk_widget_grab_focus(b->entry);
  gtk_editable_select_region(GTK_EDITABLE(b->entry), 0, -1);
}

extern "C" void find_bar_hide(pl_window *window) {
  if (Bar *b = bar_of(window)) hide(b);
}

extern "C" void find_bar_set_status(pl_window *window, pl_find_status status) {
  Bar *b = bar_of(window);
  if (!b) return;
  const std::string count(status.count ? status.count : "", status.count ? status.count_len : 0);
  const std::string message(status.message ? status.message : "", status.message ? status.message_len : 0);
  // An invalid pattern's error takes the count's place (whole in the tooltip).
  gtk_label_set_text(GTK_LABEL(b->count), message.empty() ? count.c_str() : message.c_str());
  gtk_widget_set_tooltip_text(b->count, message.empty() ? nullptr : message.c_str());
  if (status.error)
    gtk_widget_add_css_class(b->entry, "error");
  else
    gtk_widget_remove_css_class(b->entry, "error");
  if (status.wrapped) {
    gtk_stack_set_visible_child_name(GTK_STACK(b->count_or_hint), "wrapped");
    if (b->wrapped_source) g_source_remove(b->wrapped_source);
    b->wrapped_source = g_timeout_add(wrapped_millis, end_wrapped_hint, b);
  }
}
