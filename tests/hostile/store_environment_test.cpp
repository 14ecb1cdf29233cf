// The store in hostile surroundings: a read-only or full file system, a huge file of garbage,
// and "v1.data" replaced by things that are not the file the store wrote. Each case ends in
// one error or a defined outcome, keeps what was saved before, and writes nothing outside the
// data directory. (Permission bits, the file size limit and the plain directory and link
// cases are in tests/persist/store_test.cpp.)
//
// Mounts are made in a forked child with a mount namespace of its own; where this is not
// permitted the mount tests are skipped with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "persist/persist.h"
#include "std/error.h"
#include "tests/hostile/sandbox.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

using hostile::Report;
using hostile::Snapshot;
using persist_test::Lines;
using persist_test::list_dir;
using persist_test::read_whole;
using persist_test::Scratch_dir;
using persist_test::write_whole;

// A child's report as test results: its failures, or a skip when it could not set up.
#define EXPECT_CHILD_PASSES(report_expr)                                                             \
  do {                                                                                               \
    Report report_ = (report_expr);                                                                  \
    for (const std::string &f : report_.failures()) ADD_FAILURE() << f;                              \
    if (report_.failures().empty() && !report_.skipped().empty()) GTEST_SKIP() << report_.skipped(); \
  } while (0)

// The error a call raised, or nullopt.
template <class F>
std::optional<Error> error_of(F &&f) {
  try {
    f();
  } catch (const Error &e) {
    return e;
  }
  return std::nullopt;
}

std::string op_of(const Error &e) {
  for (const auto &[name, value] : e.fields()) {
    if (name == "op") return value.to_string();
  }
  return "";
}

// A file system that refuses every write, and a data directory on it.
struct Read_only_case {
  const char *name;
  bool saved_before;    // a document was saved before the directory became read-only
  const char *subpath;  // where the store's file is, below the read-only directory
  const char *op;       // the operation that fails
};

void PrintTo(const Read_only_case &c, std::ostream *os) { *os << c.name; }

class Read_only : public ::testing::TestWithParam<Read_only_case> {};

TEST_P(Read_only, StartWorksAndSavingFailsWithNothingLost) {
  const Read_only_case &c = GetParam();
  Scratch_dir top;
  std::string data = top / "data";
  ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
  std::string path = data + "/" + c.subpath;
  Document old_doc{"saved before", {{0, 5}}};
  if (c.saved_before) {
    Lines quiet;
    Store store = create(path);
    save(store, old_doc);
  }
  Snapshot before = hostile::snapshot(top.path());
  Document new_doc{"typed on a read-only disk", {{3, 3}}};

  EXPECT_CHILD_PASSES(hostile::in_child([&](Report &r) {
    if (std::string why = hostile::private_mounts(); !why.empty()) return r.skip(why);
    if (std::string why = hostile::make_read_only(data); !why.empty()) return r.skip(why);
    Lines quiet;
    Store store = create(path);
    r.check(get(store) == (c.saved_before ? old_doc : default_document()), "start did not load what was saved");
    std::optional<Error> e = error_of([&] { save(store, new_doc); });
    if (!r.check(e.has_value(), "save on a read-only file system raised nothing")) return;
    r.check(e->message() == std::strerror(EROFS), std::string("save raised ") + e->what());
    r.check(op_of(*e) == c.op, std::string("the failing operation is not ") + c.op + ": " + e->what());
    r.check(get(store) == new_doc, "the store does not hold the document it was given");
  }));
  // The child's mounts never reached this process; the tree is as it was.
  EXPECT_EQ(hostile::diff(before, hostile::snapshot(top.path())), "");
  if (c.saved_before) {
    Lines quiet;
    EXPECT_EQ(get(create(path)), old_doc);
  }
}

