// The clipboards of the headless shell: one text slot each, in memory, shared by every window.
#include <array>
#include <optional>
#include <string>

#include "window/headless/internal.h"

namespace penlark::headless {

namespace {

struct Slot {
  std::optional<std::string> text;
  int writes = 0;
};

std::array<Slot, 2> &slots() {
  static auto *s = new std::array<Slot, 2>;  // never destroyed, like the rest of the shell
  return *s;
}

Slot &slot(int which) { return slots()[which == PL_PRIMARY ? 1 : 0]; }

}  // namespace

std::optional<std::string> clipboard_text(int which) { return slot(which).text; }
void set_clipboard_text(int which, std::optional<std::string> bytes) { slot(which).text = std::move(bytes); }
int clipboard_write_count(int which) { return slot(which).writes; }
void reset_clipboards() { slots() = {}; }

}  // namespace penlark::headless

using penlark::headless::slot;

extern "C" void clipboard_write_text(int which, const char *text, size_t text_len) {
  auto &s = slot(which);
  s.text = std::string(text == nullptr ? "" : text, text == nullptr ? 0 : text_len);
  ++s.writes;
}

extern "C" void clipboard_read_text(int which, pl_text_closure callback) {
  // A copy: the callback may write the clipboard.
  const std::optional<std::string> text = slot(which).text;
  if (callback.fn) callback.fn(callback.data, text.has_value(), text ? text->data() : nullptr, text ? text->size() : 0);
  if (callback.destroy) callback.destroy(callback.data);
}

extern "C" bool clipboard_has_text(int which) { return slot(which).text.has_value(); }
