// The core's side of a window's search bar (see os/platform.h): what the user asks of it comes
// back through handlers, and the count and the error state go out to it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/window.h"

namespace penlark::os::Find_bar {

enum class Request { Next, Previous, Replace, Replace_all, Close };

struct Handlers {
  // The query or a toggle changed; `options` holds the PL_FIND_* flags.
  std::function<void(std::string_view query, std::uint32_t options)> changed;
  // With the replacement entry's text.
  std::function<void(Request, std::string_view replacement)> request;
  // How far down from the content's top the bar covers it (0 once hidden).
  std::function<void(double height)> covers;
};

struct Status {
  std::string count;    // "3 of 12"
  bool error = false;   // no match, or an invalid pattern
  std::string message;  // the pattern's error
  bool wrapped = false;
  friend bool operator==(const Status &, const Status &) = default;
};

// The handlers run inside the callback guard under "find bar changed", "find bar request" and
// "find bar covers".
void set_handlers(const Window &window, Handlers handlers);
// Shows the bar, focuses its entry and selects the entry's text; with a query, the entry's text
// becomes it first (`changed` runs when it differs).
void show(const Window &window, bool replace, std::optional<std::string_view> query);
void hide(const Window &window);
void set_status(const Window &window, const Status &status);

}  // namespace penlark::os::Find_bar
