// One editor per data directory: an advisory lock (flock) on the directory itself, so no file
// appears beside the document. The lock lasts as long as its holder.
#pragma once

#include <memory>
#include <string>

namespace penlark::Persist {

class Directory_lock {
 public:
  // Creates `dir` (and its parents, 0700) when missing and locks it without waiting. Null when
  // another process holds the lock; raises the system error of the step that failed otherwise.
  static std::unique_ptr<Directory_lock> take(std::string dir);
  ~Directory_lock();
  Directory_lock(const Directory_lock &) = delete;
  Directory_lock &operator=(const Directory_lock &) = delete;

  const std::string &directory() const { return dir_; }

  // Makes sure the lock is on the directory the path names now. A directory removed or renamed
  // away since keeps a lock that guards nothing: the path's directory (re-created when
  // missing) is locked in its place. Raises the system error when that fails, "Resource
  // temporarily unavailable" when another process holds it; the lock held stays as it was then.
  void confirm();

 private:
  Directory_lock(std::string dir, int fd) : dir_(std::move(dir)), fd_(fd) {}

  std::string dir_;
  int fd_;
};

}  // namespace penlark::Persist
