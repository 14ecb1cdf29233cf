// The editor driven by a byte string: the bytes choose the actions (one byte per choice) of a
// session on the headless shell, and after every action the editor, its stored file and the
// reference model must agree, as in the model-based test. An error escaping a callback ends
// the session with "Uncaught exception ..." and aborts, so that a fuzzer keeps the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/checks.h"
#include "os/exceptions.h"
#include "tests/model/actions.h"
#include "tests/model/session.h"

namespace penlark::fuzz {
namespace {

// Actions per input at most: long enough for gestures, edits and restarts to meet, short
// enough for thousands of inputs a minute.
constexpr int max_actions = 48;

// A data directory of its own, on a memory file system when there is one (every edit syncs).
class Scratch {
 public:
  Scratch() {
    const std::string base =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/penlark-fuzz-editor-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

Finding check_editor(std::string_view bytes) {
  os::Exceptions::before_exit = [] { std::abort(); };
  Scratch dir;
  model::Session session(dir.path());
  model::Generator generator(bytes);
  for (int step = 1; step <= max_actions; ++step) {
    const model::Action action = generator.next(session.situation());
    if (generator.exhausted()) break;
    if (auto failure = session.step(action))
      return "step " + std::to_string(step) + " (" + model::to_string(action) + "): " + failure->headline + "\n" +
             failure->detail;
  }
  return std::nullopt;
}

}  // namespace penlark::fuzz
