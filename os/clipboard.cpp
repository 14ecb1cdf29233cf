/*
 * Bridges the core's clipboard calls to the platform's C functions, which take an integer
 * clipboard code and, for a read, plain function pointers sharing one data pointer.
 */
#include "os/clipboard.h"

#include <utility>

#include "os/closure.h"
#include "os/exceptions.h"
#include "os/platform.h"

namespace penlark::os::Clipboard {

namespace {

int code_of(Which which) { return which == Which::Primary ? PL_PRIMARY : PL_CLIPBOARD; }

}  // namespace

void offer(Which which, Text_source text) { clipboard_offer_text(code_of(which), to_platform(std::move(text))); }

void read(Which which, Reader reader) {
  pl_text_reader r{};
  // Boxed on the heap since callbacks may still come after this function returns; destroy deletes
  // it, so neither callback does.
  r.data = new Reader(std::move(reader));
  r.destroy = &destroy_boxed<Reader>;
  r.piece = [](void *data, const char *bytes, size_t len) {
    Exceptions::catch_("clipboard read handler", [&] {
      const Reader &f = *static_cast<Reader *>(data);
      // Empty pieces are dropped here, before the handler.
      if (f.piece && len > 0) f.piece(std::string_view(bytes, len));
    });
  };
  r.end = [](void *data, bool ok) {
    Exceptions::catch_("clipboard read handler", [&] {
      const Reader &f = *static_cast<Reader *>(data);
      if (f.end) f.end(ok);
    });
  };
  clipboard_read_text(code_of(which), r);
}

bool has_text(Which which) { return clipboard_has_text(code_of(which)); }

}  // namespace penlark::os::Clipboard
