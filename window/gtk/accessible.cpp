// What screen readers read: GTK 4.8 gives a widget that draws itself roles and properties
// only, and the AT-SPI Text interface to its own text widgets alone. So the content widget
// holds, as its one child, a GtkTextView that is never drawn and takes no event of its own, with
// a mirror of the window of text around the main caret that the core reports. The view has the
// keyboard focus whenever the content would (the content hands it on), so GTK reports it as the
// focused object; keys reach the content's controllers as they bubble up from it. Each change
// the core reports is made in the view's buffer as the deletions and insertions it describes,
// and GTK sends the reader text-changed and text-caret-moved for them. An edit the reader makes
// in the buffer is not made there: it goes to the text field as an input method's replacement
// would, and the buffer follows the document's next report.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "window/gtk/shell_internal.h"

namespace penlark::gtk {
namespace {

struct Mirror {
  pl_window *window = nullptr;  // not retained: the window owns the content
  GtkWidget *view = nullptr;
  GtkTextBuffer *buffer = nullptr;
  // The text as the core last reported it (the buffer's text, byte for byte, when it is valid
  // UTF-8), where it starts in the field, the caret and the selection's other end in it.
  std::string text;
  int64_t start = 0, caret = 0, anchor = 0;
  int caret_chars = 0, anchor_chars = 0;  // where the buffer's caret and selection were put, in characters
  bool valid = true;     // the text is valid UTF-8, so that offsets in the buffer map onto it
  bool syncing = false;  // the buffer is being changed to what the core reported
};

struct Content {
  GtkDrawingArea parent;
  Mirror *mirror;
  int width, height;  // the last allocation
};

struct Content_class {
  GtkDrawingAreaClass parent;
};

GType content_type();
GtkDrawingAreaClass *content_parent_class = nullptr;

Content *content_of(GtkWidget *widget) {
  return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, content_type()) ? reinterpret_cast<Content *>(widget) : nullptr;
}

Mirror *mirror_of(pl_window *window) {
  Content *c = content_of(window_content_widget(window));
  return c ? c->mirror : nullptr;
}

// ---- Offsets: the core counts bytes, GTK's buffer characters --------------------------------------

int64_t chars_before(const std::string &text, int64_t byte) {
  return g_utf8_strlen(text.data(), static_cast<gssize>(std::clamp<int64_t>(byte, 0, text.size())));
}

int64_t byte_of_char(const std::string &text, int64_t chars) {
  const char *end = text.data() + text.size();
  const char *p = text.data();
  for (int64_t k = 0; k < chars && p < end; ++k) p = g_utf8_next_char(p);
  return std::min<int64_t>(p - text.data(), static_cast<int64_t>(text.size()));
}

GtkTextIter iter_at_byte(Mirror *m, int64_t byte) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(m->buffer, &it, static_cast<int>(chars_before(m->text, byte)));
  return it;
}

bool is_char_start(const std::string &text, int64_t byte) {
  return byte == 0 || byte == static_cast<int64_t>(text.size()) ||
         (static_cast<unsigned char>(text[static_cast<size_t>(byte)]) & 0xC0) != 0x80;
}

// ---- The core's reports --------------------------------------------------------------------------
//
// GTK tells the reader of a caret move whenever it finds the buffer's caret (or the selection's
// other end) at another offset than where it last saw it: after each deletion and before each
// insertion. While the buffer follows a report, the text before the caret changes one splice at
// a time, and those moves would be told with the text half changed. So the reader's caret is
// told once, when it is put in place after the text: deletions pass GTK's look at the caret by
// (see on_delete_range_after), and before each insertion the buffer's caret goes back, without
// GTK knowing, to the offset GTK last saw. The splices are made from the last to the first, each
// inserting before it deletes, so that the text before a splice is the reported text as it was
// and never shorter than that offset needs.

void put_caret_quietly(Mirror *m, int caret, int anchor) {
  const int n = gtk_text_buffer_get_char_count(m->buffer);
  GtkTextIter at, bound;
  gtk_text_buffer_get_iter_at_offset(m->buffer, &at, std::min(caret, n));
  gtk_text_buffer_get_iter_at_offset(m->buffer, &bound, std::min(anchor, n));
  const guint mark_set = g_signal_lookup("mark-set", GTK_TYPE_TEXT_BUFFER);
  g_signal_handlers_block_matched(m->buffer, G_SIGNAL_MATCH_ID, mark_set, 0, nullptr, nullptr, nullptr);
  gtk_text_buffer_select_range(m->buffer, &at, &bound);
  g_signal_handlers_unblock_matched(m->buffer, G_SIGNAL_MATCH_ID, mark_set, 0, nullptr, nullptr, nullptr);
}

