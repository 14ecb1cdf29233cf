// Diagnostic lines on standard output. Tests may redirect them.
#pragma once

#include <functional>
#include <string_view>

#include "std/sexp.h"

namespace penlark {

// Writes one line (a newline is added) to the current sink, standard output by default.
void diag_line(std::string_view line);
// Writes the one-line form of the S-expression as one line.
void diag(const Sexp &s);
// Who reads the lines written now.
enum class Diag_reader {
  // Nobody: no capture is set and standard output is the null device (as when a launcher
  // starts the program) or closed. A costly line can then be left unmade.
  nobody,
  // Someone, now: a capture (a test), a terminal, or a pipe into another program (a pager).
  person,
  // A log, which keeps what it is given: a file (a session log such as ~/.xsession-errors), a
  // socket, the system journal (even when it is a pipe), anything else.
  log,
};
Diag_reader diag_reader();
// diag_reader() == Diag_reader::nobody.
bool diag_discarded();

// Replaces the sink until the returned guard is destroyed (for tests).
class Diag_capture {
 public:
  explicit Diag_capture(std::function<void(std::string_view)> sink);
  ~Diag_capture();
  Diag_capture(const Diag_capture &) = delete;
  Diag_capture &operator=(const Diag_capture &) = delete;

 private:
  std::function<void(std::string_view)> previous_;
};

}  // namespace penlark
