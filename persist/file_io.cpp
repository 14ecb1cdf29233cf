/*
 * Turns failed file system calls into errors that carry the system's message, the operation and
 * the path. The calls hand errno to system_error, mostly through raise_system, while
 * close_then_raise lets a caller hold an earlier failure until its descriptor is closed. The path
 * helpers only cut and join strings.
 */
#include "persist/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace penlark::Persist {

Error system_error(int err, std::string_view op, std::string_view path) {
  return Error(std::strerror(err), {{"op", Sexp::atom(std::string(op))}, {"path", Sexp::atom(std::string(path))}});
}

void raise_system(int err, std::string_view op, std::string_view path) { throw system_error(err, op, path); }

Error combined(const Error &first, const Error &second) {
  return Error::of_sexp(Sexp::list({first.to_sexp(), second.to_sexp()}));
}

void close_then_raise(int fd, std::string_view path, const std::optional<Error> &pending) {
  if (::close(fd) != 0) {
    Error close_error = system_error(errno, "close", path);
    if (pending) throw combined(*pending, close_error);
    throw close_error;
  }
  if (pending) throw *pending;
}

void write_all(int fd, std::string_view bytes, std::string_view path) {
  std::size_t done = 0;
  // A write may take fewer bytes than offered, so the next call starts after what is done; an
  // interrupted one wrote nothing and is repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_system(errno, "write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

void sync_directory(int fd, std::string_view path) {
  if (::fsync(fd) != 0 && errno != EINVAL) raise_system(errno, "fsync", path);
}

void make_directories(const std::string &dir) {
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    // A prefix is made at each slash and at the end: "a/b" gives "a", then "a/b". Starting at 1
    // keeps a leading slash from giving an empty prefix.
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string prefix = dir.substr(0, i);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) raise_system(errno, "mkdir", prefix);
  }
}

std::string parent_directory(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string file_name(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

std::string joined_path(std::string_view dir_path, std::string_view name) {
  std::string path(dir_path);
  path += '/';
  path += name;
  return path;
}

}  // namespace penlark::Persist
