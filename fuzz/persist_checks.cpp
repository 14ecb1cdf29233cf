// Checks of the stored document's decoder and of opening the store on arbitrary file bytes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <kj/exception.h>

#include "fuzz/checks.h"
#include "persist/persist.h"
#include "std/diag.h"
#include "std/error.h"

namespace penlark::fuzz {
namespace {

using Persist::Document;

// Keeps the store's diagnostic lines off the fuzzer's output.
class Quiet {
 public:
  Quiet() : capture_([](std::string_view) {}) {}

 private:
  Diag_capture capture_;
};

// What one call did: a document, the program's error, or something that must never escape.
struct Outcome {
  // Set only when the call returned a document; a throw leaves it empty, so it is not set together
  // with an error.
  std::optional<Document> document;
  std::string error;    // the program's error, one line
  std::string foreign;  // anything else that was thrown
};

// Runs f and turns what it throws into text, so that the checks can compare outcomes as values.
// The handlers are tried in order: the program's own error comes ahead of the general ones, which
// count as a fault.
template <class F>
Outcome attempt(F &&f) {
  Outcome out;
  try {
    out.document = f();
  } catch (const Error &e) {
    out.error = e.what();
    // An error that says nothing is a fault too. Both strings are then set, which is why callers
    // look at foreign first.
    if (e.message().empty()) out.foreign = "penlark::Error with an empty message: " + out.error;
  } catch (const kj::Exception &e) {
    out.foreign = "kj::Exception escaped: " + std::string(e.getDescription().cStr());
  } catch (const std::exception &e) {
    out.foreign = std::string("std::exception escaped: ") + e.what();
  } catch (...) {
    out.foreign = "an exception of unknown type escaped";
  }
  return out;
}

std::string describe(const Outcome &o) {
  if (!o.foreign.empty()) return o.foreign;
  if (o.document) return "document " + Persist::to_sexp(*o.document).to_string();
  return "error " + o.error;
}

// A directory of this process's own for the store's file, removed at exit.
class Scratch_dir {
 public:
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp writes the chosen name over the X's in
  // place, so it gets a writable, zero-terminated copy of the pattern.
  Scratch_dir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/penlark-fuzz-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir_ = buf.data();
  }
  // The file goes first, because rmdir removes only an empty directory.
  ~Scratch_dir() {
    ::unlink(file().c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string &dir() const { return dir_; }
  std::string file() const { return dir_ + "/v1.data"; }

 private:
  std::string dir_;
};

// Created at the first call and shared by later inputs of the process, so each run replaces the
// file left by the one before. The destructor runs at a normal exit, not after an abort.
const Scratch_dir &scratch() {
  static Scratch_dir s;
  return s;
}

// A fresh file each time: truncating a file in place makes some file systems (ext4) flush it on
// close, which would slow every run down to the disk's pace.
std::optional<std::string> write_file(const std::string &path, std::string_view bytes) {
  ::unlink(path.c_str());
  // With O_EXCL the open fails if the old file is still there, so a successful open means a newly
  // created file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("cannot create the test file: ") + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than it was offered: 10 bytes may go as 6 and then 4, with done
    // at 0, 6 and 10.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      ::close(fd);
      return std::string("cannot write the test file: ") + std::strerror(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return std::nullopt;
}

// No value means that the file could not be opened; an empty file gives an empty string.
std::optional<std::string> read_file(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// A directory that cannot be opened gives an empty list, which the caller's comparison with one
// expected name rejects. The order is whatever readdir yields.
std::vector<std::string> list_dir(const std::string &path) {
  std::vector<std::string> names;
  if (DIR *d = ::opendir(path.c_str())) {
    while (dirent *e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

}  // namespace

Finding check_persist_of_string(std::string_view bytes) {
  Quiet quiet;
  Outcome first = attempt([&] { return Persist::of_string(bytes); });
  if (!first.foreign.empty()) return first.foreign;
  // A refusal with the program's own error is a proper outcome, and there is no document to check
  // further.
  if (!first.document) return std::nullopt;
  const Document &doc = *first.document;

  // Encoding happens inside the attempt as well, so an exception from to_string is reported rather
  // than escaping. Documents are compared, not bytes, since an accepted input need not be laid out
  // as the encoder would lay it out.
  Outcome round = attempt([&] { return Persist::of_string(Persist::to_string(doc)); });
  if (!round.document || *round.document != doc) {
    return "decoded " + describe(first) + ", but encoding it and decoding again gave " + describe(round);
  }
  std::string longer(bytes);
  // The length is given because the literal holds a zero byte: 3 bytes and the 9 of " trailing"
  // make 12. Without it, append would stop after the first two.
  longer.append("\x01\xff\x00 trailing", 12);
  Outcome trailing = attempt([&] { return Persist::of_string(longer); });
  if (!trailing.document || *trailing.document != doc) {
    return "decoded " + describe(first) + ", but with bytes after the frame " + describe(trailing);
  }
  return std::nullopt;
}

Finding check_store_open(std::string_view bytes) {
  const Scratch_dir &s = scratch();
  const std::string path = s.file();
  if (auto failure = write_file(path, bytes)) return failure;
  // Taken after the test's own write, so that any difference found later comes from opening the
  // store.
  struct stat before {};
  if (::lstat(path.c_str(), &before) != 0) return std::string("cannot stat the test file");

  // The store is local to the lambda and is destroyed before the second lstat, so what closing it
  // does to the file is checked too.
  Outcome opened = attempt([&] {
    Quiet quiet;
    Persist::Store store = Persist::create(path);
    return Persist::get(store);
  });
  if (!opened.foreign.empty()) return opened.foreign;

  struct stat after {};
  if (::lstat(path.c_str(), &after) != 0) return std::string("\"v1.data\" is gone after create");
  // Equal bytes alone would not show a file replaced by a copy or rewritten with the same content;
  // the inode reveals the first and the modification time the second.
  if (after.st_ino != before.st_ino || after.st_mode != before.st_mode || after.st_size != before.st_size ||
      after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    return std::string("create changed the file's inode, mode, size or modification time");
  }
  std::optional<std::string> now = read_file(path);
  if (!now || *now != bytes) return std::string("create changed the file's bytes");
  std::vector<std::string> names = list_dir(s.dir());
  if (names != std::vector<std::string>{"v1.data"}) return std::string("create left other files in the directory");

  Outcome decoded = attempt([&] {
    Quiet quiet;
    return Persist::of_string(bytes);
  });
  // Error texts are compared word for word, so opening a file must report a bad frame exactly as
  // of_string does.
  if (opened.document != decoded.document || opened.error != decoded.error) {
    return "create gave " + describe(opened) + " but of_string on the same bytes " + describe(decoded);
  }
  return std::nullopt;
}

}  // namespace penlark::fuzz
