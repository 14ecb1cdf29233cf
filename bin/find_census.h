// The census of a search: every match of a pattern in a snapshot of the document counted on a
// thread of its own, so that the window goes on at its frame rate while a long document is
// scanned. The window asks for the result as often as it likes (once a frame): the count so
// far, and once the scan passed them, the first match at or after an anchor (the caret where
// the query changed) and how many matches lie before the current one. A new job stops the one
// running. Snapshots the thread is done with are dropped on the thread that asks for results,
// since a tree may hold platform objects that must be released there (as the saver's are).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bin/find.h"

namespace penlark::editor::find {

class Census {
 public:
  struct Job {
    ui::Root snapshot;
    std::shared_ptr<const Pattern> pattern;
    ui::Index anchor = 0;              // the first match at or after it is looked for
    std::optional<ui::Index> current;  // the matches starting before it are counted
    std::uint64_t id = 0;
  };
  struct Result {
    std::uint64_t id = 0;
    std::size_t count = 0;  // so far
    bool done = false;
    std::optional<Found> from_anchor;   // set once found; when done and still none, no match
    std::size_t anchor_rank = 0;        // the matches before it
    std::optional<std::size_t> before;  // set once the scan passed `current`
  };

  Census();
  // Stops the job running, then ends the thread.
  ~Census();
  Census(const Census &) = delete;
  Census &operator=(const Census &) = delete;

  void start(Job job);
  // The newest job's result so far.
  Result result();
  // Whether a job is waiting or running.
  bool busy() const;

 private:
  void run();
  void scan(const Job &job);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Job> pending_;
  bool running_ = false;
  bool ending_ = false;
  std::atomic<bool> stop_{false};
  Result result_;
  std::vector<ui::Root> retired_;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace penlark::editor::find
