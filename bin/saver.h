// The saver: a thread of its own that writes the document, so that a save never holds up the
// key that made the change. The window's state is handed over as a snapshot (trees are
// immutable values, so the saver may read one while the window goes on); while a save is being
// written, snapshots handed over meanwhile replace one another and only the newest is written
// next. A snapshot waits a short while (`hold`) before its write starts, so that the frame that
// shows it is drawn first and does not share the processor with the save; a hand-over while
// one waits does not put the write off further. The file thus always holds a state the window
// showed, and the newest one the hold and a save's time after the last hand-over. The saver
// keeps the state it wrote last, which it gives the next write to tell what changed since.
#pragma once

#include <chrono>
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
  // Writes one snapshot; runs on the saver's thread and raises on failure. `previous` is the
  // state the store holds: the snapshot written last, or the one the saver was made with (null
  // when it has none).
  using Write = std::function<void(const ui::Root &snapshot, const ui::Root *previous)>;

  // A save that raised: the error, and the name of the callback whose action handed over the
  // snapshot (the error is reported under it).
  struct Failure {
    std::exception_ptr error;
    std::string origin;
  };

  // Called on the saver's thread as soon as a save failed, before failure() shows it: a program
  // that ends on a failed save ends then, whatever its window is doing (a window that draws no
  // frames gets no event). When it returns, the failure is kept for failure().
  using Failed = std::function<void(const Failure &)>;

  // About two frames at 60 Hz.
  static constexpr std::chrono::milliseconds default_hold{30};

  // `written`: the state the store holds already, if the saver is to know it.
  explicit Saver(Write write, std::chrono::milliseconds hold = default_hold, Failed failed = {},
                 std::optional<ui::Root> written = std::nullopt);
  // Finishes the pending save, then ends the thread.
  ~Saver();
  Saver(const Saver &) = delete;
  Saver &operator=(const Saver &) = delete;

  // Hands over the newest state and returns at once. After a failure nothing more is written.
  void submit(ui::Root snapshot, std::string origin = {});
  // Waits until every snapshot handed over is written (or a save failed); a waiting snapshot is
  // written at once.
  void flush();
  // The failed save, once one failed.
  std::optional<Failure> failure() const;
  // Whether a snapshot is waiting or being written.
  bool busy() const;
  // How many snapshots were written so far.
  std::uint64_t written() const;
  // The state the store holds: the snapshot written last, or the one the saver was made with.
  std::optional<ui::Root> last_written() const;

 private:
  void run();
  // Snapshots the thread is done with; they are dropped on the thread that hands over, since a
  // tree may hold platform objects that must be released there.
  std::vector<ui::Root> take_retired();

  Write write_;
  std::chrono::milliseconds hold_;
  Failed failed_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // something to write, or the end
  std::condition_variable idle_;  // nothing pending, nothing being written
  struct Pending {
    ui::Root snapshot;
    std::string origin;
    std::chrono::steady_clock::time_point due;  // when its write may start
  };
  std::optional<Pending> pending_;
  bool writing_ = false;
  bool ending_ = false;
  bool flushing_ = false;  // write what waits without its hold
  std::optional<Failure> failure_;
  std::uint64_t written_ = 0;
  std::optional<ui::Root> last_written_;
  std::vector<ui::Root> retired_;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace penlark::editor
