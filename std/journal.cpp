/*
 * Compares the device and inode recorded in JOURNAL_STREAM with those fstat reports for standard
 * output; an unset variable, a failed fstat and a malformed value all answer false.
 */
#include "std/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

namespace penlark {

namespace {
// A whole decimal number and nothing else.
bool parse_decimal(std::string_view s, std::uint64_t &out) {
  if (s.empty()) return false;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars stops at the first non-digit without an error, so "12x" is caught only by the end
  // check; a number too large for 64 bits is caught by the error code.
  return error == std::errc() && end == s.data() + s.size();
}
}  // namespace

bool names_stream(std::string_view journal_stream, std::uint64_t device, std::uint64_t inode) {
  const std::size_t colon = journal_stream.find(':');
  if (colon == std::string_view::npos) return false;
  std::uint64_t d = 0, i = 0;
  return parse_decimal(journal_stream.substr(0, colon), d) && parse_decimal(journal_stream.substr(colon + 1), i) &&
         d == device && i == inode;
}

bool standard_output_is_journal() {
  const char *value = std::getenv("JOURNAL_STREAM");
  if (value == nullptr) return false;
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0) return false;
  return names_stream(value, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

}  // namespace penlark
