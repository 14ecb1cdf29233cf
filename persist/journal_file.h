// The journal's file beside the document (persist/journal.h has its format): made with the
// document's permission bits the way a temporary file of the document is (written, synced and
// renamed into place through the directory held), then appended to and synced one record at a
// time, and removed once the document is written whole again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "persist/journal.h"

namespace penlark::Persist {

class Journal_file {
 public:
  // For the document file named `document_name`; its journal is journal_name of it.
  explicit Journal_file(std::string document_name);
  ~Journal_file();
  Journal_file(const Journal_file &) = delete;
  Journal_file &operator=(const Journal_file &) = delete;

  const std::string &name() const { return name_; }

  // What start-up found there: a journal whose first `replayed.valid_end` bytes extend the
  // document (the next record goes after them, and whatever follows them is cut off first), or,
  // when it names another file, one that the next journal replaces.
  void found(const Replayed &replayed);

  // Appends the record to the journal extending the document file `file` and syncs it: the
  // record is on disk when this returns. When there is no such journal yet, it is made first
  // (replacing one that names another file), with the document file's permission bits. Returns
  // false and writes nothing when the journal cannot extend the document: the document file in
  // `dir` is missing or not of `file`'s size, or the journal that held the records before this
  // one is no longer the one the directory names, or something other than a file or link takes
  // the journal's name. The document must then be written whole (and remove() called). Raises
  // the system error when a step fails (a record cut short is ignored by the next reading) and
  // "Permission denied" (op access) when the document file's permission bits forbid writing it.
  bool append(int dir, std::string_view dir_path, const std::string &document_name, const File_identity &file,
              const Record &record);

  // The journal is of no use any more (the document was written whole): it is closed and its
  // file removed. A failure to remove it leaves a journal that names an older file, which is
  // ignored.
  void remove(int dir);

  // The journal's bytes so far (0 when there is none of this document's).
  std::uint64_t size() const { return size_; }

 private:
  std::string name_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool adopted_ = false;       // found naming the document, not opened yet
  bool there_ = false;         // a file of the journal's name may be there
  bool file_is_state_ = true;  // the document file alone holds the state the next record extends
};

}  // namespace penlark::Persist
