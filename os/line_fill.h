// The greedy fill of a paragraph's lines, one function for both shells' typesetters: a line takes
// whole words while they fit the room, and the spaces that end a wrapped line hang (they count
// neither in the fit nor in the line's width); a word that fits no line on its own is broken into
// parts, each line taking the longest part that fits, at least one character. How wide a word, a
// part or a line is, and where a part may end, the shell's measures say; the fill only decides.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace penlark::os {

// A line's measure so far: through the ink of what it holds and through its end (the spaces
// that end it too), and the mark of what it holds (what the shell wants to know of a line as a
// whole, joined from its words').
template <class Width, class Mark>
struct Fill_reach {
  Width ink{};
  Width full{};
  Mark mark{};
};

// The part of a word that goes on a line of its own: it ends at `cut` (the word's end: all that
// is left of it, which the line then holds as it holds a word), measured as `reach`.
template <class Width, class Mark>
struct Fill_part {
  std::int64_t cut;
  Fill_reach<Width, Mark> reach;
};

// The lines of the words `words` walks, from the one that starts the first line, each handed to
// `line(start, end, width, mark)` in order (start and end: positions in the paragraph, end
// exclusive). `room`: the width a line may take (none: no limit). `hang_at_end`: whether the
// spaces that end the last line hang too. `stop(start)` is asked before every line that begins
// with a word; when it answers true, the fill ends there. True when it ended so.
//
// Words is a cursor over the paragraph's words (the text from one break opportunity to the
// next, with the spaces after it):
//   bool done() const;  void next();
//   std::int64_t start() const;  std::int64_t end() const;  // the current word
//   // The line's measure with the current word at its end (or what is left of the word from
//   // line_start, when that lies inside it), given the line's measure before it.
//   Fill_reach<Width, Mark> reach(std::int64_t line_start, const Fill_reach<Width, Mark> &line) const;
//   // The longest part of the current word from `from` that fits `room` on a line of its own.
//   Fill_part<Width, Mark> part(std::int64_t from, Width room) const;
template <class Width, class Mark, class Words, class Stop, class Line>
bool fill_lines(Words &words, std::optional<Width> room, bool hang_at_end, const Stop &stop, const Line &line) {
  std::int64_t start = words.done() ? 0 : words.start();
  std::int64_t end = start;
  Fill_reach<Width, Mark> held;  // what the line holds so far
  bool holds = false;
  bool any = false;  // a line was handed over
  auto close = [&](std::int64_t at, Width width) {
    line(start, at, width, held.mark);
    start = end = at;
    held = Fill_reach<Width, Mark>{};
    holds = false;
    any = true;
  };
  for (; !words.done(); words.next()) {
    for (;;) {
      const Fill_reach<Width, Mark> reach = words.reach(start, held);
      if (!room || reach.ink <= *room) {
        end = words.end();
        held = reach;
        holds = true;
        break;
      }
      if (holds) {  // the word starts the next line
        close(end, held.ink);
        if (stop(words.start())) return true;
        continue;
      }
      // Too wide for a line of its own: the longest part that fits.
      const Fill_part<Width, Mark> part = words.part(start, *room);
      held = part.reach;
      if (part.cut >= words.end()) {
        end = words.end();
        holds = true;
        break;
      }
      close(part.cut, part.reach.ink);
    }
  }
  if (holds || !any) close(end, hang_at_end ? held.ink : held.full);
  return false;
}

}  // namespace penlark::os
