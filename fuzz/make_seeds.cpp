// Writes the starting corpus of the store's fuzz targets: small valid frames made by the
// program's own encoder, and a few the encoder never makes (several segments joined by far
// pointers, a null root, bytes after the frame), so that mutation starts from every shape
// the decoder must follow.
//
//   fuzz_seeds DIR   writes DIR/fuzz_persist_of_string/* and DIR/fuzz_store_open/*
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <capnp/message.h>
#include <capnp/serialize.h>

#include "persist/persist.h"
#include "persist/storage.h"

namespace {

using penlark::Persist::Document;

// The document in the standard framing, every object in a segment of its own.
std::string one_segment_per_object(const Document &d) {
  capnp::MallocMessageBuilder message(1, capnp::AllocationStrategy::FIXED_SIZE);
  penlark::storage::write_document(message.initRoot<penlark::storage::StoredDocument>(), d);
  kj::Array<capnp::word> flat = capnp::messageToFlatArray(message);
  kj::ArrayPtr<const char> chars = flat.asChars();
  return std::string(chars.begin(), chars.size());
}

std::vector<std::pair<std::string, std::string>> seeds() {
  using penlark::Persist::to_string;
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("default", to_string(penlark::Persist::default_document()));
  out.emplace_back("empty", to_string(Document{"", {}}));
  out.emplace_back("two_selections", to_string(Document{"", {{123, 456}, {0, 0}}}));
  out.emplace_back("paragraphs", to_string(Document{"first\nsecond \xc3\xa9\n\nlast", {{0, 5}, {21, 13}, {-1, 1}}}));
  out.emplace_back("nul_in_text", to_string(Document{std::string("a\0b", 3), {{1, 2}}}));
  out.emplace_back("extreme_indices", to_string(Document{"x", {{INT64_MIN, INT64_MAX}}}));
  out.emplace_back("far_pointers", one_segment_per_object(Document{"far away", {{1, 2}, {3, 4}}}));
  // One segment of one zero word: a null root.
  out.emplace_back("null_root", std::string("\0\0\0\0\1\0\0\0", 8) + std::string(8, '\0'));
  out.emplace_back("trailing_bytes", to_string(Document{"x", {}}) + "after the frame");
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  ::mkdir(root.c_str(), 0755);
  for (const char *target : {"fuzz_persist_of_string", "fuzz_store_open"}) {
    std::string dir = root + "/" + target;
    ::mkdir(dir.c_str(), 0755);
    for (const auto &[name, bytes] : seeds()) {
      std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!f) {
        std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
        return 1;
      }
    }
  }
  return 0;
}
