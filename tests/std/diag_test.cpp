// Whether diagnostic lines go anywhere: only standard output on the null device, with no
// capture, discards them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "std/diag.h"

namespace penlark {
namespace {

// Standard output on `path` for the scope.
class Stdout_on {
 public:
  explicit Stdout_on(const char *path) : saved_(::dup(1)) {
    std::fflush(stdout);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~Stdout_on() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(Diag, DiscardedOnlyOnTheNullDeviceWithNoCapture) {
  {
    Stdout_on null("/dev/null");
    EXPECT_TRUE(diag_discarded());
    Diag_capture capture([](std::string_view) {});
    EXPECT_FALSE(diag_discarded());  // a test reads them
  }
  const std::string file = ::testing::TempDir() + "diag_test_out";
  {
    Stdout_on regular(file.c_str());
    EXPECT_FALSE(diag_discarded());
  }
  ::unlink(file.c_str());
}

}  // namespace
}  // namespace penlark
