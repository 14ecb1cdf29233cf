// The clipboards of the headless shell: one slot each, in memory, shared by every window. A slot
// holds either bytes another program put there (a test) or a source the program offered, which
// is read only when someone asks for its text.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

struct Held_read {
  int which;
  pl_text_reader reader;
};
struct Holding {
  bool hold = false;
  std::vector<Held_read> reads;
};
Holding &holding() {
  static auto *h = new Holding;
  return *h;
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

// A read given what its clipboard holds now.
void answer(int which, const pl_text_reader &reader) {
  // A copy: the reader may write the clipboard.
  const std::optional<std::string> text = contents(slot(which));
  // In pieces as small as a character, so that every read meets text split anywhere.
  constexpr std::size_t piece = 3;
  if (text)
    for (std::size_t at = 0; at < text->size(); at += piece)
      if (reader.piece) reader.piece(reader.data, text->data() + at, std::min(piece, text->size() - at));
  if (reader.end) reader.end(reader.data, text.has_value());
  if (reader.destroy) reader.destroy(reader.data);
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
void hold_clipboard_reads(bool hold) { holding().hold = hold; }
void answer_held_clipboard_reads() {
  for (const Held_read &r : std::exchange(holding().reads, {})) answer(r.which, r.reader);
}
void reset_clipboards() {
  slots() = {};
  holding().hold = false;
  for (const Held_read &r : std::exchange(holding().reads, {}))
    if (r.reader.destroy) r.reader.destroy(r.reader.data);
}

}  // namespace penlark::headless

using penlark::headless::slot;

extern "C" void clipboard_offer_text(int which, pl_text_source source) {
  auto &s = slot(which);
  s.text.reset();
  s.source = std::make_shared<penlark::headless::Source>(source);
  ++s.writes;
}

extern "C" void clipboard_read_text(int which, pl_text_reader reader) {
  if (penlark::headless::holding().hold)
    penlark::headless::holding().reads.push_back({which, reader});
  else
    penlark::headless::answer(which, reader);
}

extern "C" bool clipboard_has_text(int which) { return slot(which).text.has_value(); }
