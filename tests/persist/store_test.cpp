// The store: loading, saving, its diagnostic lines, and what it does when the file or the
// directory is not what it expects.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "persist/persist.h"
#include "persist/replace_file.h"
#include "std/error.h"
#include "tests/persist/test_util.h"
#include "tests/support/child_process.h"

namespace penlark::Persist {
namespace {

using persist_test::Lines;
using persist_test::list_dir;
using persist_test::read_whole;
using persist_test::Scratch_dir;
using persist_test::write_whole;

const char *const default_doc_line = "(doc ((contents \"\") (selections (((anchor 0) (extent 0))))))";

std::string file_name_of(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

struct stat stat_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Runs `body` in a child process; the child's exit status is 0 when it returns true.
bool in_child(const std::function<bool()> &body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Store_test : public ::testing::Test {
 protected:
  Scratch_dir dir;
  std::string path = dir / "v1.data";
};

TEST_F(Store_test, MissingFileGivesTheDefaultDocumentAndWritesNothing) {
  Lines lines;
  Store store = create(path);
  EXPECT_EQ(get(store), default_document());
  EXPECT_EQ(get(store), (Document{"", {{0, 0}}}));
  EXPECT_EQ(lines.lines(), std::vector<std::string>{default_doc_line});
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

// When standard output is the system journal the start-up line keeps the text out of it: the
// contents' length in bytes stands in its place. Anywhere else the line is unchanged.
TEST_F(Store_test, StartUpLineKeepsTheTextOutOfTheJournal) {
  const Document stored{"private words \xC3\xA9", {{2, 5}}};
  write_whole(path, to_string(stored));
  enum class Stream { this_output, another_inode, malformed, unset };
  struct Case {
    Stream stream;
    bool text_shown;
  };
  const Case cases[] = {
      {Stream::this_output, false}, {Stream::another_inode, true}, {Stream::malformed, true}, {Stream::unset, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stream));
    // Standard output of the child is a pipe; JOURNAL_STREAM is set in the child only.
    const auto r = penlark::testing::run_in_child([&] {
      struct stat out {};
      ::fstat(STDOUT_FILENO, &out);
      const std::string dev = std::to_string(out.st_dev), ino = std::to_string(out.st_ino);
      switch (c.stream) {
        case Stream::this_output:
          ::setenv("JOURNAL_STREAM", (dev + ":" + ino).c_str(), 1);
          break;
        case Stream::another_inode:
          ::setenv("JOURNAL_STREAM", (dev + ":" + ino + "1").c_str(), 1);
          break;
        case Stream::malformed:
          ::setenv("JOURNAL_STREAM", (dev + ":" + ino + "x").c_str(), 1);
          break;
        case Stream::unset:
          ::unsetenv("JOURNAL_STREAM");
          break;
      }
      create(path);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.output;
    const std::string selections = "(selections (((anchor 2) (extent 5))))\n";
    const std::string shown = sexp::list({Sexp::atom("doc"), to_sexp(stored)}).to_string_hum() + "\n";
    EXPECT_EQ(r.output, selections + (c.text_shown ? shown
                                                   : "(doc ((contents_bytes 16) " +
                                                         selections.substr(0, selections.size() - 1) + "))\n"));
  }
}

// Where standard output goes when the program starts.
enum class Output { pipe, terminal, file, socket };

// What a start-up on `path` writes to standard output when that is `output`.
std::string start_up_output(Output output, const std::string &path, const std::string &scratch) {
  std::fflush(stdout);
  int reader = -1, writer = -1;
  std::string slave;
  const std::string file = scratch + "/stdout";
  switch (output) {
    case Output::pipe: {
      int fds[2];
      if (::pipe(fds) != 0) return "no pipe";
      reader = fds[0], writer = fds[1];
      break;
    }
    case Output::socket: {
      int fds[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return "no socket";
      reader = fds[0], writer = fds[1];
      break;
    }
    case Output::terminal:
      reader = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (reader < 0 || ::grantpt(reader) != 0 || ::unlockpt(reader) != 0) return "no terminal";
      slave = ::ptsname(reader);
      break;
    case Output::file:
      writer = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (output == Output::terminal) {
      writer = ::open(slave.c_str(), O_WRONLY | O_NOCTTY);
      termios raw{};
      ::tcgetattr(writer, &raw);
      ::cfmakeraw(&raw);  // no "\r\n" for "\n"
      ::tcsetattr(writer, TCSANOW, &raw);
    }
    ::dup2(writer, STDOUT_FILENO);
    ::unsetenv("JOURNAL_STREAM");
    try {
      create(path);
    } catch (...) {
      ::_exit(1);
    }
    std::fflush(stdout);
    ::_exit(0);
  }
  if (writer >= 0) ::close(writer);
  if (output == Output::file) {
    ::waitpid(pid, nullptr, 0);
    return read_whole(file);
  }
  return penlark::testing::collect(reader, pid).output;
}

// The line holds the text only for someone reading it now (a terminal, a pipe into a pager)
// and only up to 64 KiB: a log (a file such as a session's ~/.xsession-errors, a socket) and a
// longer document get the text's length instead, as the journal does.
TEST_F(Store_test, StartUpLineHoldsTheTextOnlyForAReaderAndOnlyUpTo64KiB) {
  struct Case {
    Output output;
    std::size_t size;
    bool with_text;
  };
  const Case cases[] = {
      {Output::terminal, 12, true},     {Output::terminal, 65537, false}, {Output::pipe, 65536, true},
      {Output::pipe, 65537, false},     {Output::file, 12, false},        {Output::socket, 12, false},
  };
  for (const Case &c : cases) {
    const char *const names[] = {"pipe", "terminal", "file", "socket"};
    SCOPED_TRACE(::testing::Message() << names[static_cast<int>(c.output)] << ", " << c.size << " bytes");
    std::string text;
    while (text.size() < c.size) text += text.size() % 40 == 39 ? '\n' : static_cast<char>('a' + text.size() % 26);
    const Document stored{text, {{0, 0}}};
    write_whole(path, to_string(stored));
    const std::string selections = "(selections (((anchor 0) (extent 0))))";
    const std::string line = c.with_text ? sexp::list({Sexp::atom("doc"), to_sexp(stored)}).to_string_hum()
                                         : "(doc ((contents_bytes " + std::to_string(c.size) + ") " + selections + "))";
    EXPECT_EQ(start_up_output(c.output, path, dir.path()), selections + "\n" + line + "\n");
  }
}

TEST_F(Store_test, SavedDocumentIsCurrentAndLoadsBack) {
  Document d{"first line\nsecond \xc3\xa9", {{3, 1}, {14, 14}}};
  {
    Lines quiet;
    Store store = create(path);
    save(store, d);
    EXPECT_EQ(get(store), d);
  }
  Lines lines;
  Store again = create(path);
  EXPECT_EQ(get(again), d);
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{
                               "(selections (((anchor 3) (extent 1)) ((anchor 14) (extent 14))))",
                               "(doc\n  ((contents \"first line\\nsecond \\195\\169\")\n    (selections (((anchor 3) "
                               "(extent 1)) ((anchor 14) (extent 14))))))",
                           }));
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"v1.data"});
}

TEST_F(Store_test, TakenDocumentLeavesTheDefaultAndTheFileAlone) {
  Document d{"kept by the caller", {{2, 5}}};
  {
    Lines quiet;
    Store store = create(path);
    save(store, d);
  }
  Lines quiet;
  Store store = create(path);
  EXPECT_EQ(take(store), d);
  EXPECT_EQ(get(store), default_document());
  EXPECT_EQ(get(create(path)), d);
  save(store, Document_parts{{"by", "parts"}, {{0, 0}}});
  EXPECT_EQ(get(store), default_document());
  EXPECT_EQ(get(create(path)), (Document{"by\nparts", {{0, 0}}}));
}

TEST_F(Store_test, EachSaveReplacesTheWholeFile) {
  Lines quiet;
  Store store = create(path);
  save(store, Document{std::string(5000, 'x'), {{1, 2}}});
  Document small{"y", {}};
  save(store, small);
  EXPECT_EQ(read_whole(path), to_string(small));
}

TEST_F(Store_test, NoSelectionsStayNone) {
  {
    Lines quiet;
    Store store = create(path);
    save(store, Document{"text", {}});
  }
  Lines lines;
  Store again = create(path);
  EXPECT_EQ(get(again), (Document{"text", {}}));
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"(selections ())", "(doc ((contents text) (selections ())))"}));
}

