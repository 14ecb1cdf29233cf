/*
 * Offers a text behind a pl_text_source to other programs as a GdkContentProvider, read from the
 * source only when asked for. A transfer is a GTask carrying a Writing: write_next reads one piece
 * and starts an asynchronous write, on_written adds it to the offset and schedules write_next
 * again, until nothing is left. A reader that wants a string value gets the whole text at once
 * from get_value. The task keeps the provider alive as its source object, so the source's destroy,
 * called at finalization, cannot run during a transfer.
 */
#include "window/gtk/text_provider.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The parent must stay the first member: the casts between the provider and this struct rely on
// both having the same address.
struct PlTextProvider {
  GdkContentProvider parent;
  pl_text_source source;
};

struct PlTextProviderClass {
  GdkContentProviderClass parent_class;
};

GdkContentProviderClass *parent_class = nullptr;

// The null ends the loop in ref_formats and is left out of the search in write_mime_type_async.
const char *const mime_types[] = {"text/plain;charset=utf-8", "text/plain", nullptr};

// Each write hands the stream this much: the X11 backend sends what it holds once it holds
// 256 KiB (one increment of a large transfer), and a piece costs its reading from the source.
constexpr std::size_t piece_size = 256 * 1024;

const pl_text_source &source_of(gpointer provider) { return reinterpret_cast<PlTextProvider *>(provider)->source; }

// One transfer: its stream, how far it got, and the piece being written.
struct Writing {
  // A reference held by this struct, dropped in the destructor.
  GOutputStream *stream;
  std::size_t offset = 0;
  // The asynchronous write does not copy its buffer, so this must stay untouched until on_written
  // runs.
  std::vector<char> piece;
  ~Writing() { g_object_unref(stream); }
};

void write_next(GTask *task);

// The reference made by g_task_new travels with the transfer, from write to idle callback to next
// write; whichever step ends the task drops it.
void on_written(GObject *stream, GAsyncResult *result, gpointer data) {
  GTask *task = G_TASK(data);
  GError *error = nullptr;
  gsize written = 0;
  if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, &written, &error)) {
    g_task_return_error(task, error);
    g_object_unref(task);
    return;
  }
  static_cast<Writing *>(g_task_get_task_data(task))->offset += written;
  // The next piece (or the end) from the main loop, not from inside the stream's completion:
  // GTK's X11 stream completes a write waiting for the other program inside its own flush,
  // which must not be re-entered by the close that follows the last piece.
  g_idle_add_full(
      g_task_get_priority(task),
      [](gpointer t) {
        write_next(G_TASK(t));
        return G_SOURCE_REMOVE;
      },
      task, nullptr);
}

void write_next(GTask *task) {
  auto *w = static_cast<Writing *>(g_task_get_task_data(task));
  const pl_text_source &source = source_of(g_task_get_source_object(task));
  // A source of 600 KiB goes out as 256, 256 and 88 KiB, then n is 0 and the task succeeds. An
  // empty source succeeds at once, with no read.
  const std::size_t n = std::min(piece_size, source.size - w->offset);
  if (n == 0) {
    g_task_return_boolean(task, TRUE);
    g_object_unref(task);
    return;
  }
  w->piece.resize(n);
  source.read(source.data, w->offset, w->piece.data(), n);
  g_output_stream_write_all_async(w->stream, w->piece.data(), n, g_task_get_priority(task),
                                  g_task_get_cancellable(task), on_written, task);
}

GdkContentFormats *ref_formats(GdkContentProvider *) {
  GdkContentFormatsBuilder *b = gdk_content_formats_builder_new();
  for (const char *const *m = mime_types; *m; ++m) gdk_content_formats_builder_add_mime_type(b, *m);
  gdk_content_formats_builder_add_gtype(b, G_TYPE_STRING);
  return gdk_content_formats_builder_free_to_formats(b);
}

void write_mime_type_async(GdkContentProvider *provider, const char *mime_type, GOutputStream *stream, int io_priority,
                           GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  GTask *task = g_task_new(provider, cancellable, callback, user_data);
  g_task_set_priority(task, io_priority);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(&write_mime_type_async));
  const bool offered = std::any_of(std::begin(mime_types), std::end(mime_types) - 1,
                                   [&](const char *m) { return std::strcmp(m, mime_type) == 0; });
  if (!offered) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "cannot give the text as %s", mime_type);
    g_object_unref(task);
    return;
  }
  // The task owns the Writing and deletes it when its own last reference goes, which releases the
  // stream too.
  g_task_set_task_data(task, new Writing{G_OUTPUT_STREAM(g_object_ref(stream)), 0, {}},
                       [](gpointer w) { delete static_cast<Writing *>(w); });
  write_next(task);
}

gboolean write_mime_type_finish(GdkContentProvider *, GAsyncResult *result, GError **error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

gboolean get_value(GdkContentProvider *provider, GValue *value, GError **error) {
  if (!G_VALUE_HOLDS(value, G_TYPE_STRING)) return parent_class->get_value(provider, value, error);
  const pl_text_source &source = source_of(provider);
  // Allocated with g_malloc because the value takes the string over and releases it with g_free;
  // the extra byte holds the terminator.
  char *text = static_cast<char *>(g_malloc(source.size + 1));
  if (source.size > 0) source.read(source.data, 0, text, source.size);
  text[source.size] = '\0';
  g_value_take_string(value, text);
  return TRUE;
}

void finalize(GObject *object) {
  const pl_text_source &source = source_of(object);
  if (source.destroy) source.destroy(source.data);
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

void class_init(gpointer klass, gpointer) {
  parent_class = GDK_CONTENT_PROVIDER_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GdkContentProviderClass *provider = GDK_CONTENT_PROVIDER_CLASS(klass);
  provider->ref_formats = ref_formats;
  provider->ref_storable_formats = ref_formats;
  provider->write_mime_type_async = write_mime_type_async;
  provider->write_mime_type_finish = write_mime_type_finish;
  provider->get_value = get_value;
}

GType provider_type() {
  // The static registers the type once, on first use; GObject refuses a second registration under
  // the same name.
  static const GType type =
      g_type_register_static_simple(GDK_TYPE_CONTENT_PROVIDER, "PenlarkTextProvider", sizeof(PlTextProviderClass),
                                    class_init, sizeof(PlTextProvider), nullptr, GTypeFlags{});
  return type;
}

}  // namespace

namespace penlark::gtk {

GdkContentProvider *text_provider_new(pl_text_source source) {
  auto *p = static_cast<PlTextProvider *>(g_object_new(provider_type(), nullptr));
  // From here the provider answers for the source: finalize calls its destroy, if it has one.
  p->source = source;
  return GDK_CONTENT_PROVIDER(p);
}

// Null for no provider or one of another type. The pointer leads into the provider itself, so it
// is valid only while the provider lives.
const pl_text_source *text_provider_source(GdkContentProvider *provider) {
  if (!provider || !G_TYPE_CHECK_INSTANCE_TYPE(provider, provider_type())) return nullptr;
  return &reinterpret_cast<PlTextProvider *>(provider)->source;
}

}  // namespace penlark::gtk
