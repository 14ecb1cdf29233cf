// Replacing a file whole: the temporary file's name is random, and a name someone else took is
// passed over (up to a bound), never written through and never removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "persist/replace_file.h"
#include "std/error.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

using persist_test::list_dir;
using persist_test::read_whole;
using persist_test::Scratch_dir;
using persist_test::write_whole;

// Answers the numbers in turn, then the last one again and again.
struct Scripted_random {
  std::vector<std::uint64_t> numbers;
  std::size_t calls = 0;
  Random_source source() {
    return [this] { return numbers[std::min(calls++, numbers.size() - 1)]; };
  }
};

class Replace_file_test : public ::testing::Test {
 protected:
  void SetUp() override {
    fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override { ::close(fd); }

  Scratch_dir dir, elsewhere;
  int fd = -1;
};

TEST_F(Replace_file_test, TakenNamesArePassedOverUntouched) {
  write_whole(elsewhere / "target", "precious");
  ASSERT_EQ(::symlink((elsewhere / "target").c_str(), (dir / "file.tmp.11").c_str()), 0);
  write_whole(dir / "file.tmp.22", "someone's");
  Scripted_random random{{11, 22, 33}};
  replace_file(fd, dir.path(), "file", {"new ", "contents"}, random.source());
  EXPECT_EQ(random.calls, 3u);
  EXPECT_EQ(read_whole(dir / "file"), "new contents");
  EXPECT_EQ(read_whole(elsewhere / "target"), "precious");
  EXPECT_EQ(read_whole(dir / "file.tmp.22"), "someone's");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"file", "file.tmp.11", "file.tmp.22"}));
}

// Every name it draws is taken: after a bounded number of draws the replacement fails, leaving
// the file and the names as they were.
TEST_F(Replace_file_test, GivesUpWhenEveryNameDrawnIsTaken) {
  write_whole(dir / "file", "old");
  write_whole(dir / "file.tmp.7", "someone's");
  Scripted_random random{{7}};
  try {
    replace_file(fd, dir.path(), "file", {"new"}, random.source());
    ADD_FAILURE() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), std::strerror(EEXIST));
  }
  EXPECT_GT(random.calls, 1u);
  EXPECT_LT(random.calls, 100u);
  EXPECT_EQ(read_whole(dir / "file"), "old");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"file", "file.tmp.7"}));
}

}  // namespace
}  // namespace penlark::Persist