// Files that cannot be decoded: create raises, writes no document line, and leaves the file
// and its directory exactly as they were.
TEST_F(Store_test, UndecodableFilesAreRefusedAndUntouched) {
  std::mt19937 rng(99);
  std::string garbage(4096, '\0');
  for (char &c : garbage) c = static_cast<char>(rng());
  std::string valid = to_string(Document{"abc", {{1, 1}}});
  std::string amplified =
      persist_test::wire::frame({{persist_test::wire::struct_ptr(0, 0, 2), persist_test::wire::list_ptr(1, 7, 0), 0,
                                  persist_test::wire::composite_tag(4'000'000, 0, 0)}});
  struct Case {
    const char *name;
    std::string bytes;
    const char *error;  // nullptr: any decoding error
  };
  const Case cases[] = {
      {"empty", "", "incomplete frame"},
      {"one segment, no size word", std::string(4, '\0'), "incomplete frame"},
      {"2^32 segments", std::string("\xff\xff\xff\xff", 4) + std::string(100, '\0'), "unsupported frame"},
      {"2^32 - 1 segments", std::string("\xfe\xff\xff\xff", 4) + std::string(100, '\0'), "incomplete frame"},
      {"cut short", valid.substr(0, valid.size() - 1), "incomplete frame"},
      {"segment larger than the file", valid.substr(0, 4) + "\xff\x00\x00\x00" + valid.substr(8), "incomplete frame"},
      {"random garbage", garbage, nullptr},
      {"amplified list", amplified, nullptr},
  };
  for (const Case &c : cases) {
    write_whole(path, c.bytes);
    ::chmod(path.c_str(), 0640);
    struct stat before = stat_of(path);
    Lines lines;
    try {
      create(path);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error &e) {
      if (c.error) {
        EXPECT_EQ(e.message(), c.error) << c.name;
      }
    }
    EXPECT_TRUE(lines.lines().empty()) << c.name;
    EXPECT_EQ(read_whole(path), c.bytes) << c.name;
    struct stat after = stat_of(path);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.name;
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"v1.data"}) << c.name;
  }
}

