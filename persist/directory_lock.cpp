#include "persist/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "persist/file_io.h"

namespace penlark::Persist {

namespace {

// Locks the open directory `fd` without waiting: false when another process holds it.
bool lock_now(int fd, const std::string &dir) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  raise_system(errno, "flock", dir);
}

// Locks the open directory `fd`, closing it when that fails.
bool lock_or_close(int fd, const std::string &dir) {
  try {
    if (lock_now(fd, dir)) return true;
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return false;
}

[[noreturn]] void refuse_held(const std::string &dir) {
  throw Directory_lock::Refused(std::strerror(EWOULDBLOCK), {{"op", Sexp::atom("flock")}, {"path", Sexp::atom(dir)}});
}

// The path names something other than the directory held. Whether another process holds what
// it names only picks the message: a lock taken here is let go at once.
[[noreturn]] void refuse_other(const std::string &dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    bool held = false;
    try {
      held = !lock_now(fd, dir);
    } catch (const Error &) {
    }
    ::close(fd);
    if (held) refuse_held(dir);
  }
  throw Directory_lock::Refused("data directory replaced", {{"path", Sexp::atom(dir)}});
}

}  // namespace

std::unique_ptr<Directory_lock> Directory_lock::take(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) raise_system(ENOENT, "open", dir);
  make_directories(dir);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise_system(errno, "open", dir);
  if (!lock_or_close(fd, dir)) return nullptr;
  return std::unique_ptr<Directory_lock>(new Directory_lock(std::move(dir), fd));
}

Directory_lock::~Directory_lock() { ::close(fd_); }

void Directory_lock::confirm() {
  struct stat held;
  if (::fstat(fd_, &held) != 0) raise_system(errno, "fstat", dir_);
  struct stat named;
  if (::stat(dir_.c_str(), &named) == 0) {
    // A removed directory has no links left; its inode number may already name a new one.
    if (held.st_nlink > 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) return;
    refuse_other(dir_);
  }
  if (errno != ENOENT) raise_system(errno, "stat", dir_);
  // Nothing there (a dangling link counts as something): the directory is made again here, and
  // only a directory made here is taken.
  make_directories(parent_directory(dir_));
  if (::mkdir(dir_.c_str(), 0700) != 0) {
    if (errno != EEXIST) raise_system(errno, "mkdir", dir_);
    refuse_other(dir_);
  }
  const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) refuse_other(dir_);
    raise_system(errno, "open", dir_);
  }
  if (!lock_or_close(fd, dir_)) refuse_held(dir_);
  ::close(fd_);
  fd_ = fd;
}

}  // namespace penlark::Persist
