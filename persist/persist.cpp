#include "persist/persist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include <capnp/message.h>
#include <capnp/serialize.h>
#include <kj/exception.h>

#include "persist/storage.h"
#include "std/diag.h"
#include "std/error.h"
#include "std/journal.h"

namespace penlark::Persist {

Sexp to_sexp(const Stored_selection &selection) {
  return sexp::record({{"anchor", sexp::of_int(selection.anchor)}, {"extent", sexp::of_int(selection.extent)}});
}

namespace {
Sexp selections_sexp(const std::vector<Stored_selection> &selections) {
  std::vector<Sexp> items;
  items.reserve(selections.size());
  for (const auto &s : selections) items.push_back(to_sexp(s));
  return Sexp::list(std::move(items));
}
}  // namespace

Sexp to_sexp(const Document &document) {
  return sexp::record(
      {{"contents", sexp::of_string(document.contents)}, {"selections", selections_sexp(document.selections)}});
}

Sexp document_line(const Document &document, bool to_journal) {
  if (!to_journal) return sexp::list({Sexp::atom("doc"), to_sexp(document)});
  const auto bytes = static_cast<std::int64_t>(document.contents.size());
  return sexp::list({Sexp::atom("doc"), sexp::record({{"contents_bytes", sexp::of_int(bytes)},
                                                      {"selections", selections_sexp(document.selections)}})});
}

Document default_document() { return Document{"", {Stored_selection{0, 0}}}; }

// ---------------------------------------------------------------------------------------
// Framing

namespace {

constexpr std::size_t word_bytes = sizeof(capnp::word);

std::uint32_t read_le32(const char *p) {
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return static_cast<std::uint32_t>(u[0]) | static_cast<std::uint32_t>(u[1]) << 8 |
         static_cast<std::uint32_t>(u[2]) << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

void append_le32(std::string &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// What the first bytes of an input say about its first frame.
struct Frame_scan {
  enum Kind { Complete, Incomplete, Unsupported } kind;
  // Complete: the frame's length in bytes. Incomplete: how many bytes the input must have
  // before the scan can go further.
  std::uint64_t size = 0;
};

// The largest segment the reader can address (the library counts segment words in 29 bits).
constexpr std::uint64_t max_segment_words = (std::uint64_t{1} << capnp::SEGMENT_WORD_COUNT_BITS) - 1;

Frame_scan scan_frame(std::string_view bytes) {
  if (bytes.size() < 4) return {Frame_scan::Incomplete, 4};
  std::uint32_t count_minus_one = read_le32(bytes.data());
  // 2^32 segments: the count itself does not fit the 32-bit count the reader works with.
  if (count_minus_one == std::numeric_limits<std::uint32_t>::max()) return {Frame_scan::Unsupported};
  std::uint64_t count = std::uint64_t{count_minus_one} + 1;
  std::uint64_t header = (4 + 4 * count + 7) / 8 * 8;
  if (bytes.size() < header) return {Frame_scan::Incomplete, header};
  std::uint64_t words = 0;  // at most (2^32 - 1) * (2^32 - 1): no overflow
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t size = read_le32(bytes.data() + 4 + 4 * i);
    if (size > max_segment_words) return {Frame_scan::Unsupported};
    words += size;
  }
  if (words > (std::numeric_limits<std::size_t>::max() - header) / word_bytes) return {Frame_scan::Unsupported};
  std::uint64_t total = header + words * word_bytes;
  if (bytes.size() < total) return {Frame_scan::Incomplete, total};
  return {Frame_scan::Complete, total};
}

// Cap'n Proto reports its errors as kj::Exception, which is no std::exception: turn them into
// the program's error type carrying the library's description.
[[noreturn]] void raise_library_error(const kj::Exception &e) {
  kj::StringPtr description = e.getDescription();
  throw Error(std::string(description.begin(), description.size()));
}

}  // namespace

namespace {

// A document's message, built once; `pieces` are the frame's bytes in order (the segment table,
// then the segments, viewed in place).
class Frame {
 public:
  explicit Frame(const Document_parts &document) {
    std::size_t contents = document.paragraphs.empty() ? 0 : document.paragraphs.size() - 1;
    for (std::string_view p : document.paragraphs) contents += p.size();
    if (contents > storage::max_contents_bytes) {
      throw Error("document too large to store", {{"contents_bytes", sexp::of_int(static_cast<std::int64_t>(contents))},
                                                  {"limit", sexp::of_int(storage::max_contents_bytes)}});
    }
    if (document.selections.size() > max_segment_words / 2) {
      throw Error("too many selections to store",
                  {{"selections", sexp::of_int(static_cast<std::int64_t>(document.selections.size()))}});
    }
    try {
      storage::write_document(message_.initRoot<storage::StoredDocument>(), document.paragraphs, document.selections);
      kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments = message_.getSegmentsForOutput();
      const std::size_t count = segments.size();
      append_le32(table_, static_cast<std::uint32_t>(count - 1));
      for (const auto &segment : segments) append_le32(table_, static_cast<std::uint32_t>(segment.size()));
      if (count % 2 == 0) append_le32(table_, 0);
      pieces_.push_back(table_);
      for (const auto &segment : segments)
        pieces_.emplace_back(reinterpret_cast<const char *>(segment.begin()), segment.size() * word_bytes);
    } catch (const kj::Exception &e) {
      raise_library_error(e);
    }
  }
  Frame(const Frame &) = delete;
  Frame &operator=(const Frame &) = delete;

