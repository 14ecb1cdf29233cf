// The clipboards: the display's GdkClipboard for cut, copy and paste, and its primary
// clipboard (the X11/Wayland PRIMARY selection) for the selected text a middle click pastes.
// The program's texts are offered through a provider that makes them when they are read; other
// programs' texts are read as bytes (every one of them, NUL too), piece by piece.
#include <algorithm>
#include <memory>
#include <vector>

#include "window/gtk/shell_internal.h"
#include "window/gtk/text_provider.h"

namespace {

GdkClipboard *clipboard_of(int which) {
  GdkDisplay *display = gdk_display_get_default();
  if (!display) return nullptr;
  return which == PL_PRIMARY ? gdk_display_get_primary_clipboard(display) : gdk_display_get_clipboard(display);
}

void on_closed(GObject *stream, GAsyncResult *result, gpointer) {
  g_input_stream_close_finish(G_INPUT_STREAM(stream), result, nullptr);
  g_object_unref(stream);
}

// One read of another program's text: the reader, and the stream once GTK gives it. Each
// piece goes to the reader as it arrives, so a long text is never held whole here.
struct Reading {
  penlark::gtk::Owned<pl_text_reader> reader;
  GInputStream *stream = nullptr;

  explicit Reading(pl_text_reader r) : reader(r) {}
  Reading(const Reading &) = delete;
  Reading &operator=(const Reading &) = delete;
  ~Reading() {
    if (stream) g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, on_closed, nullptr);
  }
  void piece(const char *bytes, std::size_t len) const {
    const pl_text_reader &r = reader.get();
    if (r.piece) r.piece(r.data, bytes, len);
  }
  // The end, once.
  void end(bool ok) {
    const pl_text_reader &r = reader.get();
    if (r.end) r.end(r.data, ok);
    reader.reset();
  }
};

constexpr gsize read_size = 1 << 20;

void read_more(Reading *reading);

void on_bytes(GObject *source, GAsyncResult *result, gpointer data) {
  std::unique_ptr<Reading> reading(static_cast<Reading *>(data));
  GBytes *bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
  if (!bytes || g_bytes_get_size(bytes) == 0) {
    // The end of the text, or a failed read (which pastes nothing).
    reading->end(bytes != nullptr);
    if (bytes) g_bytes_unref(bytes);
    return;
  }
  gsize n = 0;
  const auto *p = static_cast<const char *>(g_bytes_get_data(bytes, &n));
  reading->piece(p, n);
  g_bytes_unref(bytes);
  // The next read from the main loop, not from inside the stream's completion: GTK's X11 stream
  // completes a waiting read inside its handling of the next piece, and then forgets a read
  // asked for meanwhile.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer r) {
        read_more(static_cast<Reading *>(r));
        return G_SOURCE_REMOVE;
      },
      reading.release(), nullptr);
}

void read_more(Reading *reading) {
  g_input_stream_read_bytes_async(reading->stream, read_size, G_PRIORITY_DEFAULT, nullptr, on_bytes, reading);
}

void on_stream(GObject *source, GAsyncResult *result, gpointer data) {
  std::unique_ptr<Reading> reading(static_cast<Reading *>(data));
  reading->stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
  if (!reading->stream) {
    reading->end(false);
    return;
  }
  read_more(reading.release());
}

}  // namespace

extern "C" void clipboard_offer_text(int which, pl_text_source source) {
  GdkClipboard *clipboard = clipboard_of(which);
  GdkContentProvider *provider = penlark::gtk::text_provider_new(source);
  if (clipboard) gdk_clipboard_set_content(clipboard, provider);
  g_object_unref(provider);
}

extern "C" void clipboard_read_text(int which, pl_text_reader reader) {
  auto reading = std::make_unique<Reading>(reader);
  GdkClipboard *clipboard = clipboard_of(which);
  if (!clipboard) {
    reading->end(false);
    return;
  }
  // The program's own offer is read from its source, with no stream between.
  if (const pl_text_source *own = penlark::gtk::text_provider_source(gdk_clipboard_get_content(clipboard))) {
    std::vector<char> piece(std::min<std::size_t>(own->size, read_size));
    for (std::size_t at = 0; at < own->size; at += piece.size()) {
      const std::size_t n = std::min(piece.size(), own->size - at);
      own->read(own->data, at, piece.data(), n);
      reading->piece(piece.data(), n);
    }
    reading->end(true);
    return;
  }
  // As bytes rather than a string value, which would end at the first NUL.
  static const char *mime_types[] = {"text/plain;charset=utf-8", "text/plain", nullptr};
  gdk_clipboard_read_async(clipboard, mime_types, G_PRIORITY_DEFAULT, nullptr, on_stream, reading.release());
}

extern "C" bool clipboard_has_text(int which) {
  GdkClipboard *clipboard = clipboard_of(which);
  if (!clipboard) return false;
  GdkContentFormats *formats = gdk_clipboard_get_formats(clipboard);
  return gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
         gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") ||
         gdk_content_formats_contain_mime_type(formats, "text/plain");
}
