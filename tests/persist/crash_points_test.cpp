// A process that records actions in the journal and folds it into the file is stopped before each
// of its writes, syncs, truncations, renames and removals in turn; after every stop, the file
// and its journal hold one of the states the actions made, never a half action, and never less
// than the last action whose saving had finished.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "persist/journal.h"
#include "persist/persist.h"
#include "tests/persist/test_util.h"

// The calls that change files, counted in this program; with a crash point set, the process ends
// just before the call of that number.
namespace {
long calls = 0;
long crash_at = -1;
void before_call() {
  if (crash_at >= 0 && calls == crash_at) ::_exit(0);
  ++calls;
}
template <class F>
F real(const char *name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
bool counted_fd(int fd) { return fd > 2; }
}  // namespace

extern "C" {
ssize_t write(int fd, const void *buf, size_t n) {
  if (counted_fd(fd)) before_call();
  return real<ssize_t (*)(int, const void *, size_t)>("write")(fd, buf, n);
}
int fsync(int fd) {
  before_call();
  return real<int (*)(int)>("fsync")(fd);
}
int fdatasync(int fd) {
  before_call();
  return real<int (*)(int)>("fdatasync")(fd);
}
int ftruncate(int fd, off_t length) {
  before_call();
  return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}
int renameat(int a, const char *from, int b, const char *to) {
  before_call();
  return real<int (*)(int, const char *, int, const char *)>("renameat")(a, from, b, to);
}
int unlinkat(int dir, const char *name, int flags) {
  before_call();
  return real<int (*)(int, const char *, int)>("unlinkat")(dir, name, flags);
}
}

namespace penlark::Persist {
namespace {

using persist_test::applied;

using persist_test::Lines;
using persist_test::Scratch_dir;


// The states the actions make, in order: the first is the file before them.
std::vector<Document> states_of(const Document &first, const std::vector<Record> &records) {
  std::vector<Document> out{first};
  for (const Record &r : records) out.push_back(applied(out.back(), r));
  return out;
}

const Document first{"the first state\nof the document", {{0, 0}}};
const std::vector<Record> records = {
    {{{3, 3, " very"}}, {{8, 8}}},
    {{{0, 0, "A\n"}, {10, 14, ""}}, {{2, 2}, {5, 1}}},
    {{{5, 9, "a few\nlines"}}, {{16, 16}}},
    {{{1, 2, ""}}, {{1, 1}}},
};
// After which records the journal is folded into the file.
const std::vector<bool> fold_after = {false, true, false, true};

// The actions, as the saver makes them; writes the call count after each one to `out`.
void act(const std::string &path, const std::vector<Document> &states, int out) {
  Lines quiet;
  Store store = create(path);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Document &now = states[i + 1];
    const Document_parts parts{{now.contents}, now.selections};
    if (!append(store, records[i], [&] { return parts; })) ::_exit(3);
    if (fold_after[i]) save(store, parts);
    const long done = calls;
    if (real<ssize_t (*)(int, const void *, size_t)>("write")(out, &done, sizeof done) != sizeof done) ::_exit(4);
  }
}

TEST(Store_crash, StoppedAtEveryStepOfAJournalAndItsFoldTheStoreHoldsAWholeState) {
  Scratch_dir dir;
  const std::string path = dir / "v1.data";
  const std::vector<Document> states = states_of(first, records);

  // Once through, to count the calls and where each action ends.
  const auto run = [&](long crash) {
    {
      Lines quiet;
      Store store = create(path);
      save(store, first);
    }
    ::unlink((path + "-journal").c_str());
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      calls = 0;
      crash_at = crash;
      act(path, states, pipe_fds[1]);
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::vector<long> ends;
    long done = 0;
    while (::read(pipe_fds[0], &done, sizeof done) == sizeof done) ends.push_back(done);
    ::close(pipe_fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return ends;
  };
  const std::vector<long> ends = run(-1);
  ASSERT_EQ(ends.size(), records.size());
  const long total = ends.back();
  ASSERT_GT(total, 10);

  for (long k = 0; k <= total; ++k) {
    SCOPED_TRACE("stopped before call " + std::to_string(k) + " of " + std::to_string(total));
    const std::vector<long> finished = run(k);
    Lines quiet;
    const Document held = get(create(path));
    const auto found = std::find(states.begin(), states.end(), held);
    ASSERT_NE(found, states.end()) << "not a state the actions made: " << to_sexp(held).to_string();
    // Every action whose saving had finished before the stop is kept.
    EXPECT_GE(static_cast<std::size_t>(found - states.begin()), finished.size());
  }
}

}  // namespace
}  // namespace penlark::Persist
