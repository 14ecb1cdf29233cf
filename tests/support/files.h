// Whole files as bytes, for tests that seed and inspect stored documents.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace penlark::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces the file's contents; false when it cannot be written.
inline bool write_bytes(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace penlark::testing