// Bytes [at, at + removed) of the text (valid UTF-8, cut at character starts) replaced by
// `inserted` (valid UTF-8).
void splice_buffer(Mirror *m, int64_t at, int64_t removed, std::string_view inserted) {
  if (!inserted.empty()) {
    put_caret_quietly(m, m->caret_chars, m->anchor_chars);
    GtkTextIter end = iter_at_byte(m, at + removed);
    gtk_text_buffer_insert(m->buffer, &end, inserted.data(), static_cast<int>(inserted.size()));
    m->text.insert(static_cast<size_t>(at + removed), inserted);
  }
  if (removed > 0) {
    GtkTextIter from = iter_at_byte(m, at), to = iter_at_byte(m, at + removed);
    gtk_text_buffer_delete(m->buffer, &from, &to);
    m->text.erase(static_cast<size_t>(at), static_cast<size_t>(removed));
  }
}

// The splices made in the buffer, the last first, at their places in the text before any of
// them; false when they do not fit the text (nothing is changed then).
bool apply_splices(Mirror *m, const pl_text_splice *splices, size_t count) {
  std::vector<int64_t> places;
  int64_t moved_by = 0, end = 0;
  for (size_t k = 0; k < count; ++k) {
    const pl_text_splice &s = splices[k];
    const int64_t at = s.at - moved_by;
    if (at < end || s.removed < 0 || at + s.removed > static_cast<int64_t>(m->text.size())) return false;
    if (!is_char_start(m->text, at) || !is_char_start(m->text, at + s.removed)) return false;
    if (!g_utf8_validate(s.text, static_cast<gssize>(s.text_len), nullptr)) return false;
    places.push_back(at);
    end = at + s.removed;
    moved_by += static_cast<int64_t>(s.text_len) - s.removed;
  }
  for (size_t k = count; k-- > 0;)
    splice_buffer(m, places[k], splices[k].removed, std::string_view(splices[k].text, splices[k].text_len));
  return true;
}

int chars_of(Mirror *m, int64_t byte) {
  if (m->valid) return static_cast<int>(chars_before(m->text, byte));
  // An offset into the text as made valid for the buffer.
  gchar *valid = g_utf8_make_valid(m->text.data(), std::clamp<int64_t>(byte, 0, m->text.size()));
  const auto n = static_cast<int>(g_utf8_strlen(valid, -1));
  g_free(valid);
  return n;
}

// The caret and the selection put where the core reported them. A caret that moved in the
// document to the offset it had in the text before (the window slid by as many characters as
// the caret moved) first goes to the character beside it, so that the reader is told of the
// move.
void place_caret(Mirror *m, bool moved) {
  const int caret = chars_of(m, m->caret), anchor = chars_of(m, m->anchor);
  GtkTextIter at, bound;
  if (moved && caret == m->caret_chars) {
    const int beside = caret < gtk_text_buffer_get_char_count(m->buffer) ? caret + 1 : caret - 1;
    gtk_text_buffer_get_iter_at_offset(m->buffer, &at, beside);
    gtk_text_buffer_select_range(m->buffer, &at, &at);
  }
  gtk_text_buffer_get_iter_at_offset(m->buffer, &at, caret);
  gtk_text_buffer_get_iter_at_offset(m->buffer, &bound, anchor);
  gtk_text_buffer_select_range(m->buffer, &at, &bound);
  m->caret_chars = caret;
  m->anchor_chars = anchor;
}

void report(Mirror *m, std::string_view text, int64_t caret, int64_t anchor, int64_t start,
            const pl_text_splice *splices, size_t count) {
  m->syncing = true;
  const bool valid = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
  if (m->valid && valid) {
    if (!apply_splices(m, splices, count) || m->text != text) {
      // What the splices did not give: the whole text replaced.
      splice_buffer(m, 0, static_cast<int64_t>(m->text.size()), text);
    }
  } else {
    // Text that is not UTF-8 goes into the buffer made valid, whole.
    m->text.assign(text);
    gchar *made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gtk_text_buffer_set_text(m->buffer, made, -1);
    g_free(made);
  }
  m->valid = valid;
  const bool moved = start + caret != m->start + m->caret;
  m->start = start;
  m->caret = caret;
  m->anchor = anchor;
  place_caret(m, moved);
  m->syncing = false;
}

// ---- The reader's requests -------------------------------------------------------------------------

