/*
 * Sends diagnostic lines to one replaceable sink, or to standard output when none is set, and
 * works out who reads them so that callers can skip costly lines.
 */
#include "std/diag.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "std/journal.h"

namespace penlark {
namespace {
std::function<void(std::string_view)> &sink() {
  static std::function<void(std::string_view)> s;
  return s;
}
}  // namespace

void diag_line(std::string_view line) {
  if (sink()) {
    sink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void diag(const Sexp &s) { diag_line(s.to_string()); }

Diag_reader diag_reader() {
  if (sink()) return Diag_reader::person;
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0) return Diag_reader::nobody;
  struct stat null {};
  // Terminals are character devices too, so the device number must also match that of /dev/null.
  if (S_ISCHR(out.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && out.st_rdev == null.st_rdev)
    return Diag_reader::nobody;
  // Asked before the pipe test below, which would report a journal connected through a pipe as a
  // person.
  if (standard_output_is_journal()) return Diag_reader::log;
  if (S_ISFIFO(out.st_mode) || ::isatty(STDOUT_FILENO)) return Diag_reader::person;
  return Diag_reader::log;
}

bool diag_discarded() { return diag_reader() == Diag_reader::nobody; }

// Captures nest: each guard puts back the sink it found, so guards must be destroyed in reverse
// order of creation.
Diag_capture::Diag_capture(std::function<void(std::string_view)> s) : previous_(std::move(sink())) {
  sink() = std::move(s);
}

Diag_capture::~Diag_capture() { sink() = std::move(previous_); }

}  // namespace penlark
