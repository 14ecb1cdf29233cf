#include "bin/saver.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace penlark::editor {

Saver::Saver(Write write, std::chrono::milliseconds hold, Failed failed, std::optional<ui::Root> written)
    : write_(std::move(write)),
      hold_(hold),
      failed_(std::move(failed)),
      last_written_(std::move(written)),
      thread_([this] { run(); }) {}

Saver::~Saver() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Saver::submit(ui::Root snapshot, std::string origin) {
  std::optional<Pending> replaced;
  std::vector<ui::Root> retired;
  {
    std::lock_guard lock(mutex_);
    retired.swap(retired_);
    if (failure_) return;
    // The first snapshot not yet written sets when the write starts.
    const auto due = pending_ ? pending_->due : std::chrono::steady_clock::now() + hold_;
    replaced = std::exchange(pending_, Pending{std::move(snapshot), std::move(origin), due});
  }
  wake_.notify_one();
  // `replaced` (superseded, never written) and `retired` are dropped here, on this thread.
}

void Saver::flush() {
  std::vector<ui::Root> retired;
  {
    std::unique_lock lock(mutex_);
    flushing_ = true;
    wake_.notify_one();
    idle_.wait(lock, [&] { return (!pending_ && !writing_) || failure_; });
    flushing_ = false;
    retired.swap(retired_);
  }
}

std::optional<Saver::Failure> Saver::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

bool Saver::busy() const {
  std::lock_guard lock(mutex_);
  return pending_.has_value() || writing_;
}

std::uint64_t Saver::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::optional<ui::Root> Saver::last_written() const {
  std::lock_guard lock(mutex_);
  return last_written_;
}

void Saver::run() {
  // Below the window's thread: on a machine with few cores a save of a large document must not
  // delay the frame of the keystroke it saves. (Linux keeps a nice value per thread.)
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return pending_ || ending_; });
    if (!pending_) return;  // ending, and everything handed over is written
    // Let the frame that shows the snapshot be drawn first, unless the program waits for it.
    if (!ending_ && !flushing_ && std::chrono::steady_clock::now() < pending_->due) {
      const auto due = pending_->due;
      wake_.wait_until(lock, due, [&] { return ending_ || flushing_; });
      continue;
    }
    Pending next = std::move(*pending_);
    pending_.reset();
    writing_ = true;
    // Only this thread changes it, and only while writing_ is set.
    const ui::Root *previous = last_written_ ? &*last_written_ : nullptr;
    lock.unlock();
    std::exception_ptr error;
    try {
      write_(next.snapshot, previous);
    } catch (...) {
      error = std::current_exception();
    }
    if (error && failed_) failed_(Failure{error, next.origin});
    lock.lock();
    writing_ = false;
    if (error) {
      retired_.push_back(std::move(next.snapshot));
    } else {
      if (last_written_) retired_.push_back(std::move(*last_written_));
      last_written_ = std::move(next.snapshot);
    }
    if (error) {
      failure_ = Failure{error, std::move(next.origin)};
      // Nothing after a failed save is written: the program ends on it.
      if (pending_) retired_.push_back(std::move(pending_->snapshot));
      pending_.reset();
    } else {
      ++written_;
    }
    idle_.notify_all();
    if (failure_) {
      // Wait for the end without writing anything more.
      wake_.wait(lock, [&] { return ending_; });
      return;
    }
  }
}

}  // namespace penlark::editor
