// The store with its journal: records appended beside the file and read back at the next start,
// the journal's name and permission bits, a whole save removing it, and the cases in which a
// journal cannot extend the file (it then writes nothing and the caller saves whole).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "persist/directory_lock.h"
#include "persist/journal.h"
#include "persist/persist.h"
#include "std/error.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

using persist_test::applied;

namespace fs = std::filesystem;
using persist_test::Lines;
using persist_test::list_dir;
using persist_test::read_whole;
using persist_test::Scratch_dir;
using persist_test::write_whole;


// What a start on `path` reads (the file and its journal).
Document reopened(const std::string &path) {
  Lines quiet;
  return get(create(path));
}

// A whole document that should never be asked for.
Document_parts none() {
  ADD_FAILURE() << "the whole document was asked for";
  return {};
}

const Document first{"alpha\nbeta", {{0, 0}}};
const Record typed_x{{{5, 5, "x"}}, {{6, 6}}};
const Record split{{{1, 1, "\n"}}, {{2, 2}}};

class Journal_store : public ::testing::Test {
 protected:
  Scratch_dir dir;
  std::string path = dir / "v1.data";
  std::string journal = dir / "v1.data-journal";
  Lines quiet;
};

TEST_F(Journal_store, RecordsAppendedBesideTheFileAreReadAtTheNextStart) {
  Store store = create(path);
  EXPECT_FALSE(append(store, typed_x, none)) << "nothing to extend before the file is written";
  save(store, first);
  const std::string file_bytes = read_whole(path);
  ASSERT_TRUE(append(store, typed_x, none));
  ASSERT_TRUE(append(store, split, none));
  EXPECT_EQ(read_whole(path), file_bytes) << "the file itself is not written";
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"v1.data", "v1.data-journal"}));
  EXPECT_EQ(journal_size(store), fs::file_size(journal));
  EXPECT_EQ(reopened(path), applied(applied(first, typed_x), split));
}

TEST_F(Journal_store, AWholeSaveRemovesTheJournal) {
  Store store = create(path);
  save(store, first);
  ASSERT_TRUE(append(store, typed_x, none));
  const Document now = applied(first, typed_x);
  save(store, now);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"v1.data"});
  EXPECT_EQ(journal_size(store), 0u);
  EXPECT_EQ(of_string(read_whole(path)), now);
  // A new journal extends the new file.
  ASSERT_TRUE(append(store, split, none));
  EXPECT_EQ(reopened(path), applied(now, split));
}

TEST_F(Journal_store, TheJournalHasTheFilesPermissionBitsWhateverTheMask) {
  for (const mode_t mode : {0600u, 0640u, 0604u}) {
    SCOPED_TRACE(mode);
    Store store = create(path);
    save(store, first);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const mode_t mask = ::umask(0077);
    const bool appended = append(store, typed_x, none);
    ::umask(mask);
    ASSERT_TRUE(appended);
    struct stat st {};
    ASSERT_EQ(::lstat(journal.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, mode);
    save(store, first);
  }
}

TEST_F(Journal_store, ANewStartAppendsAfterTheRecordsItReadAndCutsATornTail) {
  {
    Store store = create(path);
    save(store, first);
    ASSERT_TRUE(append(store, typed_x, none));
  }
  // A record cut short by a kill.
  const std::string whole_journal = read_whole(journal);
  write_whole(journal, whole_journal + encode_record(split, {1, 2}, 0).substr(0, 9));
  {
    Store store = create(path);
    EXPECT_EQ(get(store), applied(first, typed_x));
    ASSERT_TRUE(append(store, split, none));
  }
  EXPECT_EQ(reopened(path), applied(applied(first, typed_x), split));
}

TEST_F(Journal_store, AJournalOfAnotherFileIsIgnoredAndReplacedByTheNextOne) {
  {
    Store store = create(path);
    save(store, first);
    ASSERT_TRUE(append(store, typed_x, none));
  }
  // The file written again (by a save the journal's removal did not follow, or by hand).
  const Document other{"other text", {{1, 1}}};
  write_whole(path, to_string(other));
  Store store = create(path);
  EXPECT_EQ(get(store), other);
  EXPECT_TRUE(fs::exists(journal));
  EXPECT_EQ(journal_size(store), 0u);
  const Record at_end{{{10, 10, "!"}}, {{11, 11}}};
  ASSERT_TRUE(append(store, at_end, none));
  EXPECT_EQ(reopened(path), applied(other, at_end));
}

TEST_F(Journal_store, AFileChangedMeanwhileOrAJournalRemovedMeanwhileIsNotExtended) {
  Store store = create(path);
  save(store, first);
  ASSERT_TRUE(append(store, typed_x, none));
  ASSERT_EQ(::unlink(journal.c_str()), 0);
  EXPECT_FALSE(append(store, split, none)) << "the record before this one is gone";
  save(store, applied(applied(first, typed_x), split));

  write_whole(path, to_string(Document{"longer text than before", {}}));
  EXPECT_FALSE(append(store, split, none));
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_FALSE(append(store, split, none));
}

TEST_F(Journal_store, AHugeJournalOfAnotherFileIsNotRead) {
  {
    Store store = create(path);
    save(store, first);
  }
  // A gigabyte (sparse) behind a header of a file of another size, or behind garbage.
  for (const std::string &head : {journal_header({fs::file_size(path) + 1, 0}), std::string(32, 'g')}) {
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Half the journal's size: reading it would fail.
      const rlimit limit{std::size_t{1} << 29, std::size_t{1} << 29};
      ::setrlimit(RLIMIT_AS, &limit);
      bool ok = false;
      try {
        Lines silenced;
        ok = get(create(path)) == first;
      } catch (...) {
      }
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "start failed beside a huge journal";
  }
}

// No write bit at all: refused for root too, as a save is.
TEST_F(Journal_store, AReadOnlyFileRefusesTheRecordAsItRefusesASave) {
  Store store = create(path);
  save(store, first);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::optional<Error> e;
  try {
    append(store, typed_x, none);
  } catch (const Error &error) {
    e = error;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), "Permission denied");
  EXPECT_NE(std::string(e->what()).find("(op access)"), std::string::npos) << e->what();
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(Journal_store, ARefusedRecordKeepsTheWholeDocumentAside) {
  const std::string data = dir / "data";
  const std::string aside = dir / "cache";
  std::shared_ptr<Directory_lock> lock = Directory_lock::take(data);
  ASSERT_TRUE(lock);
  Store store = create(data + "/v1.data", lock, aside);
  save(store, first);
  // Another directory put in the data directory's place.
  fs::rename(data, dir / "moved");
  fs::create_directory(data);
  const Document now = applied(first, typed_x);
  std::optional<Error> e;
  try {
    append(store, typed_x, [&] { return Document_parts{{now.contents}, now.selections}; });
  } catch (const Error &error) {
    e = error;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), "data directory replaced");
  const std::vector<std::string> kept = list_dir(aside);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(of_string(read_whole(aside + "/" + kept[0])), now);
  EXPECT_TRUE(list_dir(data).empty()) << "nothing is written in the directory put there";
}

}  // namespace
}  // namespace penlark::Persist
