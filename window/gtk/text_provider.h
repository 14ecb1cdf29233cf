// A GdkContentProvider of a text made only when another program (or GTK) reads it: the
// clipboards offer their texts through it, and so can a drag of text. It writes the text to the
// reader's stream in pieces, each write asynchronous, so a transfer of any size never keeps the
// main loop waiting (an X11 transfer in increments needs the main loop between its pieces).
#pragma once

#include <gdk/gdk.h>

#include "os/platform.h"

namespace penlark::gtk {

// A new provider (the caller's reference) that owns `source` and destroys it when finalised,
// once the last transfer of it has ended. It offers "text/plain;charset=utf-8", "text/plain"
// (the same UTF-8 bytes) and a string value.
GdkContentProvider *text_provider_new(pl_text_source source);
// The source of `provider` when it is one of these providers; otherwise null.
const pl_text_source *text_provider_source(GdkContentProvider *provider);

}  // namespace penlark::gtk
