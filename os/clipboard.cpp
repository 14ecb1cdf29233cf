#include "os/clipboard.h"

#include <utility>

#include "os/closure.h"
#include "os/exceptions.h"
#include "os/platform.h"

namespace penlark::os::Clipboard {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

int code_of(Which which) { return which == Which::Primary ? PL_PRIMARY : PL_CLIPBOARD; }

}  // namespace

void write(Which which, std::string_view text) { clipboard_write_text(code_of(which), text.data(), text.size()); }

void read(Which which, Done done) {
  pl_text_closure c{};
  c.data = new Done(std::move(done));
  c.destroy = &destroy_boxed<Done>;
  c.fn = [](void *data, bool ok, const char *text, size_t len) {
    Exceptions::catch_("clipboard read handler", [&] {
      const Done &f = *static_cast<Done *>(data);
      if (!ok) {
        f(std::nullopt);
      } else {
        f(std::string(text == nullptr ? "" : text, text == nullptr ? 0 : len));
      }
    });
  };
  clipboard_read_text(code_of(which), c);
}

bool has_text(Which which) { return clipboard_has_text(code_of(which)); }

}  // namespace penlark::os::Clipboard
