// The headless shell's search bar: state the tests read and set, and the core's callbacks.
#include <string>

#include "window/headless/internal.h"

namespace penlark::headless {

namespace {

// Callers store the new query or options first, since both are read from the state here. Without
// an installed callback the change stays in the state unreported.
void report_changed(pl_window *window) {
  Find_bar_native &bar = find_bar_native(window);
  if (!bar.callbacks || !bar.callbacks.get().changed) return;
  // A copy: the callback may show the bar with another query.
  const std::string query = bar.state.query;
  // The bytes belong to the local copy and last only until this call returns.
  bar.callbacks.get().changed(bar.callbacks.get().data, query.data(), query.size(), bar.state.options);
}

// Tells the core how much of the content the bar covers now, when that changed.
void report_covers(pl_window *window) {
  Find_bar_native &bar = find_bar_native(window);
  // A hidden bar covers 0 whatever its replace flag says; a shown one covers 40, or 80 with the
  // replace row.
  const double covers = !bar.state.shown ? 0 : bar.state.replace ? Find_bar::replace_height : Find_bar::height;
  if (covers == bar.state.covers) return;
  // Stored before the callback runs, so a callback that shows or hides the bar again is compared
  // with the new value.
  bar.state.covers = covers;
  if (bar.callbacks && bar.callbacks.get().covers) bar.callbacks.get().covers(bar.callbacks.get().data, covers);
}

}  // namespace

const Find_bar &find_bar(pl_window *window) { return find_bar_native(window).state; }

void find_bar_type(pl_window *window, std::string_view query) {
  Find_bar &state = find_bar_native(window).state;
  // Setting the same text again reports nothing, which also ends the recursion when the changed
  // callback shows the bar with the query it was just given.
  if (state.query == query) return;
  state.query = std::string(query);
  report_changed(window);
}

void find_bar_set_options(pl_window *window, std::uint32_t options) {
  Find_bar &state = find_bar_native(window).state;
  if (state.options == options) return;
  state.options = options;
  report_changed(window);
}

// Nothing is reported here; the text reaches the core with the next find_bar_request.
void find_bar_set_replacement(pl_window *window, std::string_view replacement) {
  find_bar_native(window).state.replacement = std::string(replacement);
}

void find_bar_request(pl_window *window, int request) {
  Find_bar_native &bar = find_bar_native(window);
  // Closing updates the state and reports a cover of 0 before the request goes out, so the request
  // callback already finds the bar hidden. Other requests leave its visibility alone.
  if (request == PL_FIND_CLOSE) {
    bar.state.shown = false;
    bar.state.focused = false;
    report_covers(window);
  }
  if (!bar.callbacks || !bar.callbacks.get().request) return;
  // Copied because the callback may change the replacement while it is still reading these bytes.
  const std::string replacement = bar.state.replacement;
  bar.callbacks.get().request(bar.callbacks.get().data, request, replacement.data(), replacement.size());
}

}  // namespace penlark::headless

using penlark::headless::find_bar_native;
using penlark::headless::report_covers;

// Installing callbacks does not replay the current state; they hear only of later changes and
// requests.
extern "C" void find_bar_set_callbacks(pl_window *window, pl_find_callbacks callbacks) {
  find_bar_native(window).callbacks.replace(callbacks);
}

extern "C" void find_bar_show(pl_window *window, bool replace, const char *query, size_t query_len) {
  auto &state = find_bar_native(window).state;
  state.shown = true;
  state.replace = replace;
  state.focused = true;
  ++state.shows;
  report_covers(window);
  // A null query keeps the text from last time, while a non-null one of length 0 clears it. The
  // changed callback runs only if the text differs.
  if (query) penlark::headless::find_bar_type(window, std::string_view(query, query_len));
}

// Unlike a PL_FIND_CLOSE request this does not call the request callback. The query, options and
// replacement are kept for the next show.
extern "C" void find_bar_hide(pl_window *window) {
  auto &state = find_bar_native(window).state;
  state.shown = false;
  state.focused = false;
  report_covers(window);
}

extern "C" void find_bar_set_status(pl_window *window, pl_find_status status) {
  auto &state = find_bar_native(window).state;
  // A null pointer is read as empty text and its length ignored; otherwise exactly count_len bytes
  // are copied, with no terminator needed.
  state.count.assign(status.count ? status.count : "", status.count ? status.count_len : 0);
  state.error = status.error;
  state.message.assign(status.message ? status.message : "", status.message ? status.message_len : 0);
  state.wrapped = status.wrapped;
  // Counts statuses, not changes: two wrapped ones in a row add 2, while the flag above reflects
  // just the latest.
  if (status.wrapped) ++state.wraps;
}
