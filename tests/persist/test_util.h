// Helpers shared by the persistence tests: captured diagnostic lines, a scratch directory,
// whole-file reads and writes, and hand-built Cap'n Proto frames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "persist/journal.h"
#include "std/diag.h"
#include "tests/support/temp_dir.h"

namespace penlark::persist_test {

// Collects the diagnostic lines written while it lives.
class Lines {
 public:
  Lines() : capture_([this](std::string_view line) { lines_.emplace_back(line); }) {}
  const std::vector<std::string> &lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  Diag_capture capture_;
};

// The record applied the plain way: its splices, last first, on a copy of the document.
Persist::Document applied(Persist::Document d, const Persist::Record &r);

// A scratch directory, removed with everything in it.
using Scratch_dir = testing::Temp_dir;

std::string read_whole(const std::string &path);
void write_whole(const std::string &path, std::string_view bytes);
// Names in a directory, sorted.
std::vector<std::string> list_dir(const std::string &path);

// Frames built word by word, for messages the library's builder would never make.
namespace wire {
std::uint64_t struct_ptr(std::int32_t offset, std::uint16_t data_words, std::uint16_t pointers);
// size: 0 void, 1 bit, 2 byte, 3 two bytes, 4 four bytes, 5 eight bytes, 6 pointer, 7 composite
std::uint64_t list_ptr(std::int32_t offset, unsigned size, std::uint32_t count);
std::uint64_t far_ptr(std::uint32_t landing_pad, bool double_far, std::uint32_t segment);
// The tag word of a composite list.
std::uint64_t composite_tag(std::uint32_t elements, std::uint16_t data_words, std::uint16_t pointers);
// The text bytes packed into words, NUL-terminated and zero-padded.
std::vector<std::uint64_t> text_words(std::string_view text);
// Standard framing of the given segments.
std::string frame(const std::vector<std::vector<std::uint64_t>> &segments);
}  // namespace wire

}  // namespace penlark::persist_test
