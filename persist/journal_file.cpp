#include "persist/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "persist/file_io.h"
#include "persist/replace_file.h"

namespace penlark::Persist {

Journal_file::Journal_file(std::string document_name) : name_(journal_name(document_name)) {}

Journal_file::~Journal_file() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal_file::found(const Replayed &replayed) {
  there_ = true;
  adopted_ = replayed.names_file;
  size_ = replayed.names_file ? replayed.valid_end : 0;
  file_is_state_ = !replayed.names_file || replayed.records == 0;
}

bool Journal_file::append(int dir, std::string_view dir_path, const std::string &document_name,
                          const File_identity &file, const Record &record) {
  const std::string path = joined_path(dir_path, name_);
  const std::optional<mode_t> mode = writable_mode(dir, dir_path, document_name);
  struct stat document;
  if (!mode || ::fstatat(dir, document_name.c_str(), &document, AT_SYMLINK_NOFOLLOW) != 0 ||
      static_cast<std::uint64_t>(document.st_size) != file.size)
    return false;
  struct stat named;
  const bool named_there = ::fstatat(dir, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
  if (named_there && !S_ISREG(named.st_mode) && !S_ISLNK(named.st_mode)) return false;
  const auto give_up = [&] {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    adopted_ = false;
    return false;
  };
  if (fd_ >= 0) {
    // Records appended to a journal that was removed or replaced meanwhile would never be read.
    struct stat open;
    if (::fstat(fd_, &open) != 0) raise_system(errno, "fstat", path);
    if (!named_there || named.st_dev != open.st_dev || named.st_ino != open.st_ino) return give_up();
  } else if (adopted_ && named_there && S_ISREG(named.st_mode) && static_cast<std::uint64_t>(named.st_size) >= size_) {
    fd_ = ::openat(dir, name_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) raise_system(errno, "open", path);
    // A record cut short by a crash goes before the next one is appended.
    if (static_cast<std::uint64_t>(named.st_size) > size_ && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0)
      raise_system(errno, "ftruncate", path);
  } else if (file_is_state_) {
    // A new journal, which only the document file's state can start: it replaces whatever
    // journal is there (one naming another file, or one lost meanwhile that held no record).
    replace_file(dir, dir_path, name_, {journal_header(file)}, {}, *mode);
    there_ = true;
    fd_ = ::openat(dir, name_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) raise_system(errno, "open", path);
    size_ = journal_header_size;
  } else {
    // The records that led from the file to the state this record extends are gone.
    return give_up();
  }
  adopted_ = false;
  file_is_state_ = false;
  const std::string bytes = encode_record(record, file, size_);
  write_all(fd_, bytes, path);
  if (::fdatasync(fd_) != 0) raise_system(errno, "fdatasync", path);
  size_ += bytes.size();
  return true;
}

void Journal_file::remove(int dir) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (there_) ::unlinkat(dir, name_.c_str(), 0);
  there_ = false;
  adopted_ = false;
  file_is_state_ = true;
  size_ = 0;
}

}  // namespace penlark::Persist