// A huge file whose header already says the frame cannot be complete or cannot be read is
// refused from its first bytes (the file is sparse: it takes no disk space).
TEST_F(Store_test, HugeFileIsJudgedByItsHeader) {
  struct Case {
    std::string header;
    const char *error;
  };
  const Case cases[] = {
      {std::string("\0\0\0\0\xff\xff\xff\x1f", 8), "incomplete frame"},   // one segment of 2^29 - 1 words
      {std::string("\0\0\0\0\x00\x00\x00\x20", 8), "unsupported frame"},  // one segment of 2^29 words
  };
  for (const Case &c : cases) {
    write_whole(path, c.header);
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
    Lines lines;
    try {
      create(path);
      ADD_FAILURE() << "no error";
    } catch (const Error &e) {
      EXPECT_EQ(e.message(), c.error);
    }
    EXPECT_EQ(stat_of(path).st_size, off_t{1} << 30);
  }
}

TEST_F(Store_test, DirectoryInPlaceOfTheFile) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  write_whole(path + "/inside", "keep");
  Lines lines;
  try {
    create(path);
    ADD_FAILURE() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), std::strerror(EISDIR));
    EXPECT_EQ(e.to_sexp().to_string(), "(\"Is a directory\" (op read) (path " + path + "))");
  }
  EXPECT_TRUE(lines.lines().empty());

  // A store made before the directory appeared cannot save over it either.
  std::filesystem::rename(path, dir / "aside");
  Store store = create(path);
  std::filesystem::rename(dir / "aside", path);
  Document d{"new", {}};
  try {
    save(store, d);
    ADD_FAILURE() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), std::strerror(EISDIR));
  }
  EXPECT_EQ(get(store), d);
  EXPECT_EQ(read_whole(path + "/inside"), "keep");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"v1.data"}) << "temporary file removed";
}

