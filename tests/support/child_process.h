// Runs a function, or this test program again, in a child process with its output captured, for
// behaviour that ends the process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace penlark::testing {

struct Child_result {
  bool exited = false;
  int status = -1;  // exit status when exited
  std::string output;
};

// Reads the child's output to its end, then waits for it.
inline Child_result collect(int fd, pid_t pid) {
  Child_result r;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exited = WIFEXITED(status);
  r.status = r.exited ? WEXITSTATUS(status) : -1;
  return r;
}

// Forks with the child's standard output (and, when `with_stderr`, its standard error) going
// into a pipe; `child` runs in the child and must not return; the parent collects the output.
inline Child_result run_forked(bool with_stderr, const std::function<void()> &child) {
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    if (with_stderr) dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    child();
    _exit(127);
  }
  close(fds[1]);
  return collect(fds[0], pid);
}

inline Child_result run_in_child(const std::function<void()> &body) {
  return run_forked(false, [&] {
    body();
    std::fflush(stdout);
    _exit(0);
  });
}

// Runs this test program again from the start, without arguments, after `prepare` has run in
// the child (environment changes that make a static object of the program do the work and
// exit); its standard output and error captured together.
inline Child_result rerun_self(const std::function<void()> &prepare) {
  return run_forked(true, [&] {
    prepare();
    execl("/proc/self/exe", "test", static_cast<char *>(nullptr));
  });
}

}  // namespace penlark::testing
