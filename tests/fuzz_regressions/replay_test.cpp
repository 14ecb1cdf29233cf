// Every input kept from fuzzing, run through the checks of the fuzz targets. A folder per
// target holds the inputs that once broke its check and inputs that reach the decoder's
// failure paths; the seeds committed under fuzz/corpus/ are replayed too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/checks.h"

namespace penlark::fuzz {
namespace {

namespace fs = std::filesystem;

// One kind of input: the fuzz targets that take it, and every check that applies to it (the
// store's two targets read the same bytes, so each one's inputs go through both checks).
struct Input_kind {
  const char *name;
  std::vector<std::string> targets;
  std::vector<Finding (*)(std::string_view)> checks;
};

std::vector<fs::path> inputs_of(const Input_kind &kind) {
  std::vector<fs::path> files;
  for (const std::string &target : kind.targets) {
    for (const fs::path &dir : {fs::path(PENLARK_SOURCE_DIR) / "tests/fuzz_regressions" / target,
                                fs::path(PENLARK_SOURCE_DIR) / "fuzz/corpus" / target}) {
      if (!fs::is_directory(dir)) continue;
      for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    }
  }
  return files;
}

std::string read_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void PrintTo(const Input_kind &k, std::ostream *os) { *os << k.name; }

class Replay : public ::testing::TestWithParam<Input_kind> {};

TEST_P(Replay, EveryKeptInputPassesTheChecks) {
  const Input_kind &t = GetParam();
  std::vector<fs::path> files = inputs_of(t);
  ASSERT_FALSE(files.empty()) << "no inputs kept for " << t.name << " under " << PENLARK_SOURCE_DIR;
  for (const fs::path &file : files) {
    std::string bytes = read_bytes(file);
    for (auto check : t.checks) {
      if (Finding f = check(bytes)) ADD_FAILURE() << file.string() << ": " << *f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay,
                         ::testing::Values(Input_kind{"stored_document",
                                                      {"fuzz_persist_of_string", "fuzz_store_open"},
                                                      {check_persist_of_string, check_store_open}},
                                           Input_kind{"journal", {"fuzz_journal"}, {check_journal}},
                                           Input_kind{"selector", {"fuzz_parse_command"}, {check_parse_command}},
                                           Input_kind{"editor_actions", {"fuzz_editor"}, {check_editor}}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace penlark::fuzz