// The file is a symbolic link to a file elsewhere: loading refuses it, and a save replaces
// the link itself without writing to its target.
TEST_F(Store_test, SymbolicLinkInPlaceOfTheFile) {
  Scratch_dir elsewhere;
  std::string target = elsewhere / "target";
  std::string target_bytes = to_string(Document{"outside", {{0, 0}}});
  write_whole(target, target_bytes);
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  Lines lines;
  try {
    create(path);
    ADD_FAILURE() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), std::strerror(ELOOP));
    EXPECT_EQ(e.to_sexp().items()[1].to_string(), "(op open)");
  }
  EXPECT_TRUE(lines.lines().empty());
  EXPECT_TRUE(S_ISLNK(stat_of(path).st_mode));

  // A dangling link counts as a file that is there, not as a missing one.
  std::string dangling = dir / "dangling";
  ASSERT_EQ(::symlink((elsewhere / "nothing").c_str(), dangling.c_str()), 0);
  EXPECT_THROW(create(dangling), Error);

  ::unlink(path.c_str());
  Store store = create(path);
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  Document d{"inside", {}};
  save(store, d);
  EXPECT_TRUE(S_ISREG(stat_of(path).st_mode));
  EXPECT_EQ(read_whole(path), to_string(d));
  EXPECT_EQ(read_whole(target), target_bytes);
}

// Whatever takes the name a temporary file once had (this process's id) — a link to a file
// elsewhere, a directory, a named pipe, left by a run that died or put there by someone who may
// write the directory — neither blocks a save nor is written through.
TEST_F(Store_test, ANameTakenBesideTheFileBlocksNoSave) {
  Scratch_dir elsewhere;
  const std::string target = elsewhere / "target";
  write_whole(target, "precious");
  const std::string taken = path + ".tmp." + std::to_string(::getpid());
  struct Case {
    const char *name;
    std::function<int()> make;
  };
  const Case cases[] = {
      {"link", [&] { return ::symlink(target.c_str(), taken.c_str()); }},
      {"directory", [&] { return ::mkdir(taken.c_str(), 0700); }},
      {"named pipe", [&] { return ::mkfifo(taken.c_str(), 0600); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.make(), 0);
    Lines quiet;
    Store store = create(path);
    Document d{std::string("doc beside a ") + c.name, {{1, 1}}};
    save(store, d);
    EXPECT_EQ(read_whole(target), "precious");
    EXPECT_EQ(read_whole(path), to_string(d));
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"v1.data", file_name_of(taken)}));
    std::filesystem::remove(taken);
  }
}

// Saves killed midway leave "v1.data.tmp.<pid>" files; the next owner of the directory
// removes them and nothing else.
TEST_F(Store_test, LeftoverTemporariesAreRemovedAndNothingElse) {
  Scratch_dir elsewhere;
  const std::string target = elsewhere / "target";
  write_whole(target, "precious");
  write_whole(path, to_string(Document{"kept", {{0, 0}}}));
  for (const char *name : {"v1.data.tmp.123", "v1.data.tmp.9", "v1.data.tmp.", "v1.data.tmp.12x", "v1.data.tmpx.1",
                           "other.tmp.1", "notes"})
    write_whole(dir / name, "x");
  ASSERT_EQ(::symlink(target.c_str(), (dir / "v1.data.tmp.77").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "v1.data.tmp.5").c_str(), 0700), 0);

  remove_leftover_temporaries(path);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"notes", "other.tmp.1", "v1.data", "v1.data.tmp.",
                                                            "v1.data.tmp.12x", "v1.data.tmp.5", "v1.data.tmpx.1"}));
  EXPECT_EQ(read_whole(target), "precious");
  remove_leftover_temporaries(dir / "missing/v1.data");  // no directory: nothing to do
}

TEST_F(Store_test, MissingDirectoriesAreMadeOnTheFirstSave) {
  std::string deep = dir / "data/penlark";
  std::string deep_path = deep + "/v1.data";
  Lines lines;
  Store store = create(deep_path);
  EXPECT_EQ(get(store), default_document());
  EXPECT_TRUE(list_dir(dir.path()).empty()) << "create makes nothing";
  Document d{"made", {{4, 4}}};
  save(store, d);
  EXPECT_EQ(stat_of(dir / "data").st_mode & 07777, 0700u);
  EXPECT_EQ(stat_of(deep).st_mode & 07777, 0700u);
  Store again = create(deep_path);
  EXPECT_EQ(get(again), d);
}

TEST_F(Store_test, PermissionBitsAreKeptOrFollowTheCreationMask) {
  Lines quiet;
  mode_t old_mask = ::umask(027);
  Store store = create(path);
  save(store, Document{"a", {}});
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0640u) << "0666 less the mask";
  ::umask(022);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  save(store, Document{"b", {}});
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0600u) << "existing bits kept";
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  save(store, Document{"c", {}});
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0664u) << "kept although the mask would clear them";
  ::umask(old_mask);
}