  const std::vector<std::string_view> &pieces() const { return pieces_; }

  std::string joined() const {
    std::size_t size = 0;
    for (std::string_view p : pieces_) size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : pieces_) out += p;
    return out;
  }

 private:
  capnp::MallocMessageBuilder message_;
  std::string table_;
  std::vector<std::string_view> pieces_;
};

Document_parts parts_of(const Document &document) { return {{document.contents}, document.selections}; }

}  // namespace

std::string to_string(const Document &document) { return Frame(parts_of(document)).joined(); }

std::string to_string(const Document_parts &document) { return Frame(document).joined(); }

namespace {

// of_string; with `buffer` (whose bytes `bytes` are), the contents are moved to the buffer's
// start when the message lies in it, and the buffer becomes the document's contents (a large
// document is not copied once more).
Document decode(std::string_view bytes, std::string *buffer) {
  Frame_scan scan = scan_frame(bytes);
  if (scan.kind == Frame_scan::Incomplete) throw Error("incomplete frame");
  if (scan.kind == Frame_scan::Unsupported) throw Error("unsupported frame");
  // The library reads from word-aligned memory and is handed exactly the first frame. Bytes read
  // into a heap buffer are aligned already (a large document is then not copied once more).
  std::size_t words = scan.size / word_bytes;
  kj::Array<capnp::word> copy;
  kj::ArrayPtr<const capnp::word> aligned;
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(capnp::word) == 0) {
    aligned = kj::arrayPtr(reinterpret_cast<const capnp::word *>(bytes.data()), words);
  } else {
    copy = kj::heapArray<capnp::word>(words);
    std::memcpy(copy.begin(), bytes.data(), scan.size);
    aligned = copy.asPtr();
  }
  // A hostile message can point many times at the same data; bound the work by the frame's
  // own size (a well-formed document reads each of its words once) and the nesting by the
  // schema's depth.
  capnp::ReaderOptions options;
  options.traversalLimitInWords = 2 * std::uint64_t{words} + 64;
  options.nestingLimit = 8;
  try {
    capnp::FlatArrayMessageReader reader(aligned, options);
    auto root = reader.getRoot<storage::StoredDocument>();
    Document document;
    document.selections = storage::read_selections(root);
    diag_line(sexp::list({Sexp::atom("selections"), selections_sexp(document.selections)}).to_string_hum());
    const std::string_view text = storage::read_contents(root);
    const auto first = reinterpret_cast<std::uintptr_t>(text.data());
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    if (buffer && first >= start && first + text.size() <= start + bytes.size()) {
      const std::size_t at = first - start;
      const std::size_t size = text.size();
      std::memmove(buffer->data(), buffer->data() + at, size);
      buffer->resize(size);
      document.contents = std::move(*buffer);
    } else {
      document.contents = std::string(text);
    }
    return document;
  } catch (const kj::Exception &e) {
    raise_library_error(e);
  }
}

}  // namespace

