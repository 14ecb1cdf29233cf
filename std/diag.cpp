/*
 * Sends diagnostic lines to one process-wide sink, or to standard output while that is empty;
 * Diag_capture swaps the sink and later puts the old one back.
 */
#include "std/diag.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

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

bool diag_discarded() {
  if (sink()) return false;
  struct stat out {};
  struct stat null {};
  // Both must be character devices with the same device number, so output to a file or pipe does
  // not count as discarded.
  return ::fstat(1, &out) == 0 && S_ISCHR(out.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         out.st_rdev == null.st_rdev;
}

// Captures nest, each holding the sink it replaced, so they must end in reverse order.
Diag_capture::Diag_capture(std::function<void(std::string_view)> s) : previous_(std::move(sink())) {
  sink() = std::move(s);
}

Diag_capture::~Diag_capture() { sink() = std::move(previous_); }

}  // namespace penlark
