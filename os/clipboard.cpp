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

void offer(Which which, Text_source text) { clipboard_offer_text(code_of(which), to_platform(std::move(text))); }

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

}  // namespace penlark::os::Clipboard
