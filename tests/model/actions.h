// What a user does to the editor, one action at a time: each action is complete in itself (text,
// points and sizes are spelled out), prints as one line and reads back from it, so that a run can
// be replayed, cut down and reported.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "persist/persist.h"
#include "primitives/primitives.h"

namespace penlark::model {

struct Action {
  enum class Kind {
    Type,          // text, one key per code point
    Commit,        // text committed at once (may hold "\n")
    Commit_range,  // text committed over the range [start, stop) the input system names
    Key,           // a key whose binding asks for the selector in `text`
    Down,          // mouse at `point` (top-left coordinates), `clicks`, `shift` and `ctrl`
    Drag,
    Up,
    Scroll,        // at `point` by `dy` (lines, or points when `precise`)
    Resize,        // the window's content to `size`
    Close,         // the window
    Reopen,        // the application asked to show its window again
    Restart,       // a new run of the program on the same data directory
    Restart_with,  // "v1.data" rewritten with the current text and `stored`, then a restart
    Undo,          // Ctrl+Z
    Redo,          // the keys in `text`: "ctrl+y" or "ctrl+shift+z"
    Cut,           // Ctrl+X
    Copy,          // Ctrl+C
    Paste,         // Ctrl+V
    Offer,         // another program puts the bytes of `text` on the clipboard
    Pause,         // the clock moves on by `ms` milliseconds (typing after it starts a new undo step)
    Add_next,      // Ctrl+D
    Add_all,       // Ctrl+Shift+L
    Add_carets,    // Shift+Alt+Up or Down: `text` "up" or "down"
  };
  Kind kind = Kind::Key;
  std::string text;
  std::int64_t start = 0;
  std::int64_t stop = 0;
  Point point;
  int clicks = 1;      // of a press: 2 for a double click, 3 for a triple click
  bool shift = false;  // a press with Shift held
  bool ctrl = false;   // a press with Ctrl held
  double dy = 0;
  bool precise = false;
  Size size;
  std::vector<Persist::Stored_selection> stored;
  std::int64_t ms = 0;
  bool draw = true;  // a display refresh follows
};

// One line; non-ASCII and control characters are written as \u{hex}.
std::string to_string(const Action &action);
std::optional<Action> parse_action(std::string_view line);

// ---- Making random actions ---------------------------------------------------------------------

// What the generator needs to know of the session.
struct Situation {
  bool window_open = true;
  bool dragging = false;
  std::size_t text_bytes = 0;
  std::string contents;  // to aim stored selections inside characters now and then
  Size window_size{600, 400};
};

// Chooses each action from a seeded random stream, or (for fuzzing) from the bytes of an input,
// one byte per choice: then the actions end where the bytes do.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}
  explicit Generator(std::string_view bytes) : bytes_(bytes), from_bytes_(true) {}
  Action next(const Situation &s);
  // Whether the bytes ran out while making the last action (never, for a seeded stream).
  bool exhausted() const { return exhausted_; }

  // The uniform random bit generator the choices draw from.
  struct Source {
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }
    result_type operator()();
    Generator &g;
  };

 private:
  double uniform(double lo, double hi);
  std::size_t below(std::size_t n);
  bool chance(double p);
  std::string some_text(std::size_t max_items, bool breaks);
  Action key(const Situation &s);
  Action mouse(Action::Kind kind, const Situation &s, bool inside);
  Action restart_with(const Situation &s);
  Action edit_command();
  Action caret_command();
  std::mt19937_64 rng_;
  std::string_view bytes_;
  bool from_bytes_ = false;
  bool exhausted_ = false;
};

}  // namespace penlark::model
