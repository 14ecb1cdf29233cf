// One editor per data directory: the advisory lock on the directory itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "window/gtk/gtk_shell.h"

namespace {

namespace fs = std::filesystem;
using penlark::gtk::acquire_data_dir_lock;
using penlark::gtk::Data_dir_lock;

using penlark::testing::Temp_dir;

// A fresh process of this test program (a separate lock owner, with no lock inherited and
// no session bus to hand over to) runs acquire_data_dir_lock on the directory named in
// PENLARK_TEST_LOCK_DIR and exits with the result, before any test starts.
struct Lock_child {
  Lock_child() {
    if (const char *dir = std::getenv("PENLARK_TEST_LOCK_DIR"))
      _exit(static_cast<int>(acquire_data_dir_lock(dir)));
  }
} lock_child;

// Gives the child's result and what it wrote.
std::pair<Data_dir_lock, std::string> acquire_in_child(const std::string &dir) {
  const auto r = penlark::testing::rerun_self([&] {
    setenv("PENLARK_TEST_LOCK_DIR", dir.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/penlark-test-bus", 1);
  });
  EXPECT_TRUE(r.exited);
  return {static_cast<Data_dir_lock>(r.status), r.output};
}

TEST(Data_dir_lock, SecondEditorOfTheSameDirectoryIsRefused) {
  Temp_dir tmp;
  ASSERT_EQ(acquire_data_dir_lock(tmp.path().c_str()), Data_dir_lock::acquired);
  EXPECT_EQ(acquire_data_dir_lock(tmp.path().c_str()), Data_dir_lock::acquired);  // already ours

  auto [result, message] = acquire_in_child(tmp.path());
  EXPECT_EQ(result, Data_dir_lock::refused);
  EXPECT_NE(message.find("another Penlark"), std::string::npos) << message;
  EXPECT_NE(message.find(tmp.path()), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  // The lock is on the directory itself: nothing appears beside the document.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(Data_dir_lock, OtherDirectoriesAndCreatedDirectoriesAreFree) {
  Temp_dir a, b;
  ASSERT_EQ(acquire_data_dir_lock(a.path().c_str()), Data_dir_lock::acquired);
  std::string nested = b.path() + "/share/penlark";
  auto [result, message] = acquire_in_child(nested);
  EXPECT_EQ(result, Data_dir_lock::acquired) << message;
  EXPECT_TRUE(fs::is_directory(nested));
}

TEST(Data_dir_lock, TheLockEndsWithItsProcess) {
  Temp_dir tmp;
  auto first = acquire_in_child(tmp.path());  // takes it and exits
  EXPECT_EQ(first.first, Data_dir_lock::acquired);
  EXPECT_EQ(acquire_data_dir_lock(tmp.path().c_str()), Data_dir_lock::acquired);
}

}  // namespace