INSTANTIATE_TEST_SUITE_P(Store, Read_only,
                         ::testing::Values(Read_only_case{"with_saved_file", true, "v1.data", "open"},
                                           Read_only_case{"first_start", false, "v1.data", "open"},
                                           Read_only_case{"missing_subdirectory", false, "penlark/v1.data", "mkdir"}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// A file system with no room left: the save fails with the system's error, the old file stays
// whole, no temporary file is left behind, and the next save after room is made succeeds.
struct Full_case {
  const char *name;
  bool exhaust_inodes;  // no inodes left (else: no blocks left)
  const char *op;
};

void PrintTo(const Full_case &c, std::ostream *os) { *os << c.name; }

class Full_disk : public ::testing::TestWithParam<Full_case> {};

TEST_P(Full_disk, SaveFailsWholeAndRecovers) {
  const Full_case &c = GetParam();
  Scratch_dir top;
  std::string disk = top / "disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  Snapshot before = hostile::snapshot(top.path());

  EXPECT_CHILD_PASSES(hostile::in_child([&](Report &r) {
    if (std::string why = hostile::private_mounts(); !why.empty()) return r.skip(why);
    if (std::string why = hostile::mount_tmpfs(disk, "size=256k,nr_inodes=64,mode=0755"); !why.empty())
      return r.skip(why);
    std::string data = disk + "/data";
    std::string path = data + "/v1.data";
    Lines quiet;
    Document old_doc{"saved while there was room", {{1, 4}}};
    {
      Store store = create(path);
      save(store, old_doc);
    }
    std::string old_bytes = read_whole(path);

    // Fill the file system: empty files until no inode is left, or one file until no block is.
    std::vector<std::string> fillers;
    if (c.exhaust_inodes) {
      for (int i = 0;; ++i) {
        std::string f = disk + "/filler" + std::to_string(i);
        int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
          if (!r.check(errno == ENOSPC, std::string("filling inodes: ") + std::strerror(errno))) return;
          break;
        }
        ::close(fd);
        fillers.push_back(f);
      }
    } else {
      std::string f = disk + "/filler";
      int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (!r.check(fd >= 0, "cannot create the filler")) return;
      fillers.push_back(f);
      std::string block(4096, 'f');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      r.check(errno == ENOSPC, std::string("filling blocks: ") + std::strerror(errno));
      ::close(fd);
    }

    Store store = create(path);
    r.check(get(store) == old_doc, "start on a full disk did not load what was saved");
    Document new_doc{std::string(64 * 1024, 'n'), {{0, 0}}};
    std::optional<Error> e = error_of([&] { save(store, new_doc); });
    if (!r.check(e.has_value(), "save on a full disk raised nothing")) return;
    r.check(e->message() == std::strerror(ENOSPC), std::string("save raised ") + e->what());
    r.check(op_of(*e) == c.op, std::string("the failing operation is not ") + c.op + ": " + e->what());
    r.check(get(store) == new_doc, "the store does not hold the document it was given");
    r.check(read_whole(path) == old_bytes, "the saved file changed");
    r.check(list_dir(data) == std::vector<std::string>{"v1.data"}, "files left in the data directory");

    for (const std::string &f : fillers) ::unlink(f.c_str());
    std::optional<Error> again = error_of([&] { save(store, new_doc); });
    r.check(!again, std::string("save after room was made: ") + (again ? again->what() : ""));
    r.check(get(create(path)) == new_doc, "the document saved after room was made does not load back");
  }));
  EXPECT_EQ(hostile::diff(before, hostile::snapshot(top.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Store, Full_disk,
                         ::testing::Values(Full_case{"no_blocks_left", false, "write"},
                                           Full_case{"no_inodes_left", true, "open"}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// A 1 GB "v1.data" of garbage (sparse: it takes almost no disk). Start fails with one error,
// the file is left exactly as it was, and the store's memory stays bounded: a header that
// cannot describe a frame within the file is refused without reading on, and a frame that
// fits is read and decoded without the rest of the file.
struct Garbage_case {
  const char *name;
  std::string header;  // written at offset 0, over the random block there
  const char *error;   // the message, or nullptr for the library's decoding error
};

constexpr off_t gigabyte = off_t{1} << 30;

void PrintTo(const Garbage_case &c, std::ostream *os) { *os << c.name; }

// The test limits the address space to half the file. AddressSanitizer and ThreadSanitizer
// reserve terabytes of it for their shadow memory, and under such a limit they fail the first
// allocation they map: in their builds the test cannot run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool address_space_reserved = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool address_space_reserved = true;
#else
constexpr bool address_space_reserved = false;
#endif
#else
constexpr bool address_space_reserved = false;
#endif

class Huge_garbage : public ::testing::TestWithParam<Garbage_case> {};

TEST_P(Huge_garbage, StartFailsOnceAndTheFileIsUntouched) {
  if (address_space_reserved) GTEST_SKIP() << "a sanitizer's shadow memory leaves no room under an address-space limit";
  const Garbage_case &c = GetParam();
  Scratch_dir top;
  std::string data = top / "data";
  ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
  std::string path = data + "/v1.data";

  // Random 64 KB blocks at the start, at a quarter, at the middle and at the end.
  std::mt19937_64 rng(7);
  std::vector<std::pair<off_t, std::string>> blocks;
  for (off_t at : {off_t{0}, gigabyte / 4, gigabyte / 2, gigabyte - 65536}) {
    std::string b(65536, '\0');
    for (char &ch : b) ch = static_cast<char>(rng());
    if (at == 0) b.replace(0, c.header.size(), c.header);
    blocks.emplace_back(at, b);
  }
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, gigabyte), 0);
    for (const auto &[at, b] : blocks) ASSERT_EQ(::pwrite(fd, b.data(), b.size(), at), static_cast<ssize_t>(b.size()));
    ::close(fd);
  }
  Snapshot before = hostile::snapshot(top.path());

  EXPECT_CHILD_PASSES(hostile::in_child([&](Report &r) {
    // Half the file's size: reading the whole file would fail.
    rlimit limit{gigabyte / 2, gigabyte / 2};
    if (!r.check(::setrlimit(RLIMIT_AS, &limit) == 0, "setrlimit")) return;
    Lines lines;
    std::optional<Error> e = error_of([&] { create(path); });
    if (!r.check(e.has_value(), "start on 1 GB of garbage raised nothing")) return;
    if (c.error) {
      r.check(e->message() == c.error, std::string("start raised ") + e->what());
    } else {
      r.check(!e->message().empty() && e->message() != "incomplete frame" && e->message() != "unsupported frame",
              std::string("not a decoding error: ") + e->what());
    }
    for (const std::string &l : lines.lines()) r.check(l.rfind("(doc", 0) != 0, "a document line was written: " + l);
  }));

  EXPECT_EQ(hostile::diff(before, hostile::snapshot(top.path())), "");
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (const auto &[at, b] : blocks) {
    std::string now(b.size(), '\0');
    ASSERT_EQ(::pread(fd, now.data(), now.size(), at), static_cast<ssize_t>(now.size()));
    EXPECT_TRUE(now == b) << "the block at " << at << " changed";
  }
  ::close(fd);
}

std::string le32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

INSTANTIATE_TEST_SUITE_P(Store, Huge_garbage,
                         ::testing::Values(
                             // The random first words announce a frame longer than the file.
                             Garbage_case{"random_from_the_first_byte", "", "incomplete frame"},
                             // Two segments whose sizes add up past the file's end.
                             Garbage_case{"segments_past_the_end", le32(1) + le32(1 << 28) + le32(1 << 28),
                                          "incomplete frame"},
                             // A segment size the reader cannot address.
                             Garbage_case{"segment_too_large", le32(0) + le32(0x80000000u), "unsupported frame"},
                             // One segment of 16 MB: the frame is whole and is decoded; the rest of the file is not
                             // read (the memory limit is half the file).
                             Garbage_case{"frame_of_garbage", le32(0) + le32(std::uint32_t{1} << 21), nullptr}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// "v1.data" replaced by something that is not a plain file, while the program is away and
// while it runs: start refuses it (leaving everything as it was), a save either replaces the
// entry with the file or fails, and nothing outside the data directory changes — no link is
// followed, no file appears beside a link's target.
struct Entry_case {
  const char *name;
  void (*make)(const std::string &path, const std::string &elsewhere);
  int open_errno;  // what start raises; 0: "incomplete frame"
  int save_errno;  // what a save raises; 0: the save replaces the entry with the file
};

void make_directory(const std::string &path, const std::string &) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  write_whole(path + "/inside", "kept");
}
void link_to_file(const std::string &path, const std::string &elsewhere) {
  ASSERT_EQ(::symlink((elsewhere + "/target").c_str(), path.c_str()), 0);
}
void link_to_directory(const std::string &path, const std::string &elsewhere) {
  ASSERT_EQ(::symlink((elsewhere + "/dir").c_str(), path.c_str()), 0);
}
void dangling_link(const std::string &path, const std::string &elsewhere) {
  ASSERT_EQ(::symlink((elsewhere + "/nothing").c_str(), path.c_str()), 0);
}
void relative_link_out(const std::string &path, const std::string &) {
  ASSERT_EQ(::symlink("../elsewhere/target", path.c_str()), 0);
}
void named_pipe(const std::string &path, const std::string &) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

// SIGALRM after the given seconds, unless the scope ends first.
struct Alarm {
  explicit Alarm(unsigned seconds) { ::alarm(seconds); }
  ~Alarm() { ::alarm(0); }
  Alarm(const Alarm &) = delete;
  Alarm &operator=(const Alarm &) = delete;
};

void PrintTo(const Entry_case &c, std::ostream *os) { *os << c.name; }

class Foreign_entry : public ::testing::TestWithParam<Entry_case> {};

TEST_P(Foreign_entry, StartRefusesAndNothingOutsideChanges) {
  const Entry_case &c = GetParam();
  // Opening a named pipe for writing, or reading one without O_NONBLOCK, would wait for
  // ever: a hang ends the test program instead of the suite's patience.
  Alarm hang_guard(60);
  Scratch_dir top;
  std::string data = top / "data";
  std::string elsewhere = top / "elsewhere";
  std::string path = data + "/v1.data";
  ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((elsewhere + "/dir").c_str(), 0755), 0);
  write_whole(elsewhere + "/target", to_string(Document{"outside", {{0, 0}}}));
  write_whole(elsewhere + "/dir/file", "outside");

  std::optional<Store> running;
  {
    Lines quiet;
    running = create(path);  // started before the entry appeared
  }
  c.make(path, elsewhere);
  if (HasFatalFailure()) return;
  Snapshot before = hostile::snapshot(top.path());

  Lines start_lines;
  std::optional<Error> e = error_of([&] { create(path); });
  ASSERT_TRUE(e.has_value()) << "start raised nothing";
  EXPECT_EQ(e->message(), c.open_errno ? std::strerror(c.open_errno) : "incomplete frame") << e->what();
  EXPECT_TRUE(start_lines.lines().empty());
  EXPECT_EQ(hostile::diff(before, hostile::snapshot(top.path())), "") << "a failed start changed something";

  Document d{"saved by the running program", {{5, 5}}};
  std::optional<Error> s = error_of([&] { save(*running, d); });
  Snapshot after = hostile::snapshot(top.path());
  if (c.save_errno) {
    ASSERT_TRUE(s.has_value()) << "save raised nothing";
    EXPECT_EQ(s->message(), std::strerror(c.save_errno)) << s->what();
    // The data directory itself changed only by the temporary file that came and went.
    before.erase("data");
    after.erase("data");
    EXPECT_EQ(hostile::diff(before, after), "") << "a failed save changed something";
  } else {
    ASSERT_FALSE(s.has_value()) << s->what();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_whole(path), to_string(d));
    // Only the data directory and the entry itself changed.
    for (const char *changed : {"data", "data/v1.data"}) {
      before.erase(changed);
      after.erase(changed);
    }
    EXPECT_EQ(hostile::diff(before, after), "");
  }
  EXPECT_EQ(get(*running), d);
}

INSTANTIATE_TEST_SUITE_P(Store, Foreign_entry,
                         ::testing::Values(Entry_case{"directory", make_directory, EISDIR, EISDIR},
                                           Entry_case{"link_to_a_file", link_to_file, ELOOP, 0},
                                           Entry_case{"relative_link_out", relative_link_out, ELOOP, 0},
                                           Entry_case{"link_to_a_directory", link_to_directory, ELOOP, 0},
                                           Entry_case{"dangling_link", dangling_link, ELOOP, 0},
                                           Entry_case{"named_pipe", named_pipe, 0, 0}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace penlark::Persist
