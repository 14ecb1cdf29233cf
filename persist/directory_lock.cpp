#include "persist/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "std/error.h"

namespace penlark::Persist {

namespace {

[[noreturn]] void raise_system(int err, std::string_view op, const std::string &path) {
  throw Error(std::strerror(err), {{"op", Sexp::atom(std::string(op))}, {"path", Sexp::atom(path)}});
}

// mkdir -p with 0700 for every directory made.
void make_directories(const std::string &dir) {
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string prefix = dir.substr(0, i);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) raise_system(errno, "mkdir", prefix);
  }
}

// A descriptor of `dir` (made when missing) holding its lock, or -1 when another process holds
// it. Raises on any other failure.
int open_locked(const std::string &dir) {
  if (dir.empty()) raise_system(ENOENT, "open", dir);
  make_directories(dir);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise_system(errno, "open", dir);
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return fd;
  const int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) return -1;
  raise_system(err, "flock", dir);
}

}  // namespace

std::unique_ptr<Directory_lock> Directory_lock::take(std::string dir) {
  const int fd = open_locked(dir);
  if (fd < 0) return nullptr;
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
  } else if (errno != ENOENT) {
    raise_system(errno, "stat", dir_);
  }
  const int fd = open_locked(dir_);
  if (fd < 0) raise_system(EWOULDBLOCK, "flock", dir_);
  ::close(fd_);
  fd_ = fd;
}

}  // namespace penlark::Persist