Document of_string(std::string_view bytes) { return decode(bytes, nullptr); }

Document of_string(std::string &&bytes) { return decode(bytes, &bytes); }

// ---------------------------------------------------------------------------------------
// The store

namespace {

Error system_error(int err, std::string_view op, std::string_view path) {
  return Error(std::strerror(err), {{"op", Sexp::atom(std::string(op))}, {"path", Sexp::atom(std::string(path))}});
}

[[noreturn]] void raise_system(int err, std::string_view op, std::string_view path) {
  throw system_error(err, op, path);
}

Error combined(const Error &first, const Error &second) {
  return Error::of_sexp(Sexp::list({first.to_sexp(), second.to_sexp()}));
}

// Closes `fd`; when `pending` holds an error already, raises it (together with a close error).
void close_then_raise(int fd, const std::string &path, const std::optional<Error> &pending) {
  if (::close(fd) != 0) {
    Error close_error = system_error(errno, "close", path);
    if (pending) throw combined(*pending, close_error);
    throw close_error;
  }
  if (pending) throw *pending;
}

std::string parent_directory(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reads the input's first frame and nothing after it. A regular file shorter than what its
// header announces is not read further: the frame is incomplete whatever the rest holds.
std::string read_first_frame(int fd, const std::string &path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) raise_system(errno, "fstat", path);
  bool regular = S_ISREG(st.st_mode);
  std::string bytes;
  for (;;) {
    Frame_scan scan = scan_frame(bytes);
    if (scan.kind != Frame_scan::Incomplete) break;
    if (regular && scan.size > static_cast<std::uint64_t>(st.st_size)) break;
    std::size_t have = bytes.size();
    // Regular files: the target is bounded by the file's size. Anything else grows stepwise.
    std::uint64_t target =
        regular ? scan.size : std::min<std::uint64_t>(scan.size, std::max<std::uint64_t>(2 * have, 1 << 16));
    bytes.resize(target);
    bool eof = false;
    while (have < target) {
      ssize_t n = ::read(fd, bytes.data() + have, target - have);
      if (n < 0) {
        if (errno == EINTR) continue;
        raise_system(errno, "read", path);
      }
      if (n == 0) {
        eof = true;
        break;
      }
      have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    if (eof) break;
  }
  return bytes;
}

std::string read_file(const std::string &path) {
  // No symbolic links: the store's file is a plain file of its own.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) raise_system(errno, "open", path);
  std::string bytes;
  std::optional<Error> failure;
  try {
    bytes = read_first_frame(fd, path);
  } catch (const Error &e) {
    failure = e;
  }
  close_then_raise(fd, path, failure);
  return bytes;
}

// mkdir -p with 0700 for every directory made.
void make_directories(const std::string &dir) {
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string prefix = dir.substr(0, i);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) raise_system(errno, "mkdir", prefix);
  }
}

