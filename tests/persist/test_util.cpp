/*
 * Plain file and document helpers, followed by a small Cap'n Proto encoder that works on raw
 * 64-bit words. The pointer functions give one word each and text_words() gives a run of them. A
 * test lays these out in segments, and frame() turns the segments into message bytes. Nothing here
 * checks that a pointer leads anywhere, so malformed messages can be built as well.
 */
#include "tests/persist/test_util.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace penlark::persist_test {

Persist::Document applied(Persist::Document d, const Persist::Record &r) {
  // Splice offsets count from the document before the record, so going backwards keeps a change of
  // length from shifting the splices still to be applied.
  for (auto it = r.splices.rbegin(); it != r.splices.rend(); ++it)
    d.contents.replace(it->start, it->end - it->start, it->text);
  d.selections = r.selections;
  return d;
}

std::string read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_whole(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> list_dir(const std::string &path) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace wire {

std::uint64_t struct_ptr(std::int32_t offset, std::uint16_t data_words, std::uint16_t pointers) {
  // The cast keeps a negative offset's two's complement bits: -1 becomes 0xFFFFFFFC, its low two
  // bits 0 for a struct pointer.
  std::uint32_t lo = static_cast<std::uint32_t>(offset) << 2;
  std::uint32_t hi = data_words | static_cast<std::uint32_t>(pointers) << 16;
  return lo | static_cast<std::uint64_t>(hi) << 32;
}

std::uint64_t list_ptr(std::int32_t offset, unsigned size, std::uint32_t count) {
  std::uint32_t lo = static_cast<std::uint32_t>(offset) << 2 | 1;
  // The count sits above the 3-bit size: two pointers (size 6) give 6 | 2 << 3 = 22.
  std::uint32_t hi = size | count << 3;
  return lo | static_cast<std::uint64_t>(hi) << 32;
}

std::uint64_t far_ptr(std::uint32_t landing_pad, bool double_far, std::uint32_t segment) {
  std::uint32_t lo = landing_pad << 3 | (double_far ? 4u : 0u) | 2u;
  return lo | static_cast<std::uint64_t>(segment) << 32;
}

std::uint64_t composite_tag(std::uint32_t elements, std::uint16_t data_words, std::uint16_t pointers) {
  return struct_ptr(static_cast<std::int32_t>(elements), data_words, pointers);
}

std::vector<std::uint64_t> text_words(std::string_view text) {
  // One byte more for the NUL, rounded up to words: 7 bytes of text fit in one, 8 need two.
  std::vector<std::uint64_t> words((text.size() + 1 + 7) / 8, 0);
  std::memcpy(words.data(), text.data(), text.size());
  return words;
}

std::string frame(const std::vector<std::vector<std::uint64_t>> &segments) {
  std::string out;
  auto le32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  // The count is stored less one, so there must be at least one segment.
  le32(static_cast<std::uint32_t>(segments.size() - 1));
  for (const auto &s : segments) le32(static_cast<std::uint32_t>(s.size()));
  // Segments start on a word boundary: with two of them the header is 12 bytes, padded here to 16.
  if (segments.size() % 2 == 0) le32(0);
  for (const auto &s : segments) {
    for (std::uint64_t w : s) {
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(w >> (8 * i)));
    }
  }
  return out;
}

}  // namespace wire
}  // namespace penlark::persist_test
