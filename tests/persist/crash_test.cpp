// Crash safety: a process saving in a loop is killed at random moments; after every kill
// "v1.data" holds one complete document among those saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "persist/persist.h"
#include "std/error.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

using persist_test::Lines;
using persist_test::read_whole;
using persist_test::Scratch_dir;

TEST(Store_crash, KilledSavesLeaveAWholeDocument) {
  Scratch_dir dir;
  std::string path = dir / "v1.data";
  // Sizes from a few bytes to a few hundred kilobytes, so that kills land before, during and
  // after writes of every length.
  std::vector<Document> docs;
  for (int i = 0; i < 8; ++i) {
    std::size_t size = std::size_t{1} << (2 * i + 3);
    docs.push_back(Document{std::string(size, static_cast<char>('a' + i)), {{i, static_cast<std::int64_t>(size)}}});
  }
  Lines quiet;
  Store store = create(path);
  save(store, docs[0]);

  std::mt19937 rng(12345);
  std::set<std::size_t> seen;
  const int kills = 220;
  for (int k = 0; k < kills; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::size_t i = static_cast<std::size_t>(k) % docs.size();
      for (;;) {
        i = (i + 1) % docs.size();
        try {
          save(store, docs[i]);
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process stopped by itself, status " << status;

    Document loaded;
    try {
      loaded = of_string(read_whole(path));
    } catch (const Error &e) {
      FAIL() << "after kill " << k << ": " << e.what();
    }
    auto found = std::find(docs.begin(), docs.end(), loaded);
    ASSERT_NE(found, docs.end()) << "after kill " << k << ": a document never saved";
    seen.insert(static_cast<std::size_t>(found - docs.begin()));
  }
  // The kills met the saver at different points of its loop (how many depends on how fast the
  // disk syncs, so only require more than one).
  EXPECT_GE(seen.size(), 2u);
}

}  // namespace
}  // namespace penlark::Persist
