// A text field's connection to the platform's text input: committed text, the selection the
// input system asks for, and key-binding selectors turned into editing commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "os/handle.h"
#include "primitives/command.h"
#include "primitives/primitives.h"

namespace penlark::os {

class Window;

using Index_range = std::pair<std::int64_t, std::int64_t>;  // (start, stop)

template <class State>
struct Text_field_handlers {
  // Committed text; the range to replace, or nothing to replace every selection.
  std::function<void(State &, std::string_view text, std::optional<Index_range> range)> replace;
  std::function<std::optional<Index_range>(State &)> selection;
  std::function<void(State &, const Command &)> do_command;
};

class Text_field {
 public:
  explicit Text_field(Handle<pl_text_field> h) : h_(std::move(h)) {}

  template <class State>
  static Text_field create(Text_field_handlers<State> h, State state) {
    auto s = std::make_shared<State>(std::move(state));
    return create_erased(
        [f = std::move(h.replace), s](std::string_view text, std::optional<Index_range> range) {
          if (f) f(*s, text, range);
        },
        [f = std::move(h.selection), s]() -> std::optional<Index_range> {
          if (!f) return std::nullopt;
          return f(*s);
        },
        [f = std::move(h.do_command), s](const Command &c) {
          if (f) f(*s, c);
        });
  }

  // The type-erased form of create; each callback runs inside the callback guard under
  // "text field replace handler", "text field selection handler" or "text field do_command
  // handler". A replace with start -1 has no range.
  static Text_field create_erased(std::function<void(std::string_view, std::optional<Index_range>)> replace,
                                  std::function<std::optional<Index_range>()> selection,
                                  std::function<void(const Command &)> do_command);

  // Makes the field the window's text input target, or deactivates text input without one.
  static void activate(const Window &window, const std::optional<Text_field> &field);
  // Tells the platform where the focused field's main caret is (content coordinates).
  static void set_caret_rect(const Window &window, const Rect &rect);
  // Tells the platform the text around the main caret: a piece of its paragraph, the caret's
  // and the selection's other end's byte offsets in it, and the field index the piece starts at.
  static void set_surrounding(const Window &window, std::string_view text, std::int64_t cursor, std::int64_t anchor,
                              std::int64_t start);
  // Tells the platform what a screen reader reads of the focused field: a window of its text,
  // the caret's and the selection's other end's byte offsets in it, the field index it starts
  // at, and the splices that turn the window told before into this one.
  struct Splice {
    std::int64_t at = 0, removed = 0;
    std::string_view text;
  };
  static void set_accessible_text(const Window &window, std::string_view text, std::int64_t caret,
                                  std::int64_t anchor, std::int64_t start, const std::vector<Splice> &splices);

  // The commands of a key-binding selector ("moveLeft:" -> [Move (Grapheme Left)]). Names
  // outside the table print ("unimplemented selector" (cmd NAME)) and give [].
  static std::vector<Command> parse_command(std::string_view selector);

  pl_text_field *raw() const { return h_.get(); }
  friend bool operator==(const Text_field &a, const Text_field &b) { return a.h_ == b.h_; }

 private:
  Handle<pl_text_field> h_;
};

}  // namespace penlark::os
