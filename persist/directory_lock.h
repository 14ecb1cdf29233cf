// One editor per data directory: an advisory lock (flock) on the directory itself, so no file
// appears beside the document. The lock lasts as long as its holder, and it says where the
// holder may write: the directory it holds, through its descriptor.
#pragma once

#include <memory>
#include <string>

#include "std/error.h"

namespace penlark::Persist {

class Directory_lock {
 public:
  // The path no longer names the directory held, and the one it names now is not this
  // holder's to write: another process holds it ("Resource temporarily unavailable" (op
  // flock)), or it was put there by someone else ("data directory replaced").
  class Refused : public Error {
   public:
    using Error::Error;
  };

  // Creates `dir` (and its parents, 0700) when missing and locks it without waiting. Null when
  // another process holds the lock; raises the system error of the step that failed otherwise.
  // A `dir` that is a symbolic link locks the directory it leads to.
  static std::unique_ptr<Directory_lock> take(std::string dir);
  ~Directory_lock();
  Directory_lock(const Directory_lock &) = delete;
  Directory_lock &operator=(const Directory_lock &) = delete;

  const std::string &directory() const { return dir_; }
  // The directory held. Whatever is written there through it lands in that directory, whatever
  // its path names meanwhile.
  int descriptor() const { return fd_; }

  // Makes sure the path still names the directory held (through a link too, as when it was
  // taken). When it names nothing (the directory was removed or renamed away), the lock held
  // guards nothing: the directory is made again (0700, parents too) and locked in its place.
  // When it names anything else — another directory put in its place, a link to one, a file —
  // that is refused (Refused), and so is a directory made again that another process took
  // first. Raises the system error when a step fails. On failure the lock held stays as it was.
  void confirm();

 private:
  Directory_lock(std::string dir, int fd) : dir_(std::move(dir)), fd_(fd) {}

  std::string dir_;
  int fd_;
};

}  // namespace penlark::Persist