// An edit in the buffer that the core did not report is the reader's: it goes to the text field,
// and the buffer is left as it is until the core reports the document's text.
void on_insert_text(GtkTextBuffer *buffer, GtkTextIter *at, char *text, int len, gpointer data) {
  auto *m = static_cast<Mirror *>(data);
  if (m->syncing) return;
  g_signal_stop_emission_by_name(buffer, "insert-text");
  if (!m->valid) return;
  const int64_t byte = byte_of_char(m->text, gtk_text_iter_get_offset(at));
  text_input_replace(window_text_input(m->window), std::string_view(text, static_cast<size_t>(std::max(len, 0))),
                     m->start + byte, m->start + byte);
}

void on_delete_range(GtkTextBuffer *buffer, GtkTextIter *from, GtkTextIter *to, gpointer data) {
  auto *m = static_cast<Mirror *>(data);
  if (m->syncing) return;
  g_signal_stop_emission_by_name(buffer, "delete-range");
  if (!m->valid) return;
  const int64_t a = byte_of_char(m->text, gtk_text_iter_get_offset(from));
  const int64_t b = byte_of_char(m->text, gtk_text_iter_get_offset(to));
  text_input_replace(window_text_input(m->window), "", m->start + std::min(a, b), m->start + std::max(a, b));
}

// The reader may not move the caret or the selection: the field has no such request, so the
// buffer's go back to the document's.
void on_mark_set(GtkTextBuffer *buffer, GtkTextIter *, GtkTextMark *mark, gpointer data) {
  auto *m = static_cast<Mirror *>(data);
  if (m->syncing) return;
  if (mark != gtk_text_buffer_get_insert(buffer) && mark != gtk_text_buffer_get_selection_bound(buffer)) return;
  m->syncing = true;
  place_caret(m, false);
  m->syncing = false;
}

// GTK's look at the caret after a deletion (its handler runs after this one) is passed by while
// the buffer follows a report.
void on_delete_range_after(GtkTextBuffer *buffer, GtkTextIter *, GtkTextIter *, gpointer data) {
  if (static_cast<Mirror *>(data)->syncing) g_signal_stop_emission_by_name(buffer, "delete-range");
}

// A realized text view offers its buffer's selection as the PRIMARY selection, which is the
// document's (the core offers it): the view's offer is taken back once it is realized, and made
// again just before it is unrealized, when the view takes it back itself.
void on_view_realize(GtkWidget *view, gpointer data) {
  gtk_text_buffer_remove_selection_clipboard(static_cast<Mirror *>(data)->buffer, gtk_widget_get_primary_clipboard(view));
}

void on_view_unrealize(GtkWidget *view, gpointer data) {
  gtk_text_buffer_add_selection_clipboard(static_cast<Mirror *>(data)->buffer, gtk_widget_get_primary_clipboard(view));
}

