// The program's options: answered without a display and without touching the document.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// The status stays -1 unless the program exited by itself; death by a signal also gives -1.
struct Program_run {
  int status = -1;
  std::string out, err;
};

// Collects output until read reports end of file or an error, then closes fd, so the caller must
// not close it again.
std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs the program with `args`, no display and its data directory at `data_home`/penlark.
Program_run run_program(const std::vector<std::string> &args, const std::string &data_home) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  const std::string program = penlark::e2e::program_path();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The pipes now live on as descriptors 1 and 2, so the originals are not passed on to the
    // program.
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    // The pointers borrow the strings' own storage, which stays in place until execv.
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and 127 matches no status expected below.
    _exit(127);
  }
  // The parent's write ends must go before the reads: while one stays open, read_all would never
  // see end of file.
  close(out[1]);
  close(err[1]);
  Program_run r;
  r.out = read_all(out[0]);
  r.err = read_all(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Command_line, OptionsAnswerWithoutADisplayAndLeaveTheDocumentAlone) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts, err_starts;
  };
  const std::string usage = "Usage: penlark [--help | --version]\n";
  const std::vector<Case> cases = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "penlark " PENLARK_EXPECTED_VERSION "\n", ""},
      {{"--version", "--bogus"}, 0, "penlark " PENLARK_EXPECTED_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "penlark: unknown option --bogus\n" + usage},
      {{"notes.txt"}, 2, "", "penlark: unknown option notes.txt\n" + usage},
  };
  for (const Case &c : cases) {
    // A new directory for each case, so the check at the end of the loop sees only what this run
    // made.
    penlark::e2e::Temp_dir home;
    const Program_run r = run_program(c.args, home / "data");
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // An empty expectation demands an empty stream, since every output starts with ""; otherwise
    // rfind from position 0 tests for a prefix.
    if (c.out_starts.empty())
      EXPECT_EQ(r.out, "");
    else
      EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    if (c.err_starts.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << r.err;
    // Neither the data directory nor the document was made.
    EXPECT_FALSE(std::filesystem::exists(home / "data")) << "the data directory was created";
  }
}

// Without options the program goes on to open a display: with none it says so and fails.
TEST(Command_line, NoOptionsMeansRunning) {
  penlark::e2e::Temp_dir home;
  const Program_run r = run_program({}, home / "data");
  // Status 1 tells this failure apart from the 2 of an unknown option.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("penlark: cannot open a display", 0), 0u) << r.err;
}

}  // namespace
