// The saver: a thread of its own that writes the document, so that a save never holds up the
// key that made the change. The window's state is handed over as a snapshot (trees are
// immutable values, so the saver may read one while the window goes on); while a save is being
// written, snapshots handed over meanwhile replace one another and only the newest is written
// next. The file thus always holds a state the window showed, and the newest one a save's time
// after the last hand-over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/view.h"

namespace penlark::editor {

class Saver {
 public:
  // Writes one snapshot; runs on the saver's thread and raises on failure.
  using Write = std::function<void(const ui::Root &)>;

  // A save that raised: the error, and the name of the callback whose action handed over the
  // snapshot (the error is reported under it).
  struct Failure {
    std::exception_ptr error;
    std::string origin;
  };

  explicit Saver(Write write);
  // Finishes the pending save, then ends the thread.
  ~Saver();
  Saver(const Saver &) = delete;
  Saver &operator=(const Saver &) = delete;

  // Hands over the newest state and returns at once. After a failure nothing more is written.
  void submit(ui::Root snapshot, std::string origin = {});
  // Waits until every snapshot handed over is written (or a save failed).
  void flush();
  // The failed save, once one failed.
  std::optional<Failure> failure() const;
  // Whether a snapshot is waiting or being written.
  bool busy() const;
  // How many snapshots were written so far.
  std::uint64_t written() const;

 private:
  void run();
  // Snapshots the thread is done with; they are dropped on the thread that hands over, since a
  // tree may hold platform objects that must be released there.
  std::vector<ui::Root> take_retired();

  Write write_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // something to write, or the end
  std::condition_variable idle_;  // nothing pending, nothing being written
  struct Pending {
    ui::Root snapshot;
    std::string origin;
  };
  std::optional<Pending> pending_;
  bool writing_ = false;
  bool ending_ = false;
  std::optional<Failure> failure_;
  std::uint64_t written_ = 0;
  std::vector<ui::Root> retired_;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace penlark::editor
