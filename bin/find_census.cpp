/*
 * One scan at a time runs on a worker thread, fed through a single waiting slot, with one shared
 * result under the mutex. start() fills the slot, clears the result and raises stop_; run() takes
 * the job, scans it unlocked, then puts its snapshot in retired_, which result() empties. A scan
 * that has been replaced stops early, and the id check keeps it from writing into the newer job's
 * result.
 */
#include "bin/find_census.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace penlark::editor::find {

Census::Census() : thread_([this] { run(); }) {}

Census::~Census() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Census::start(Job job) {
  std::optional<Job> replaced;
  {
    std::lock_guard lock(mutex_);
    result_ = Result{};
    result_.id = job.id;
    replaced = std::exchange(pending_, std::move(job));
    stop_ = true;
  }
  wake_.notify_one();
  // `replaced` (never scanned) is dropped here, on this thread.
}

Census::Result Census::result() {
  // Declared before the lock and so destroyed after it: the trees are freed with the mutex already
  // released.
  std::vector<ui::Root> retired;
  std::lock_guard lock(mutex_);
  retired.swap(retired_);
  return result_;
}

bool Census::busy() const {
  std::lock_guard lock(mutex_);
  return pending_.has_value() || running_;
}

void Census::run() {
  // Below the window's thread, as the saver is: on a machine with few cores the scan must not
  // delay a frame.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return pending_ || ending_; });
    if (ending_) return;
    Job job = std::move(*pending_);
    pending_.reset();
    // Cleared under the lock that takes the job, so a start() from here on raises it again and
    // stops this scan, not the one it queued.
    stop_ = false;
    running_ = true;
    lock.unlock();
    scan(job);
    lock.lock();
    running_ = false;
    retired_.push_back(std::move(job.snapshot));
  }
}

void Census::scan(const Job &job) {
  std::size_t count = 0;
  std::optional<Span> first;
  std::optional<Found> from_anchor;
  std::size_t anchor_rank = 0;
  std::optional<std::size_t> before;
  // The result is published at every match while there are few, then every few thousand.
  auto publish = [&](bool done) {
    std::lock_guard lock(mutex_);
    if (result_.id != job.id || stop_) return;
    result_.count = count;
    result_.from_anchor = from_anchor;
    result_.anchor_rank = anchor_rank;
    result_.before = before;
    result_.done = done;
  };
  for_each_match(
      *job.pattern, job.snapshot, 0, document_end(job.snapshot),
      [&](Span s) {
        if (!first) first = s;
        bool news = false;
        // `count` is still the number of matches before this one. With matches at 5, 20 and 40, an
        // anchor of 15 and `current` 40, the match at 20 gets rank 1 and `before` becomes 2.
        if (!from_anchor && s.start >= job.anchor) {
          from_anchor = Found{s, false};
          anchor_rank = count;
          news = true;
        }
        if (job.current && !before && s.start >= *job.current) {
          before = count;
          news = true;
        }
        ++count;
        if (news || count < 4096 || count % 4096 == 0) publish(false);
        return !stop_.load(std::memory_order_relaxed);
      },
      &stop_);
  if (stop_) return;
  if (!from_anchor && first) {
    from_anchor = Found{*first, true};
    anchor_rank = 0;
  }
  // No match starts at or after `current`, so all of them lie before it.
  if (job.current && !before) before = count;
  publish(true);
}

}  // namespace penlark::editor::find
