// A second editor of a data directory that another process holds: with no session bus to hand
// over on, it says so in one line and does not start. (The lock itself is tested in
// tests/persist/directory_lock_test.cpp, the hand-over in window_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "persist/directory_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "window/gtk/gtk_shell.h"

namespace {

namespace fs = std::filesystem;
using penlark::gtk::Data_dir_lock;
using penlark::Persist::Directory_lock;
using penlark::testing::Temp_dir;

// A fresh process of this test program (a separate lock owner, with no lock inherited) takes
// the directory named in PENLARK_TEST_LOCK_DIR as the program does, before any test starts,
// and exits with the outcome.
struct Lock_child {
  Lock_child() {
    if (const char *dir = std::getenv("PENLARK_TEST_LOCK_DIR")) {
      const auto lock = Directory_lock::take(dir);
      _exit(static_cast<int>(lock ? Data_dir_lock::acquired : penlark::gtk::hand_over_or_refuse(dir)));
    }
  }
} lock_child;

TEST(Data_dir_lock, SecondEditorWithoutABusIsRefusedInOneLine) {
  Temp_dir tmp;
  const auto lock = Directory_lock::take(tmp.path());
  ASSERT_TRUE(lock);
  const auto r = penlark::testing::rerun_self([&] {
    setenv("PENLARK_TEST_LOCK_DIR", tmp.path().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/penlark-test-bus", 1);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(static_cast<Data_dir_lock>(r.status), Data_dir_lock::refused);
  EXPECT_NE(r.output.find("another Penlark"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(tmp.path()), std::string::npos) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
