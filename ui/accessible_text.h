// What a screen reader is given of a text field: a window of the text around the main caret
// (the caret's paragraph and a few around it, bounded in bytes, so that telling it costs the
// same in any document), and how the window changed since it was last told, as splices, so that
// a change at the caret reaches the reader as that insertion or deletion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/shared_text.h"
#include "ui/view.h"

namespace penlark::ui {

// One paragraph's part of the window: its bytes [from, to), the paragraph then being
// `paragraph_size` bytes long. A whole paragraph's piece holds the paragraph's own bytes; a cut
// one holds a copy of its part, so that the old versions of a long paragraph are not kept.
struct Accessible_piece {
  Id paragraph;
  std::int64_t from = 0, to = 0;
  std::int64_t paragraph_size = 0;
  Shared_text text;  // bytes [from, to) of the paragraph
  std::string_view bytes() const { return text; }
  bool cut() const { return from > 0 || to < paragraph_size; }
  friend bool operator==(const Accessible_piece &a, const Accessible_piece &b) {
    return a.paragraph == b.paragraph && a.from == b.from && a.to == b.to && a.paragraph_size == b.paragraph_size &&
           (a.text.same_bytes(b.text) || a.bytes() == b.bytes());
  }
};

// A stretch of the field's text without a gap: consecutive paragraphs, of which only the first
// may start after its paragraph's start and only the last end before its paragraph's end. Its
// text is the pieces joined by "\n", so that byte i of it is field index start + i (a paragraph
// break is one index).
struct Accessible_window {
  std::vector<Accessible_piece> pieces;
  Index start = 0;
  std::int64_t caret = 0;   // the main caret, as a byte offset in the text
  std::int64_t anchor = 0;  // the main selection's other end, clamped into the text
  std::string text() const;
  std::int64_t size() const;
  friend bool operator==(const Accessible_window &, const Accessible_window &) = default;
};

// How big a window gets: the paragraphs on either side of the caret's; the bytes of the caret's
// paragraph beyond which it is cut around the caret (a piece kept from the window before may
// grow to twice that); the bytes on either side of it (with the breaks).
struct Accessible_limits {
  int neighbours = 2;
  std::int64_t piece_bytes = 4096;
  std::int64_t side_bytes = 6144;
};

// The window for the field's main caret (the selection with the smallest id); none when the
// field has no selection. With the window reported before, it stays where it was while the
// caret, the paragraphs beside the caret's and the room around the caret in a cut paragraph
// stay inside it, so that typing and moving within it change only what changed; otherwise it
// is centred on the caret's paragraph anew.
std::optional<Accessible_window> accessible_window(const Root &root, Id field, const Accessible_window *previous,
                                                   const Accessible_limits &limits = {});

// `removed` bytes at `at` replaced by `inserted` (offsets in the text as the splices before
// left it).
struct Accessible_splice {
  std::int64_t at = 0;
  std::int64_t removed = 0;
  std::string inserted;
  friend bool operator==(const Accessible_splice &, const Accessible_splice &) = default;
};

// Splices that, applied in order, turn the text of `from` (nothing: the empty text) into the
// text of `to`: paragraphs that left the window are removed, those that came into it inserted,
// and each paragraph in both changes by what differs between its two pieces. Splices that meet
// are one, and none keeps bytes it would only put back (cut at character starts), so that a
// Return is the break inserted and a join the break removed.
std::vector<Accessible_splice> accessible_splices(const Accessible_window *from, const Accessible_window &to);

}  // namespace penlark::ui
