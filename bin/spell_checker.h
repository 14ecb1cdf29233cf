// The spell checker's thread: it owns the platform's checker (which is not safe to share
// between threads, and takes milliseconds to load and to suggest), and checks the pieces the
// window hands it, newest request first, so that neither a frame nor a keystroke waits for it.
// The window asks for what was checked once a frame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bin/spelling_cache.h"

namespace penlark::editor::spelling {

class Checker {
 public:
  Checker();
  // Stops after the piece being checked and ends the thread.
  ~Checker();
  Checker(const Checker &) = delete;
  Checker &operator=(const Checker &) = delete;

  // Checking in this language from now on (loaded on the thread); the pieces waiting are
  // dropped, and answers still to come of the one before are not given.
  void set_language(std::string language);
  // Whether the language set has a dictionary, once it is loaded.
  std::optional<bool> loaded() const;
  // These pieces are checked next, in order, in place of those still waiting.
  void check(std::vector<std::string> pieces);
  // The answers since the last call.
  std::vector<Checked> take_checked();
  // Up to `limit` replacements for the word, best first: waits for the thread (nothing when the
  // language has no dictionary or it takes longer than a second).
  std::vector<std::string> suggestions(const std::string &word, std::size_t limit);
  // Into the user's dictionary; accepted for the rest of the run, in every language.
  void add(std::string word);
  void ignore(std::string word);
  // Whether something waits or is being done.
  bool busy() const;
  // Waits until nothing is (for tests).
  void wait_idle() const;

 private:
  void run();

  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;  // work for the thread, or the end
  mutable std::condition_variable done_;  // an answer, or idle
  bool ending_ = false;
  bool working_ = false;
  std::optional<std::string> language_to_load_;
  std::uint64_t epoch_ = 0;  // counts the languages set
  std::optional<bool> loaded_;
  std::deque<std::string> pieces_;
  std::optional<std::string> checking_;  // the piece the thread checks now
  std::vector<Checked> checked_;
  std::vector<std::string> to_add_, to_ignore_;
  std::optional<std::string> suggest_for_;
  std::size_t suggest_limit_ = 0;
  std::uint64_t suggest_asked_ = 0, suggest_answered_ = 0;
  std::vector<std::string> suggested_;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace penlark::editor::spelling
