/*
 * Carries a window's search bar across the C interface in both directions. User actions arrive at
 * captureless callbacks, which reach the boxed handlers through the data pointer and call the
 * matching one if it is set. Commands and status go straight out through the window's raw handle,
 * and no state is kept here.
 */
#include "os/find_bar.h"

#include <utility>

#include "os/closure.h"
#include "os/exceptions.h"

namespace penlark::os::Find_bar {

namespace {

Request request_of(int code) {
  switch (code) {
    case PL_FIND_PREVIOUS:
      return Request::Previous;
    case PL_FIND_REPLACE:
      return Request::Replace;
    case PL_FIND_REPLACE_ALL:
      return Request::Replace_all;
    case PL_FIND_CLOSE:
      return Request::Close;
    // Codes without a case count as Next, so an unknown one never causes a replacement.
    default:
      return Request::Next;
  }
}

}  // namespace

void set_handlers(const Window &window, Handlers handlers) {
  pl_find_callbacks c{};
  c.data = new Handlers(std::move(handlers));
  c.destroy = &destroy_boxed<Handlers>;
  c.changed = [](void *data, const char *query, size_t len, uint32_t options) {
    Exceptions::catch_("find bar changed", [&] {
      const auto &h = *static_cast<Handlers *>(data);
      // A null query becomes an empty view, whatever len says.
      if (h.changed) h.changed(std::string_view(query ? query : "", query ? len : 0), options);
    });
  };
  c.request = [](void *data, int request, const char *replacement, size_t len) {
    Exceptions::catch_("find bar request", [&] {
      const auto &h = *static_cast<Handlers *>(data);
      if (h.request) h.request(request_of(request), std::string_view(replacement ? replacement : "", replacement ? len : 0));
    });
  };
  c.covers = [](void *data, double height) {
    Exceptions::catch_("find bar covers", [&] {
      const auto &h = *static_cast<Handlers *>(data);
      if (h.covers) h.covers(height);
    });
  };
  find_bar_set_callbacks(window.raw(), c);
}

void show(const Window &window, bool replace, std::optional<std::string_view> query) {
  // No query goes out as null and 0; "" goes out as non-null and 0, but a default-constructed view
  // looks like no query.
  find_bar_show(window.raw(), replace, query ? query->data() : nullptr, query ? query->size() : 0);
}

void hide(const Window &window) { find_bar_hide(window.raw()); }

void set_status(const Window &window, const Status &status) {
  // The struct borrows the strings of status without copying them.
  find_bar_set_status(window.raw(), pl_find_status{status.count.data(), status.count.size(), status.error,
                                                   status.message.data(), status.message.size(), status.wrapped});
}

}  // namespace penlark::os::Find_bar
