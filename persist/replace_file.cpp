#include "persist/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "persist/file_io.h"

namespace penlark::Persist {

namespace {

std::string temporary_prefix(std::string_view name) {
  std::string prefix(name);
  prefix += ".tmp.";
  return prefix;
}

std::uint64_t system_random() {
  std::uint64_t value = 0;
  for (;;) {
    const ssize_t n = ::getrandom(&value, sizeof value, 0);
    if (n == static_cast<ssize_t>(sizeof value)) return value;
    if (n < 0 && errno != EINTR) raise_system(errno, "getrandom", "");
  }
}

// Names tried before the save gives up: with 64 random bits a name is taken only when someone
// took it on purpose, and nobody can know the next one.
constexpr int name_attempts = 16;

// Whether the permission bits of the existing file `st` (the entry `name` of `dir`) let this
// process write it. The replacement renames a new file over it, which only the directory's
// permissions govern; a file the user made read-only is refused here instead. Root passes
// every permission check, so the write bits themselves decide as well: a file nobody may write
// is not written by root either. Failures other than a refusal (a read-only file system, ...)
// are left to the write.
bool may_write(int dir, const std::string &name, const struct stat &st) {
  if ((st.st_mode & 0222) == 0) return false;
  if (::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) == 0) return true;
  return errno != EACCES;
}

}  // namespace

std::optional<mode_t> writable_mode(int dir, std::string_view dir_path, const std::string &name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (!may_write(dir, name, st)) raise_system(EACCES, "access", joined_path(dir_path, name));
  return st.st_mode & 07777;
}

void replace_file(int dir, std::string_view dir_path, const std::string &name, const std::vector<std::string_view> &pieces,
                  const Random_source &random, std::optional<mode_t> mode) {
  const std::string path = joined_path(dir_path, name);
  std::optional<mode_t> keep_mode = writable_mode(dir, dir_path, name);
  if (mode) keep_mode = *mode & 07777;
  // The mask can only take bits away: made with these, the file is never more open than the
  // one it replaces (or than a new file would be), and the bits the mask took are given back
  // below.
  const mode_t create_mode = keep_mode ? (*keep_mode & 0777) : 0666;
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = temporary_prefix(name) + std::to_string(random ? random() : system_random());
    fd = ::openat(dir, temp.c_str(), flags, create_mode);
    if (fd < 0 && (errno != EEXIST || attempt + 1 == name_attempts)) raise_system(errno, "open", joined_path(dir_path, temp));
  }
  const std::string temp_path = joined_path(dir_path, temp);

  std::optional<Error> failure;
  try {
    if (keep_mode) {
      struct stat now;
      if (::fstat(fd, &now) != 0) raise_system(errno, "fstat", temp_path);
      if ((now.st_mode & 07777) != *keep_mode && ::fchmod(fd, *keep_mode) != 0)
        raise_system(errno, "fchmod", temp_path);
    }
    for (std::string_view bytes : pieces) write_all(fd, bytes, temp_path);
    if (::fsync(fd) != 0) raise_system(errno, "fsync", temp_path);
  } catch (const Error &e) {
    failure = e;
  }
  try {
    close_then_raise(fd, temp_path, failure);
  } catch (...) {
    ::unlinkat(dir, temp.c_str(), 0);
    throw;
  }
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    Error e = system_error(errno, "rename", path);
    ::unlinkat(dir, temp.c_str(), 0);
    throw e;
  }
  sync_directory(dir, dir_path);
}

void remove_leftover_temporaries(const std::string &path) {
  const std::string prefix = temporary_prefix(file_name(path));
  const int dir = ::open(parent_directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  std::vector<std::string> leftovers;
  const int listed = ::dup(dir);
  if (DIR *d = listed >= 0 ? ::fdopendir(listed) : nullptr) {
    while (const dirent *e = ::readdir(d)) {
      const std::string_view entry = e->d_name;
      if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) continue;
      const std::string_view digits = entry.substr(prefix.size());
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        leftovers.emplace_back(entry);
    }
    ::closedir(d);
  } else if (listed >= 0) {
    ::close(listed);
  }
  // unlinkat without AT_REMOVEDIR refuses directories, so only files and links go.
  for (const auto &entry : leftovers) ::unlinkat(dir, entry.c_str(), 0);
  ::close(dir);
}

}  // namespace penlark::Persist
