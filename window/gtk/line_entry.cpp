// The line-number entry of "go to line": a small popover at the content's top right holding an
// entry, the caret's line as its placeholder. Enter answers with the text typed; Escape, a
// click elsewhere or another question dismisses it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "window/gtk/shell_internal.h"

namespace penlark::gtk {

struct Line_entry {
  pl_window *window = nullptr;  // not retained: the window owns this
  GtkWidget *content = nullptr;
  GtkWidget *popover = nullptr;
  GtkWidget *entry = nullptr;
  Owned<pl_line_answer> answer;  // while a question is pending
};

namespace {

// Calls the pending answer once and lets it go.
void answer(Line_entry *e, bool ok, const std::string &text) {
  if (!e->answer.has()) return;
  const pl_line_answer c = e->answer.release();
  const Owned<pl_line_answer> held(c);  // destroyed after the call
  if (c.fn) c.fn(c.data, ok, ok ? text.data() : nullptr, ok ? text.size() : 0);
}

void on_activate(GtkEntry *entry, gpointer data) {
  auto *e = static_cast<Line_entry *>(data);
  const std::string text = gtk_editable_get_text(GTK_EDITABLE(entry));
  answer(e, true, text);
  gtk_popover_popdown(GTK_POPOVER(e->popover));
}

void on_closed(GtkPopover *, gpointer data) { answer(static_cast<Line_entry *>(data), false, ""); }

}  // namespace

Line_entry *line_entry_create(pl_window *window, GtkWidget *content) {
  auto *e = new Line_entry;
  e->window = window;
  e->content = content;
  e->popover = gtk_popover_new();
  // Below a point near the content's top right, its right edge there, as a bar floats in the
  // corner of GTK's text editors.
  gtk_popover_set_position(GTK_POPOVER(e->popover), GTK_POS_BOTTOM);
  gtk_popover_set_has_arrow(GTK_POPOVER(e->popover), FALSE);
  gtk_widget_set_halign(e->popover, GTK_ALIGN_END);
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(box), gtk_label_new("Go to Line"));
  e->entry = gtk_entry_new();
  gtk_editable_set_width_chars(GTK_EDITABLE(e->entry), 8);
  gtk_entry_set_input_purpose(GTK_ENTRY(e->entry), GTK_INPUT_PURPOSE_DIGITS);
  gtk_box_append(GTK_BOX(box), e->entry);
  gtk_popover_set_child(GTK_POPOVER(e->popover), box);
  gtk_widget_set_parent(e->popover, content);
  g_signal_connect(e->entry, "activate", G_CALLBACK(on_activate), e);
  g_signal_connect(e->popover, "closed", G_CALLBACK(on_closed), e);
  return e;
}

void line_entry_destroy(Line_entry *e) {
  if (!e) return;
  g_signal_handlers_disconnect_by_data(e->popover, e);
  g_signal_handlers_disconnect_by_data(e->entry, e);
  gtk_widget_unparent(e->popover);
  answer(e, false, "");
  delete e;
}

GtkWidget *line_entry_popover(Line_entry *e) { return e ? e->popover : nullptr; }

GtkEntry *line_entry_entry(Line_entry *e) { return e ? GTK_ENTRY(e->entry) : nullptr; }

}  // namespace penlark::gtk

using namespace penlark::gtk;

extern "C" void window_ask_line_number(pl_window *window, int64_t current, int64_t count, pl_line_answer question) {
  Owned<pl_line_answer> held(question);
  Line_entry *e = window_line_entry(window);
  if (!e) {  // the window is gone: dismissed at once
    if (question.fn) question.fn(question.data, false, nullptr, 0);
    return;
  }
  if (gtk_widget_get_visible(e->popover)) {
    answer(e, false, "");
    gtk_popover_popdown(GTK_POPOVER(e->popover));
  }
  e->answer.reset(held.release());
  char placeholder[32];
  std::snprintf(placeholder, sizeof placeholder, "%" PRId64, current);
  gtk_entry_set_placeholder_text(GTK_ENTRY(e->entry), placeholder);
  char tip[64];
  std::snprintf(tip, sizeof tip, "A line from 1 to %" PRId64, count);
  gtk_widget_set_tooltip_text(e->entry, tip);
  gtk_editable_set_text(GTK_EDITABLE(e->entry), "");
  const int width = gtk_widget_get_width(e->content);
  const GdkRectangle at{std::max(0, width - 12), 6, 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(e->popover), &at);
  gtk_popover_popup(GTK_POPOVER(e->popover));
  gtk_widget_grab_focus(e->entry);
}
