// The clipboards of the headless shell: one slot each, in memory, shared by every window. A slot
// holds either bytes another program put there (a test) or a source the program offered, which
// is read only when someone asks for its text.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "window/headless/internal.h"

namespace penlark::headless {

namespace {

struct Source {
  pl_text_source s;
  explicit Source(pl_text_source source) : s(source) {}
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;
  ~Source() {
    if (s.destroy) s.destroy(s.data);
  }
};

struct Slot {
  std::optional<std::string> text;
  std::shared_ptr<Source> source;  // the program's offer, when it made the last one
  int writes = 0;
  std::size_t bytes_read = 0;
};

std::array<Slot, 2> &slots() {
  static auto *s = new std::array<Slot, 2>;  // never destroyed, like the rest of the shell
  return *s;
}

Slot &slot(int which) { return slots()[which == PL_PRIMARY ? 1 : 0]; }

// What the slot holds, the program's source read whole.
std::optional<std::string> contents(Slot &s) {
  if (!s.source) return s.text;
  // Held while it is read: the read may offer something else.
  const std::shared_ptr<Source> source = s.source;
  std::string out(source->s.size, '\0');
  if (!out.empty()) source->s.read(source->s.data, 0, out.data(), out.size());
  s.bytes_read += out.size();
  return out;
}

}  // namespace

std::optional<std::string> clipboard_text(int which) { return contents(slot(which)); }
void set_clipboard_text(int which, std::optional<std::string> bytes) {
  Slot &s = slot(which);
  s.source.reset();
  s.text = std::move(bytes);
}
int clipboard_write_count(int which) { return slot(which).writes; }
std::size_t clipboard_bytes_made(int which) { return slot(which).bytes_read; }
void reset_clipboards() { slots() = {}; }

}  // namespace penlark::headless

using penlark::headless::slot;

extern "C" void clipboard_offer_text(int which, pl_text_source source) {
  auto &s = slot(which);
  s.text.reset();
  s.source = std::make_shared<penlark::headless::Source>(source);
  ++s.writes;
}

extern "C" void clipboard_read_text(int which, pl_text_closure callback) {
  // A copy: the callback may write the clipboard.
  const std::optional<std::string> text = penlark::headless::contents(slot(which));
  if (callback.fn) callback.fn(callback.data, text.has_value(), text ? text->data() : nullptr, text ? text->size() : 0);
  if (callback.destroy) callback.destroy(callback.data);
}