void write_all(int fd, std::string_view bytes, const std::string &path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_system(errno, "write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

void sync_directory(const std::string &dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raise_system(errno, "open", dir);
  std::optional<Error> failure;
  // Some file systems cannot sync a directory (EINVAL); the rename stands there anyway.
  if (::fsync(fd) != 0 && errno != EINVAL) failure = system_error(errno, "fsync", dir);
  close_then_raise(fd, dir, failure);
}

// Whether the permission bits of the existing file `st` (at `path`) let this process write it.
// The save renames a new file over it, which only the directory's permissions govern; a file
// the user made read-only is refused here instead. Root passes every permission check, so the
// write bits themselves decide as well: a file nobody may write is not written by root
// either. Failures other than a refusal (a read-only file system, ...) are left to the write.
bool may_write(const std::string &path, const struct stat &st) {
  if ((st.st_mode & 0222) == 0) return false;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  return errno != EACCES;
}

// Replaces the file at `path` with the pieces, one after the other, so that it holds the complete old or the complete
// new contents at every moment: write a temporary file beside it, sync it, rename it over the
// file, sync the directory. The file's permission bits are kept; a new file gets 0666 less the
// process's file-creation mask. A file this process may not write is refused (EACCES).
void replace_file(const std::string &path, const std::vector<std::string_view> &pieces) {
  std::string dir = parent_directory(path);
  std::optional<mode_t> keep_mode;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (!may_write(path, st)) raise_system(EACCES, "access", path);
    keep_mode = st.st_mode & 07777;
  }

  // One temporary name per process, so two running copies never share one. A leftover of a
  // run that died with the same process id is replaced.
  std::string temp = path + ".tmp." + std::to_string(::getpid());
  ::unlink(temp.c_str());
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temp.c_str(), flags, 0666);
  if (fd < 0 && errno == ENOENT) {
    make_directories(dir);
    fd = ::open(temp.c_str(), flags, 0666);
  }
  if (fd < 0) raise_system(errno, "open", temp);

  std::optional<Error> failure;
  try {
    if (keep_mode) {
      struct stat now;
      if (::fstat(fd, &now) != 0) raise_system(errno, "fstat", temp);
      if ((now.st_mode & 07777) != *keep_mode && ::fchmod(fd, *keep_mode) != 0) raise_system(errno, "fchmod", temp);
    }
    for (std::string_view bytes : pieces) write_all(fd, bytes, temp);
    if (::fsync(fd) != 0) raise_system(errno, "fsync", temp);
  } catch (const Error &e) {
    failure = e;
  }
  try {
    close_then_raise(fd, temp, failure);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    Error e = system_error(errno, "rename", path);
    ::unlink(temp.c_str());
    throw e;
  }
  sync_directory(dir);
}

}  // namespace

Store create(std::string path, std::shared_ptr<Directory_lock> lock) {
  Document document;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    document = of_string(read_file(path));
  } else if (errno == ENOENT) {
    document = default_document();
  } else {
    raise_system(errno, "stat", path);
  }
  // The line prints the whole document: not made when it would go nowhere.
  if (!diag_discarded()) diag_line(document_line(document, standard_output_is_journal()).to_string_hum());
  return Store(std::move(path), std::move(document), std::move(lock));
}

const Document &get(const Store &store) { return store.document_; }

Document take(Store &store) { return std::exchange(store.document_, default_document()); }

namespace {
void write_frame(const std::string &path, const std::shared_ptr<Directory_lock> &lock, const Frame &frame) {
  // Two editors on one document would overwrite each other's saves.
  if (lock) lock->confirm();
  replace_file(path, frame.pieces());
}
}  // namespace

void save(Store &store, Document document) {
  const Frame frame(parts_of(document));
  store.document_ = std::move(document);
  write_frame(store.path_, store.lock_, frame);
}

void save(Store &store, const Document_parts &document) { write_frame(store.path_, store.lock_, Frame(document)); }

void remove_leftover_temporaries(const std::string &path) {
  const std::string dir = parent_directory(path);
  const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp.";
  DIR *d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> leftovers;
  while (const dirent *e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = name.substr(prefix.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      leftovers.emplace_back(name);
  }
  ::closedir(d);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  // unlinkat without AT_REMOVEDIR refuses directories, so only files and links go.
  for (const auto &name : leftovers) ::unlinkat(dir_fd, name.c_str(), 0);
  ::close(dir_fd);
}

}  // namespace penlark::Persist