// A save whose write fails half-way (the file size limit stands in for a full disk): the
// error is raised, the store holds the new document, the old file is intact and no temporary
// file is left.
TEST_F(Store_test, FailedWriteLeavesTheOldFile) {
  Document old_doc{"old", {{1, 2}}};
  {
    Lines quiet;
    Store store = create(path);
    save(store, old_doc);
  }
  std::string old_bytes = read_whole(path);
  Document big{std::string(1 << 20, 'z'), {{0, 0}}};
  bool child_ok = in_child([&] {
    Lines quiet;
    Store store = create(path);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    try {
      save(store, big);
    } catch (const Error &e) {
      return e.message() == std::strerror(EFBIG) && e.to_sexp().items()[1].to_string() == "(op write)" &&
             get(store) == big;
    }
    return false;
  });
  EXPECT_TRUE(child_ok);
  EXPECT_EQ(read_whole(path), old_bytes);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"v1.data"});
}

// A directory the process may not write to. Root passes permission checks, so as root the
// save runs in a child that gave up its privileges.
TEST_F(Store_test, UnwritableDirectoryLeavesTheOldFile) {
  Document old_doc{"old", {{1, 2}}};
  {
    Lines quiet;
    Store store = create(path);
    save(store, old_doc);
  }
  std::string old_bytes = read_whole(path);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  bool root = ::geteuid() == 0;
  auto attempt = [&] {
    Lines quiet;
    Store store = create(path);
    if (get(store) != old_doc) return false;
    try {
      save(store, Document{"new", {}});
    } catch (const Error &e) {
      return e.message() == std::strerror(EACCES) && get(store) == Document{"new", {}};
    }
    return false;
  };
  if (root) {
    EXPECT_TRUE(in_child([&] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
      return attempt();
    }));
  } else {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_TRUE(attempt());
    ::chmod(dir.path().c_str(), 0700);
  }
  EXPECT_EQ(read_whole(path), old_bytes);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"v1.data"});
}

// A file whose permission bits say it may not be written is not replaced, although the
// directory would allow the rename. Root passes every permission check, so for root the write
// bits themselves decide: a file nobody may write is left alone by root too.
TEST_F(Store_test, FileThatMayNotBeWrittenIsNotReplaced) {
  struct Case {
    mode_t mode;
    bool refused;
  };
  const Case cases[] = {{0444, true}, {0400, true}, {0644, false}, {0200, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.mode);
    Lines quiet;
    Store store = create(path);
    save(store, Document{"old", {}});
    const std::string old_bytes = read_whole(path);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    std::optional<Error> failure;
    try {
      save(store, Document{"new", {}});
    } catch (const Error &e) {
      failure = e;
    }
    if (c.refused) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->message(), std::strerror(EACCES));
      EXPECT_EQ(read_whole(path), old_bytes);
    } else {
      EXPECT_FALSE(failure) << failure->what();
      EXPECT_EQ(read_whole(path), to_string(Document{"new", {}}));
    }
    EXPECT_EQ(stat_of(path).st_mode & 07777, c.mode);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"v1.data"});
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }
  // Another user's file that only its owner may write, in a directory anyone may write to.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string old_bytes = read_whole(path);
    EXPECT_TRUE(in_child([&] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
      Lines quiet;
      Store store = create(path);
      try {
        save(store, Document{"new", {}});
      } catch (const Error &e) {
        return e.message() == std::strerror(EACCES);
      }
      return false;
    }));
    EXPECT_EQ(read_whole(path), old_bytes);
    ::chmod(dir.path().c_str(), 0700);
  }
}

TEST_F(Store_test, UnreadableFileRaisesTheOpenError) {
  write_whole(path, to_string(Document{"secret", {}}));
  ASSERT_EQ(::chmod(path.c_str(), 0000), 0);
  auto attempt = [&] {
    Lines lines;
    try {
      create(path);
    } catch (const Error &e) {
      return e.message() == std::strerror(EACCES) && lines.lines().empty();
    }
    return false;
  };
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_TRUE(in_child([&] { return ::setgid(65534) == 0 && ::setuid(65534) == 0 && attempt(); }));
  } else {
    EXPECT_TRUE(attempt());
  }
}

}  // namespace
}  // namespace penlark::Persist
