// The clipboards: the display's GdkClipboard for cut, copy and paste, and its primary
// clipboard (the X11/Wayland PRIMARY selection) for the selected text a middle click pastes.
#include <cstring>
#include <string>

#include "window/gtk/shell_internal.h"

namespace {

GdkClipboard *clipboard_of(int which) {
  GdkDisplay *display = gdk_display_get_default();
  if (!display) return nullptr;
  return which == PL_PRIMARY ? gdk_display_get_primary_clipboard(display) : gdk_display_get_clipboard(display);
}

void answer(pl_text_closure *c, const char *text) {
  if (c->fn) c->fn(c->data, text != nullptr, text, text ? std::strlen(text) : 0);
  if (c->destroy) c->destroy(c->data);
  delete c;
}

void on_read(GObject *source, GAsyncResult *result, gpointer data) {
  char *text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
  answer(static_cast<pl_text_closure *>(data), text);
  g_free(text);
}

}  // namespace

extern "C" void clipboard_write_text(int which, const char *text, size_t text_len) {
  GdkClipboard *clipboard = clipboard_of(which);
  if (!clipboard) return;
  // A string value: GDK offers it in every text format other programs ask for (UTF8_STRING,
  // text/plain, ...). The clipboard keeps its own copy.
  const std::string copy(text ? text : "", text ? text_len : 0);
  gdk_clipboard_set_text(clipboard, copy.c_str());
}

extern "C" void clipboard_read_text(int which, pl_text_closure callback) {
  auto *c = new pl_text_closure(callback);
  GdkClipboard *clipboard = clipboard_of(which);
  if (!clipboard) {
    answer(c, nullptr);
    return;
  }
  gdk_clipboard_read_text_async(clipboard, nullptr, on_read, c);
}

extern "C" bool clipboard_has_text(int which) {
  GdkClipboard *clipboard = clipboard_of(which);
  if (!clipboard) return false;
  GdkContentFormats *formats = gdk_clipboard_get_formats(clipboard);
  return gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
         gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") ||
         gdk_content_formats_contain_mime_type(formats, "text/plain");
}
