#include "persist/persist.h"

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

#include "persist/file_io.h"
#include "persist/journal.h"
#include "persist/journal_file.h"
#include "persist/replace_file.h"
#include "persist/saved_aside.h"
#include "persist/storage.h"
#include "std/diag.h"
#include "std/error.h"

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

Sexp document_line(const Document &document, bool with_text) {
  if (with_text) return sexp::list({Sexp::atom("doc"), to_sexp(document)});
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
    // Not made when it would go nowhere: a million selections take seconds to print.
    if (!diag_discarded())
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

// Reads the input's first frame and nothing after it. A regular file shorter than what its
// header announces is not read further: the frame is incomplete whatever the rest holds. The
// bytes have room for `extra` more without being moved.
std::string read_first_frame(int fd, const std::string &path, std::size_t extra) {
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
    if (extra > 0) bytes.reserve(target + extra);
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

std::string read_file(const std::string &path, std::size_t extra) {
  // No symbolic links: the store's file is a plain file of its own.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) raise_system(errno, "open", path);
  std::string bytes;
  std::optional<Error> failure;
  try {
    bytes = read_first_frame(fd, path, extra);
  } catch (const Error &e) {
    failure = e;
  }
  close_then_raise(fd, path, failure);
  return bytes;
}

// The journal beside the file when it is a regular file that can be read and its header names a
// file of `file_size` bytes; nothing otherwise (it is then left to the next save to replace or
// remove). Nothing past the header is read of a journal of another file.
std::optional<std::string> read_journal(const std::string &path, std::uint64_t file_size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st;
  char header[journal_header_size];
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
      journal_header_names(std::string_view(header, sizeof header)).value_or(File_identity{}).size == file_size &&
      file_size > 0) {
    bytes.emplace(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    while (have < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + have, bytes->size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    bytes->resize(have);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Store::Store(std::string path, Document document, std::shared_ptr<Directory_lock> lock, std::string aside_directory)
    : path_(std::move(path)),
      document_(std::move(document)),
      lock_(std::move(lock)),
      aside_directory_(std::move(aside_directory)),
      journal_(std::make_shared<Journal_file>(file_name(path_))) {}

Store create(std::string path, std::shared_ptr<Directory_lock> lock, std::string aside_directory) {
  Document document;
  std::shared_ptr<File_identity> file;
  std::optional<Replayed> replayed;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    const std::optional<std::string> journal = read_journal(journal_name(path), static_cast<std::uint64_t>(st.st_size));
    std::string bytes = read_file(path, journal ? journal->size() : 0);
    file = std::make_shared<File_identity>(identity_of(bytes));
    document = of_string(std::move(bytes));
    if (journal) replayed = replay(document, *file, *journal);
  } else if (errno == ENOENT) {
    document = default_document();
  } else {
    raise_system(errno, "stat", path);
  }
  // The text goes only to someone reading now, and only as much as one reads: a log keeps
  // what it is given, and a terminal flooded with a large document shows nothing of use. The
  // line is not made when it would go nowhere.
  if (const Diag_reader reader = diag_reader(); reader != Diag_reader::nobody) {
    const bool with_text = reader == Diag_reader::person && document.contents.size() <= document_line_text_limit;
    diag_line(document_line(document, with_text).to_string_hum());
  }
  Store store(std::move(path), std::move(document), std::move(lock), std::move(aside_directory));
  store.file_ = std::move(file);
  if (replayed) {
    store.journal_->found(*replayed);
  } else if (::faccessat(AT_FDCWD, journal_name(store.path_).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
    store.journal_->found(Replayed{});  // there, but not a file naming this one
  }
  return store;
}

const Document &get(const Store &store) { return store.document_; }

Document take(Store &store) { return std::exchange(store.document_, default_document()); }

namespace {

// The refusal, the document kept aside when there is somewhere to keep it, and where.
Error kept_aside(const Directory_lock::Refused &refusal, const std::string &aside_directory, const std::string &name,
                 const Frame &frame) {
  if (aside_directory.empty()) return refusal;
  try {
    const std::string aside = save_aside(aside_directory, name, frame.pieces());
    Error::Fields fields = refusal.fields();
    fields.emplace_back("saved_aside", Sexp::atom(aside));
    return Error(refusal.message(), std::move(fields));
  } catch (const Error &e) {
    return combined(refusal, e);
  }
}

}  // namespace

// What writes a store's files.
struct Store_writes {
  static void in_directory(const Store &store, const std::function<const Frame &()> &frame,
                           const std::function<void(int, const std::string &)> &f);
  static void whole(Store &store, const Frame &frame);
};

// Runs `f` with the directory to write the file in, open, and its path. With a lock, the lock is
// confirmed first, and a refusal keeps aside the document `frame` gives.
void Store_writes::in_directory(const Store &store, const std::function<const Frame &()> &frame,
                                const std::function<void(int, const std::string &)> &f) {
  if (const auto &lock = store.lock_) {
    // Two editors on one document would overwrite each other's saves, and a directory put in
    // the place of this one is not this editor's to write.
    try {
      lock->confirm();
    } catch (const Directory_lock::Refused &refusal) {
      throw kept_aside(refusal, store.aside_directory_, file_name(store.path_), frame());
    }
    f(lock->descriptor(), lock->directory());
    return;
  }
  const std::string dir = parent_directory(store.path());
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = ::open(dir.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    make_directories(dir);
    fd = ::open(dir.c_str(), flags);
  }
  if (fd < 0) raise_system(errno, "open", dir);
  std::optional<Error> failure;
  try {
    f(fd, dir);
  } catch (const Error &e) {
    failure = e;
  }
  close_then_raise(fd, dir, failure);
}

// The file replaced with the frame, then the journal, of no use now, removed.
void Store_writes::whole(Store &store, const Frame &frame) {
  Store_writes::in_directory(
      store, [&]() -> const Frame & { return frame; },
      [&](int dir, const std::string &dir_path) {
        const std::string name = file_name(store.path_);
        replace_file(dir, dir_path, name, frame.pieces());
        store.file_ = std::make_shared<File_identity>(identity_of(frame.pieces()));
        store.journal_->remove(dir);
      });
}

void save(Store &store, Document document) {
  const Frame frame(parts_of(document));
  store.document_ = std::move(document);
  Store_writes::whole(store, frame);
}

void save(Store &store, const Document_parts &document) { Store_writes::whole(store, Frame(document)); }

bool append(Store &store, const Record &record, const std::function<Document_parts()> &whole) {
  if (!store.file_) return false;
  std::optional<Frame> aside;
  bool appended = false;
  Store_writes::in_directory(
      store,
      [&]() -> const Frame & {
        aside.emplace(whole());
        return *aside;
      },
      [&](int dir, const std::string &dir_path) {
        appended = store.journal_->append(dir, dir_path, file_name(store.path_), *store.file_, record);
      });
  return appended;
}

std::uint64_t journal_size(const Store &store) { return store.journal_->size(); }

}  // namespace penlark::Persist
