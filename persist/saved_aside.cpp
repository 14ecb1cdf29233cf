/*
 * Settles on a free name by exclusive creation, writes and syncs the file, then syncs its
 * directory so that the new entry can survive a crash too. An error while writing is raised only
 * after the file is removed.
 */
#include "persist/saved_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "persist/file_io.h"

namespace penlark::Persist {

namespace {
constexpr std::string_view suffix = ".saved-aside";
}  // namespace

std::string saved_aside_name(std::string_view name, std::time_t time) {
  std::tm utc{};
  ::gmtime_r(&time, &utc);
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string out(name);
  out += '.';
  out.append(stamp, n);
  out += suffix;
  return out;
}

std::string save_aside(const std::string &directory, std::string_view name, const std::vector<std::string_view> &pieces) {
  make_directories(directory);
  const std::string base = directory + "/" + saved_aside_name(name, std::time(nullptr));
  // Numbers go onto this stem, not the last name tried, so "a.20250131T142500Z.saved-aside" is
  // followed by "a.20250131T142500Z-2.saved-aside", then "-3".
  const std::string stem = base.substr(0, base.size() - suffix.size());
  std::string path = base;
  int fd = -1;
  for (int n = 2;; ++n) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) break;
    // Only a taken name earns another try. The plain name is tried at n = 2 and "-2" at n = 3, so
    // "-1000" is the last of 1000 names.
    if (errno != EEXIST || n > 1000) raise_system(errno, "open", path);
    path = stem + "-" + std::to_string(n) + std::string(suffix);
  }
  std::optional<Error> failure;
  try {
    // The creation mask may only have taken bits away; 0600 exactly all the same.
    if (::fchmod(fd, 0600) != 0) raise_system(errno, "fchmod", path);
    for (std::string_view bytes : pieces) write_all(fd, bytes, path);
    if (::fsync(fd) != 0) raise_system(errno, "fsync", path);
  } catch (const Error &e) {
    // Held back so that the descriptor is closed before the error leaves.
    failure = e;
  }
  try {
    close_then_raise(fd, path, failure);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
  // If the directory cannot be opened, its sync is skipped and the path still returned.
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    std::optional<Error> sync_failure;
    try {
      sync_directory(dir, directory);
    } catch (const Error &e) {
      sync_failure = e;
    }
    close_then_raise(dir, directory, sync_failure);
  }
  return path;
}

}  // namespace penlark::Persist
