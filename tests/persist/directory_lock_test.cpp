// The data directory's lock: one holder at a time, across processes; kept on the directory the
// path names when that directory is removed or renamed away; and the store's saves, which
// fail rather than write into a directory another editor holds or one put in the place of the
// directory held, and then keep the document aside.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "persist/directory_lock.h"
#include "persist/persist.h"
#include "std/error.h"
#include "tests/hostile/sandbox.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

namespace fs = std::filesystem;
using persist_test::Lines;
using persist_test::list_dir;
using persist_test::read_whole;
using persist_test::Scratch_dir;

// Whether another process could take the lock on `dir` now (it lets go at once).
bool free_elsewhere(const std::string &dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool taken = false;
    try {
      taken = Directory_lock::take(dir) != nullptr;
    } catch (...) {
    }
    ::_exit(taken ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another process holding the lock on `dir` (and, when given, saving `document` there) until
// this is dropped.
class Other_editor {
 public:
  explicit Other_editor(const std::string &dir, std::optional<Document> document = std::nullopt) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(from_child[0]);
      char ok = 'n';
      try {
        Lines quiet;
        std::shared_ptr<Directory_lock> lock = Directory_lock::take(dir);
        if (lock) {
          Store store = create(dir + "/v1.data", lock);
          if (document) save(store, *document);
          ok = 'y';
          if (::write(from_child[1], &ok, 1) != 1) ::_exit(1);
          char c;
          while (::read(to_child[0], &c, 1) > 0) {
          }
          ::_exit(0);
        }
      } catch (...) {
      }
      if (::write(from_child[1], &ok, 1) != 1) ::_exit(1);
      ::_exit(1);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    release_ = to_child[1];
    char c = 'n';
    holds_ = ::read(from_child[0], &c, 1) == 1 && c == 'y';
    ::close(from_child[0]);
  }
  ~Other_editor() {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
  }
  bool holds() const { return holds_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

std::optional<Error> error_of(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &e) {
    return e;
  }
  return std::nullopt;
}

// The error's named value, as printed ("" when it has none).
std::string field(const Error &e, std::string_view name) {
  for (const auto &[n, value] : e.fields())
    if (n == name) return value.to_string();
  return "";
}

// The refused save kept `document` in a file of its own in `aside`, named in the error, that
// only its owner may read.
void expect_kept_aside(const Error &e, const std::string &aside, const Document &document) {
  const std::string kept = field(e, "saved_aside");
  ASSERT_EQ(kept.rfind(aside + "/v1.data.", 0), 0u) << e.what();
  EXPECT_EQ(kept.substr(kept.size() - 12), ".saved-aside") << kept;
  EXPECT_EQ(list_dir(aside), std::vector<std::string>{fs::path(kept).filename().string()});
  EXPECT_EQ(read_whole(kept), to_string(document));
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(Directory_lock, OneHolderAtATimeAndNothingBesideTheDocument) {
  Scratch_dir top;
  const std::string dir = top / "share/penlark";  // made, parents too
  {
    const auto lock = Directory_lock::take(dir);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(free_elsewhere(dir));
    EXPECT_TRUE(free_elsewhere(top.path())) << "a parent is not locked";
    lock->confirm();  // unchanged: nothing to do
    EXPECT_FALSE(free_elsewhere(dir));
    EXPECT_TRUE(fs::is_empty(dir));
  }
  EXPECT_TRUE(free_elsewhere(dir)) << "the lock ends with its holder";
  Other_editor other(dir);
  ASSERT_TRUE(other.holds());
  EXPECT_EQ(Directory_lock::take(dir), nullptr);
}

TEST(Directory_lock, FailuresOtherThanAHolderRaiseTheSystemError) {
  Scratch_dir top;
  persist_test::write_whole(top / "file", "x");
  const auto e = error_of([&] { Directory_lock::take(top / "file/dir"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), std::strerror(ENOTDIR));
}

// The directory is removed or renamed away while the lock is held: the lock held guards
// nothing until it is taken again on what the path names.
enum class Gone { removed, renamed };

class Gone_directory : public ::testing::TestWithParam<Gone> {
 protected:
  void make_it_go(const std::string &dir) const {
    if (GetParam() == Gone::removed)
      fs::remove_all(dir);
    else
      fs::rename(dir, dir + ".old");
  }
};

TEST_P(Gone_directory, ConfirmTakesTheDirectoryThePathNames) {
  Scratch_dir top;
  const std::string dir = top / "data";
  const auto lock = Directory_lock::take(dir);
  ASSERT_TRUE(lock);
  make_it_go(dir);
  lock->confirm();  // re-created and locked
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(free_elsewhere(dir));
  if (GetParam() == Gone::renamed) {
    EXPECT_TRUE(free_elsewhere(dir + ".old")) << "the old lock is let go";
  }
}

TEST_P(Gone_directory, ConfirmFailsWhenAnotherEditorTookTheNewOne) {
  Scratch_dir top;
  const std::string dir = top / "data";
  const auto lock = Directory_lock::take(dir);
  ASSERT_TRUE(lock);
  make_it_go(dir);
  Other_editor other(dir);
  ASSERT_TRUE(other.holds());
  const auto e = error_of([&] { lock->confirm(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), std::strerror(EWOULDBLOCK));
}

// The store saves only into the directory it holds: after the directory went and another
// editor took the new one and saved there, a save fails and writes nothing; with nobody else
// there, the save re-creates the directory and holds it again.
TEST_P(Gone_directory, SavesNeverGoIntoADirectoryAnotherEditorHolds) {
  Scratch_dir top, aside;
  const std::string dir = top / "data", path = dir + "/v1.data";
  Lines quiet;
  Store store = create(path, Directory_lock::take(dir), aside / "cache");
  save(store, Document{"mine", {{4, 4}}});
  make_it_go(dir);
  {
    Other_editor other(dir, Document{"theirs", {{0, 0}}});
    ASSERT_TRUE(other.holds());
    const std::string theirs = read_whole(path);
    const Document refused{"mine again", {}};
    const auto e = error_of([&] { save(store, refused); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), std::strerror(EWOULDBLOCK));
    EXPECT_EQ(read_whole(path), theirs);
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"v1.data"});
    // The text the save could not write is not lost.
    expect_kept_aside(*e, aside / "cache", refused);
  }
  fs::remove_all(dir);
  save(store, Document{"mine", {{4, 4}}});
  EXPECT_EQ(read_whole(path), to_string(Document{"mine", {{4, 4}}}));
  EXPECT_FALSE(free_elsewhere(dir));
}

INSTANTIATE_TEST_SUITE_P(Directory_lock, Gone_directory, ::testing::Values(Gone::removed, Gone::renamed),
                         [](const auto &param_info) {
                           return param_info.param == Gone::removed ? "removed" : "renamed";
                         });

// Something is put in the place of the data directory while the editor runs (the directory the
// lock holds is removed or moved away first). What the path names now is not the editor's: the
// save writes nothing there, nor anywhere under the data directory's parent, and keeps the
// document aside instead. Nobody else holds what the path names, so nothing is re-created.
struct Replaced_case {
  const char *name;
  // Puts something in the place of `dir`; `elsewhere` is another directory with a document.
  void (*replace)(const std::string &dir, const std::string &elsewhere);
};

void PrintTo(const Replaced_case &c, std::ostream *os) { *os << c.name; }

class Replaced_directory : public ::testing::TestWithParam<Replaced_case> {};

TEST_P(Replaced_directory, ASaveWritesNothingThereAndKeepsTheDocumentAside) {
  Scratch_dir top, aside;
  const std::string dir = top / "data", path = dir + "/v1.data", elsewhere = top / "elsewhere";
  ASSERT_TRUE(fs::create_directory(elsewhere));
  persist_test::write_whole(elsewhere + "/v1.data", to_string(Document{"theirs", {{0, 0}}}));
  Lines quiet;
  Store store = create(path, Directory_lock::take(dir), aside / "cache");
  save(store, Document{"mine", {{4, 4}}});
  GetParam().replace(dir, elsewhere);
  const hostile::Snapshot before = hostile::snapshot(top.path());

  const Document refused{"typed after the swap", {{2, 2}}};
  const auto e = error_of([&] { save(store, refused); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), "data directory replaced") << e->what();
  EXPECT_EQ(field(*e, "path"), dir);
  EXPECT_EQ(hostile::diff(before, hostile::snapshot(top.path())), "");
  expect_kept_aside(*e, aside / "cache", refused);
  EXPECT_TRUE(free_elsewhere(elsewhere)) << "the lock went to the other directory";
}

INSTANTIATE_TEST_SUITE_P(
    Directory_lock, Replaced_directory,
    ::testing::Values(Replaced_case{"link_to_another_directory",
                                    [](const std::string &dir, const std::string &elsewhere) {
                                      fs::remove_all(dir);
                                      fs::create_directory_symlink(elsewhere, dir);
                                    }},
                      Replaced_case{"another_directory_moved_in",
                                    [](const std::string &dir, const std::string &elsewhere) {
                                      fs::rename(dir, dir + ".old");
                                      fs::create_directory(dir);
                                      persist_test::write_whole(dir + "/v1.data", read_whole(elsewhere + "/v1.data"));
                                    }},
                      Replaced_case{"a_file",
                                    [](const std::string &dir, const std::string &) {
                                      fs::remove_all(dir);
                                      persist_test::write_whole(dir, "not a directory");
                                    }},
                      Replaced_case{"dangling_link",
                                    [](const std::string &dir, const std::string &elsewhere) {
                                      fs::remove_all(dir);
                                      fs::create_directory_symlink(elsewhere + "/nothing", dir);
                                    }}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// Moved away and reached through a link at its old path, the directory held is still the one
// the path names: saves go on, into it.
TEST(Directory_lock, ALinkToTheDirectoryHeldIsTheSameDirectory) {
  Scratch_dir top;
  const std::string dir = top / "data", moved = top / "moved";
  Lines quiet;
  Store store = create(dir + "/v1.data", Directory_lock::take(dir));
  save(store, Document{"before", {}});
  fs::rename(dir, moved);
  fs::create_directory_symlink(moved, dir);
  const Document after{"after the move", {{1, 1}}};
  save(store, after);
  EXPECT_EQ(read_whole(moved + "/v1.data"), to_string(after));
  EXPECT_EQ(list_dir(moved), std::vector<std::string>{"v1.data"});
}

}  // namespace
}  // namespace penlark::Persist
