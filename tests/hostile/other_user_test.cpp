// Another user on the machine, who may look into the data directory (mode 0755) but whom the
// document's own bits (0600) keep out, watches it while the owner saves: the temporary files
// saves make are never open to them either, not for an instant. Being another user takes root
// (setuid in a child); the test is skipped otherwise.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>

#include "persist/persist.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

using persist_test::Lines;
using persist_test::Scratch_dir;

constexpr uid_t nobody = 65534;

// In a child that is user nobody: every entry created in `dir` is opened for reading the moment
// it appears, until `stop` closes. Writes to `report` how many it could open.
[[noreturn]] void watch_as_nobody(const std::string &dir, int stop, int report) {
  int opened = -1;
  if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch >= 0 && ::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO) >= 0) {
      opened = 0;
      // The owner starts once the watch is in place.
      if (::write(report, "r", 1) != 1) ::_exit(1);
      alignas(inotify_event) char buffer[4096 + NAME_MAX + 1];
      for (;;) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
          const ssize_t n = ::read(watch, buffer, sizeof buffer);
          for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0) {
              const int fd = ::open((dir + "/" + event->name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) {
                ++opened;
                ::close(fd);
              }
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          }
        } else if (fds[1].revents) {
          break;
        }
      }
    }
  }
  if (opened < 0 && ::write(report, "r", 1) != 1) ::_exit(1);
  if (::write(report, &opened, sizeof opened) != static_cast<ssize_t>(sizeof opened)) ::_exit(1);
  ::_exit(0);
}

TEST(Other_user, NeverOpensATemporaryFileOfAPrivateDocument) {
  if (::geteuid() != 0) GTEST_SKIP() << "being another user takes root";
  Scratch_dir top;
  const std::string dir = top / "data", path = dir + "/v1.data";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
  const mode_t old_mask = ::umask(022);
  Lines quiet;
  Store store = create(path);
  save(store, Document{"private", {}});
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

  int stop[2], report[2];
  ASSERT_EQ(::pipe(stop), 0);
  ASSERT_EQ(::pipe(report), 0);
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::close(stop[1]);
    ::close(report[0]);
    watch_as_nobody(dir, stop[0], report[1]);
  }
  ::close(stop[0]);
  ::close(report[1]);
  char ready = 0;
  ASSERT_EQ(::read(report[0], &ready, 1), 1);

  // On a thread of the lowest priority, as the program saves below its window's thread: the
  // watcher, woken by each new entry, is then the more likely to run between two steps of a save.
  constexpr int saves = 1000;
  std::thread saver([&] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    for (int i = 0; i < saves; ++i) save(store, Document{"private words " + std::to_string(i), {}});
  });
  saver.join();
  ::close(stop[1]);
  int opened = -1;
  ASSERT_EQ(::read(report[0], &opened, sizeof opened), static_cast<ssize_t>(sizeof opened));
  ::close(report[0]);
  ::waitpid(watcher, nullptr, 0);
  ::umask(old_mask);

  ASSERT_GE(opened, 0) << "the watcher could not become user nobody or watch the directory";
  EXPECT_EQ(opened, 0) << "user nobody opened " << opened << " temporary files in " << saves << " saves";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace penlark::Persist
