/*
 * Runs a platform spell checker on a thread of its own, with work and answers passed through
 * fields guarded by one mutex. The window's calls leave a request and wake the thread; run() does
 * one kind of work a pass: a language first, then words to add or ignore, then suggestions, then a
 * single piece. The mutex is let go while the platform's checker works, so requests can change
 * meanwhile, and the epoch tells whether a result still belongs to the language now set.
 */
#include "bin/spell_checker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "os/spelling.h"
#include "std/spell_words.h"

namespace penlark::editor::spelling {

Checker::Checker() : thread_([this] { run(); }) {}

Checker::~Checker() {
  {
    // Set under the mutex, so that the thread cannot test its condition and fall asleep between
    // the change and the wake-up.
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Checker::set_language(std::string language) {
  {
    std::lock_guard lock(mutex_);
    language_to_load_ = std::move(language);
    // A load or a check begun at epoch 1 finds 2 when it takes the mutex again, and its result is
    // dropped.
    ++epoch_;
    loaded_.reset();
    pieces_.clear();
    checked_.clear();
  }
  wake_.notify_one();
}

std::optional<bool> Checker::loaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

void Checker::check(std::vector<std::string> pieces) {
  {
    std::lock_guard lock(mutex_);
    pieces_.clear();
    // The piece being checked now is answered anyway.
    for (std::string &p : pieces)
      if (!checking_ || p != *checking_) pieces_.push_back(std::move(p));
  }
  wake_.notify_one();
}

std::vector<Checked> Checker::take_checked() {
  std::lock_guard lock(mutex_);
  return std::exchange(checked_, {});
}

std::vector<std::string> Checker::suggestions(const std::string &word, std::size_t limit) {
  std::unique_lock lock(mutex_);
  suggest_for_ = word;
  suggest_limit_ = limit;
  // Requests are numbered because a later one overwrites the word: if 3 and 4 are asked before the
  // thread looks, only 4 is answered; the caller of 3 wakes, as 4 >= 3, and returns nothing rather
  // than the other word's replacements.
  const std::uint64_t asked = ++suggest_asked_;
  wake_.notify_one();
  if (!done_.wait_for(lock, std::chrono::seconds(1), [&] { return suggest_answered_ >= asked || ending_; })) return {};
  return suggest_answered_ == asked ? suggested_ : std::vector<std::string>{};
}

void Checker::add(std::string word) {
  {
    std::lock_guard lock(mutex_);
    to_add_.push_back(std::move(word));
  }
  wake_.notify_one();
}

void Checker::ignore(std::string word) {
  {
    std::lock_guard lock(mutex_);
    to_ignore_.push_back(std::move(word));
  }
  wake_.notify_one();
}

bool Checker::busy() const {
  std::lock_guard lock(mutex_);
  // Pieces count only with a dictionary loaded: without one they stay in the queue, and this would
  // be true with nothing being done.
  return working_ || language_to_load_ || !to_add_.empty() || !to_ignore_.empty() ||
         suggest_answered_ < suggest_asked_ || (loaded_ == true && !pieces_.empty());
}

void Checker::wait_idle() const {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] {
    return !working_ && !language_to_load_ && to_add_.empty() && to_ignore_.empty() &&
           suggest_answered_ >= suggest_asked_ && (loaded_ != true || pieces_.empty());
  });
}

void Checker::run() {
  // Below the window's thread, as the saver is: on a machine with few cores checking must not
  // delay a frame.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  std::unique_lock lock(mutex_);
  std::optional<os::Speller> speller;
  std::vector<std::string> ignored;  // for the run: given again to each language's checker
  for (;;) {
    // Pieces wake the thread only when there is a speller, which is what lets the last branch
    // below use it without a test.
    wake_.wait(lock, [&] {
      return ending_ || language_to_load_ || !to_add_.empty() || !to_ignore_.empty() ||
             suggest_answered_ < suggest_asked_ || (speller && !pieces_.empty());
    });
    if (ending_) break;
    working_ = true;
    if (language_to_load_) {
      const std::string language = std::move(*language_to_load_);
      language_to_load_.reset();
      const std::uint64_t epoch = epoch_;
      lock.unlock();
      speller.reset();
      speller = os::Speller::create(language);
      if (speller)
        for (const std::string &w : ignored) speller->ignore(w);
      lock.lock();
      // If another language was set during the load, loaded_ stays empty and the next pass loads
      // that one.
      if (epoch == epoch_) loaded_ = speller.has_value();
    } else if (!to_add_.empty() || !to_ignore_.empty()) {
      const std::vector<std::string> add = std::exchange(to_add_, {});
      const std::vector<std::string> ignore = std::exchange(to_ignore_, {});
      lock.unlock();
      for (const std::string &w : add)
        if (speller) speller->add(w);
      for (const std::string &w : ignore) {
        ignored.push_back(w);
        if (speller) speller->ignore(w);
      }
      lock.lock();
    } else if (suggest_answered_ < suggest_asked_) {
      const std::string word = *suggest_for_;
      const std::size_t limit = suggest_limit_;
      const std::uint64_t asked = suggest_asked_;
      lock.unlock();
      std::vector<std::string> found = speller ? speller->suggestions(word, limit) : std::vector<std::string>{};
      lock.lock();
      suggested_ = std::move(found);
      suggest_answered_ = asked;
    } else {
      checking_ = std::move(pieces_.front());
      pieces_.pop_front();
      const std::uint64_t epoch = epoch_;
      lock.unlock();
      // Only this thread writes checking_, so it can be read here without the mutex.
      Checked answer{*checking_, {}, {}};
      answer.words = spell_words::words_to_check(answer.piece);
      const std::vector<os::Speller::Range> misspelt = speller->check(answer.piece, answer.words.size());
      answer.misspelt.assign(answer.words.size(), false);
      // One walk over two ascending lists: with words at (0,3), (4,9), (10,12) and (4,9) misspelt,
      // k stops at 1 and marks the second word. A range that equals no word marks nothing.
      std::size_t k = 0;
      for (const auto &r : misspelt) {
        while (k < answer.words.size() && answer.words[k] < r) ++k;
        if (k < answer.words.size() && answer.words[k] == r) answer.misspelt[k] = true;
      }
      lock.lock();
      checking_.reset();
      if (epoch == epoch_) checked_.push_back(std::move(answer));
    }
    working_ = false;
    done_.notify_all();
  }
  lock.unlock();
  speller.reset();
}

}  // namespace penlark::editor::spelling
