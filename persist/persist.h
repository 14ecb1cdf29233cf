// The stored document: its record, its byte form (one Cap'n Proto stream frame, no packing)
// and the store that keeps it in the file "v1.data".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "persist/directory_lock.h"
#include "std/sexp.h"

namespace penlark::Persist {

struct Stored_selection {
  std::int64_t anchor = 0;
  std::int64_t extent = 0;
  friend bool operator==(const Stored_selection &, const Stored_selection &) = default;
};

struct Document {
  std::string contents;  // all paragraphs joined with "\n"
  std::vector<Stored_selection> selections;
  friend bool operator==(const Document &, const Document &) = default;
};

// A document as the editor holds it: its paragraphs (stored joined with "\n", so none holds a
// break) and its selections. The paragraphs are views: what they view must outlive the use.
struct Document_parts {
  std::vector<std::string_view> paragraphs;
  std::vector<Stored_selection> selections;
};

// ((anchor A) (extent E))
Sexp to_sexp(const Stored_selection &selection);
// ((contents S) (selections (X ...)))
Sexp to_sexp(const Document &document);

// The start-up line (doc ((contents S) (selections ...))); without the text (for a log, which
// keeps what it is given, or a document too long to read on a terminal)
// (doc ((contents_bytes N) (selections ...))).
Sexp document_line(const Document &document, bool with_text);
// The longest text the start-up line holds.
inline constexpr std::size_t document_line_text_limit = 64 * 1024;

// Contents "" and one caret at 0: what a first start shows.
Document default_document();

// The framed message: segment table, then the segments.
std::string to_string(const Document &document);
// The same bytes as for the joined document.
std::string to_string(const Document_parts &document);
// Decodes the first frame of `bytes` (anything after it is ignored) and writes the line
// (selections (...)). Raises "incomplete frame", "unsupported frame", or the decoding error.
Document of_string(std::string_view bytes);
// The same, using up `bytes`: the contents are moved within them and they become the
// document's contents (a large document is then held once, not copied).
Document of_string(std::string &&bytes);

struct Record;  // persist/journal.h
struct File_identity;
class Journal_file;

// The single document, in memory and in its file (with the journal beside it, when there is one).
class Store {
 public:
  const std::string &path() const { return path_; }

 private:
  Store(std::string path, Document document, std::shared_ptr<Directory_lock> lock, std::string aside_directory);
  friend Store create(std::string path, std::shared_ptr<Directory_lock> lock, std::string aside_directory);
  friend const Document &get(const Store &store);
  friend Document take(Store &store);
  friend void save(Store &store, Document document);
  friend void save(Store &store, const Document_parts &document);
  friend bool append(Store &store, const Record &record, const std::function<Document_parts()> &whole);
  friend std::uint64_t journal_size(const Store &store);
  friend struct Store_writes;

  std::string path_;
  Document document_;
  std::shared_ptr<Directory_lock> lock_;  // on the file's directory, when the store has one
  std::string aside_directory_;           // where a save the lock refuses is kept, if anywhere
  std::shared_ptr<File_identity> file_;   // the file as read or last written; null when none is known
  std::shared_ptr<Journal_file> journal_;
};

// Reads the file at `path` if anything is there (the default document otherwise; nothing is
// written to disk) and writes the line (doc ...). A journal beside it (persist/journal.h) that
// names exactly the file read is replayed onto its document, up to its last whole, valid record;
// one that names another file is left for the next save to replace or remove. The line holds the text only when someone
// reads the lines now (Diag_reader::person) and the text is at most document_line_text_limit
// bytes; otherwise its length stands in its place, and when the lines go nowhere the line is not
// made. Raises on unreadable or undecodable files, which are left as they are.
//
// With a lock (on the directory of `path`), every save first makes sure the lock is on the
// directory the path names then (Directory_lock::confirm), and writes into the directory the
// lock holds. A save the lock refuses writes nothing there; when `aside_directory` is given,
// the document is kept in a file of its own there instead (save_aside), and the error names it:
// (... (saved_aside PATH)).
Store create(std::string path, std::shared_ptr<Directory_lock> lock = nullptr, std::string aside_directory = {});
// The document last loaded or saved. Never touches the file.
const Document &get(const Store &store);
// Hands the current document over to the caller, for a program that keeps its document itself
// from then on (and saves it by its parts): the store then holds the default document, until a
// document is saved whole. Never touches the file.
Document take(Store &store);
// Makes `document` current, then replaces the file with it (replace_file): the file holds
// either the old or the new frame at every moment, a crash included. Then the journal beside it,
// if any, is removed: the file alone is the document. Without a lock, a missing
// directory is created (0700). A file whose permission bits forbid this process to write it is
// not replaced ("Permission denied"); for root that is a file with no write bit at all.
// Raises the system error on failure; the old file is then left as it was.
void save(Store &store, Document document);
// The same for a document given by its parts, which go into the message without being joined
// first. The store's current document (`get`) is left as it is: a program that saves this way
// keeps its document itself.
void save(Store &store, const Document_parts &document);

// Appends what an action changed, since the state last saved or appended, to the journal beside
// the file, and syncs it (Journal_file::append): the file and its journal then hold the new
// state. The store's current document (`get`) is left as it is. Returns false and writes
// nothing when the journal cannot extend the file (none was read or written, or it changed
// meanwhile): the document must be saved whole instead. The lock is confirmed first as for a
// save; when it refuses, the document `whole()` gives is kept aside as a refused save keeps
// it, and the refusal raised. Raises the system error on failure.
bool append(Store &store, const Record &record, const std::function<Document_parts()> &whole);
// The bytes of the journal beside the file (0 when there is none).
std::uint64_t journal_size(const Store &store);

}  // namespace penlark::Persist