Mirror *mirror_new(pl_window *window, GtkWidget *content) {
  auto *m = new Mirror;
  m->window = window;
  // The handlers run before GTK's own, which it connects when the view is first exported.
  m->buffer = gtk_text_buffer_new(nullptr);
  g_signal_connect(m->buffer, "insert-text", G_CALLBACK(on_insert_text), m);
  g_signal_connect(m->buffer, "delete-range", G_CALLBACK(on_delete_range), m);
  g_signal_connect_after(m->buffer, "delete-range", G_CALLBACK(on_delete_range_after), m);
  g_signal_connect(m->buffer, "mark-set", G_CALLBACK(on_mark_set), m);
  gtk_text_buffer_set_enable_undo(m->buffer, FALSE);
  m->view = gtk_text_view_new_with_buffer(m->buffer);
  // The view does nothing with the buffer's changes that a view never drawn needs (its handlers
  // would lay the caret's line out at every move to place an input method's window), and
  // handles no event itself (no keys, clicks, drops or focus changes of its own): the content
  // does.
  g_signal_handlers_block_matched(m->buffer, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, m->view);
  // The controllers taken off stay alive as long as the view: it keeps pointers to some of them
  // (its gestures) and asks them whether they are active, up to its end.
  GListModel *controllers = gtk_widget_observe_controllers(m->view);
  auto *removed = new std::vector<GtkEventController *>;
  while (g_list_model_get_n_items(controllers) > 0) {
    auto *c = static_cast<GtkEventController *>(g_list_model_get_item(controllers, 0));
    gtk_widget_remove_controller(m->view, c);
    removed->push_back(c);
  }
  g_object_unref(controllers);
  g_object_set_data_full(G_OBJECT(m->view), "penlark-removed-controllers", removed, [](gpointer data) {
    auto *held = static_cast<std::vector<GtkEventController *> *>(data);
    for (GtkEventController *c : *held) g_object_unref(c);
    delete held;
  });
  gtk_widget_set_can_target(m->view, FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(m->view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(m->view), GTK_WRAP_NONE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(m->view), GTK_ACCESSIBLE_PROPERTY_LABEL, "Document", -1);
  g_signal_connect_after(m->view, "realize", G_CALLBACK(on_view_realize), m);
  g_signal_connect(m->view, "unrealize", G_CALLBACK(on_view_unrealize), m);
  gtk_widget_set_parent(m->view, content);
  return m;
}

void mirror_free(Mirror *m) {
  g_signal_handlers_disconnect_by_data(m->buffer, m);
  gtk_widget_unparent(m->view);
  g_object_unref(m->buffer);
  delete m;
}

// ---- The content widget ----------------------------------------------------------------------------

// The content is allocated as a drawing area is (it reports a new size only when the size
// changed); the view gets the least width it asks for and no height, so that it lays none of
// its lines out before a frame (it does later, when idle, or when a reader asks).
void content_size_allocate(GtkWidget *widget, int width, int height, int baseline) {
  Content *c = content_of(widget);
  if (width != c->width || height != c->height) {
    c->width = width;
    c->height = height;
    GTK_WIDGET_CLASS(content_parent_class)->size_allocate(widget, width, height, baseline);
  }
  if (!c->mirror) return;
  // GTK allocates a widget only after it was measured both ways.
  int min_width = 0;
  gtk_widget_measure(c->mirror->view, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, nullptr, nullptr, nullptr);
  gtk_widget_measure(c->mirror->view, GTK_ORIENTATION_VERTICAL, min_width, nullptr, nullptr, nullptr, nullptr);
  gtk_widget_allocate(c->mirror->view, min_width, 0, -1, nullptr);
}

// Focus given to the content goes to the view, which screen readers then read as the focused
// object; keys still reach the content, on their way up from the view.
gboolean content_grab_focus(GtkWidget *widget) {
  Content *c = content_of(widget);
  if (c->mirror) return gtk_widget_grab_focus(c->mirror->view);
  return GTK_WIDGET_CLASS(content_parent_class)->grab_focus(widget);
}

void content_dispose(GObject *object) {
  Content *c = content_of(GTK_WIDGET(object));
  if (c->mirror) {
    mirror_free(c->mirror);
    c->mirror = nullptr;
  }
  G_OBJECT_CLASS(content_parent_class)->dispose(object);
}

void content_class_init(gpointer klass, gpointer) {
  content_parent_class = static_cast<GtkDrawingAreaClass *>(g_type_class_peek_parent(klass));
  GTK_WIDGET_CLASS(klass)->size_allocate = content_size_allocate;
  GTK_WIDGET_CLASS(klass)->grab_focus = content_grab_focus;
  G_OBJECT_CLASS(klass)->dispose = content_dispose;
}

void content_init(GTypeInstance *instance, gpointer) {
  auto *c = reinterpret_cast<Content *>(instance);
  c->mirror = nullptr;
  c->width = c->height = -1;
}

GType content_type() {
  static GType type = g_type_register_static_simple(GTK_TYPE_DRAWING_AREA, "PenlarkContent", sizeof(Content_class),
                                                    content_class_init, sizeof(Content), content_init, GTypeFlags{});
  return type;
}

}  // namespace

GtkWidget *content_widget_new(pl_window *window) {
  GtkWidget *widget = GTK_WIDGET(g_object_new(content_type(), nullptr));
  // Without accessibility (no bus to reach a screen reader through) there is nobody to mirror
  // the text for.
  if (g_strcmp0(g_getenv("GTK_A11Y"), "none") != 0) content_of(widget)->mirror = mirror_new(window, widget);
  return widget;
}

void accessible_text_reset(pl_window *window) {
  if (Mirror *m = mirror_of(window)) report(m, "", 0, 0, 0, nullptr, 0);
}

}  // namespace penlark::gtk

using namespace penlark::gtk;

extern "C" void text_field_set_accessible_text(pl_window *window, const char *text, size_t text_len, int64_t caret,
                                               int64_t anchor, int64_t start, const pl_text_splice *splices,
                                               size_t splice_count) {
  if (Mirror *m = mirror_of(window)) report(m, std::string_view(text, text_len), caret, anchor, start, splices, splice_count);
}
