/*
 * Runs a session in a forked child and judges it from outside. The child writes each action to a
 * log before performing it, and the parent rebuilds an Outcome from that log, the exit status and
 * the captured output, so a crash or a hang still leaves the actions that led to it. Seeded and
 * listed runs differ only in the body they hand to the child. The shrinker replays ever shorter
 * lists the same way, keeping a list only when it fails with the same headline.
 */
#include "tests/model/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace penlark::model {

namespace fs = std::filesystem;

namespace {

// A child's work gets at most this long; a hang is then reported as the signal that ended it.
constexpr unsigned child_timeout_seconds = 900;

// Scratch space on a memory file system when there is one: every edit syncs "v1.data".
fs::path scratch_base() { return access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::path(); }

// The child's side of the log: one record a line, a tag, a space and the text. The tags must match
// the switch in in_child: A an action begun, F a failure's headline, D a line of its detail, P a
// pass.
class Log {
 public:
  explicit Log(const std::string &path) : f_(std::fopen(path.c_str(), "w")) {
    if (f_ == nullptr) std::abort();
  }
  ~Log() { std::fclose(f_); }
  void action(const Action &a) { line('A', to_string(a)); }
  void failure(const Failure &f) {
    line('F', f.headline);
    // The log is read back by lines, so a detail of several lines becomes several D records, which
    // the parent joins again with "\n".
    std::istringstream in(f.detail);
    for (std::string l; std::getline(in, l);) line('D', l);
  }
  void passed() { line('P', ""); }

 private:
  void line(char tag, const std::string &text) {
    std::fprintf(f_, "%c %s\n", tag, text.c_str());
    std::fflush(f_);  // the process may end at the next step
  }
  std::FILE *f_;
};

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The callback guard's report names the callback and then the error: both make the headline.
std::string ended_headline(int status, const std::string &output) {
  std::string head = WIFEXITED(status)     ? "program ended with status " + std::to_string(WEXITSTATUS(status))
                     : WIFSIGNALED(status) ? "program killed by signal " + std::to_string(WTERMSIG(status))
                                           : "program ended";
  auto at = output.find("Uncaught exception in ");
  if (at == std::string::npos) return head;
  // Without a line end after the callback's name `eol` is npos: the substring then runs to the end
  // of the output, and the search for a quote from there finds nothing.
  auto eol = output.find('\n', at);
  head += ": " + output.substr(at, eol - at);
  auto q = output.find('"', eol);
  if (q != std::string::npos) {
    auto q2 = output.find('"', q + 1);
    if (q2 != std::string::npos) {
      head += ' ';
      head += output.substr(q, q2 - q + 1);
    }
  }
  return head;
}

// The child gets an empty data directory and a log; log and output lie beside that directory, so
// they are not among the editor's own files.
Outcome in_child(const std::function<void(const std::string &data_dir, Log &log)> &body) {
  const testing::Temp_dir scratch("penlark-model", scratch_base());
  const std::string &dir = scratch.path();
  const std::string data = dir + "/data";
  fs::create_directory(data);
  const std::string log_path = dir + "/log";
  const std::string out_path = dir + "/out";
  // Text still buffered here would be copied into the child by fork and written a second time when
  // the child flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
    // SIGALRM is left to its default action, which ends the child, so a hang reaches the parent as
    // a signal in `status`.
    alarm(child_timeout_seconds);
    {
      // The block closes the log before _exit, which runs no destructors.
      Log log(log_path);
      body(data, log);
    }
    std::fflush(stdout);
    // Leaves without the exit handlers and static destructors the child inherited from the parent;
    // stdio is not flushed either, hence the flush before it.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);

  Outcome o;
  bool finished = false;
  std::istringstream in(read_all(log_path));
  for (std::string l; std::getline(in, l);) {
    if (l.size() < 2) continue;
    const std::string text = l.substr(2);
    switch (l[0]) {
      case 'A':
        o.actions.push_back(text);
        break;
      case 'F':
        o.failure.headline = text;
        finished = true;
        break;
      case 'D':
        o.failure.detail += text + "\n";
        break;
      case 'P':
        o.passed = true;
        finished = true;
        break;
      default:
        break;
    }
  }
  // Actions are logged before they are performed, so the count includes the one that failed.
  o.steps = static_cast<std::int64_t>(o.actions.size());
  if (!o.passed && finished) {
    const std::string output = read_all(out_path);
    if (!output.empty()) o.failure.detail += "output:\n" + output;
  }
  // A log without P or F means that the body never came to its end. A bad exit status overrides
  // even a logged pass, as when the program fails while the session is being taken down.
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    o.passed = false;
    const std::string output = read_all(out_path);
    o.failure.headline = ended_headline(status, output);
    o.failure.detail = output.size() > 6000 ? output.substr(0, 6000) + "\n..." : output;
  }
  return o;
}

}  // namespace

// A line that does not parse is left out, so the result can be shorter than the input.
std::vector<Action> parse_actions(const std::vector<std::string> &lines) {
  std::vector<Action> out;
  for (const auto &l : lines)
    if (auto a = parse_action(l)) out.push_back(*a);
  return out;
}

Outcome run_seed(std::uint64_t seed, std::int64_t steps, const editor::Saving_policy &policy) {
  return in_child([&](const std::string &data, Log &log) {
    Session session(data, policy);
    Generator gen(seed);
    for (std::int64_t k = 0; k < steps; ++k) {
      // The choice depends on the model's state as well as on the seed, so it is made only after
      // the previous action has been performed and checked.
      const Action a = gen.next(session.situation());
      log.action(a);
      if (auto f = session.step(a)) {
        log.failure(*f);
        return;
      }
    }
    log.passed();
  });
}

Outcome run_actions(const std::vector<Action> &actions) {
  return in_child([&](const std::string &data, Log &log) {
    Session session(data);
    for (const auto &a : actions) {
      log.action(a);
      if (auto f = session.step(a)) {
        log.failure(*f);
        return;
      }
    }
    log.passed();
  });
}

// The deadline is looked at between trials, so a trial already running is finished first.
Shrunk shrink(std::vector<Action> actions, const Outcome &failing, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  Shrunk r;
  r.outcome = failing;
  if (static_cast<std::int64_t>(actions.size()) > failing.steps)
    actions.resize(static_cast<std::size_t>(failing.steps));
  const std::string &headline = failing.failure.headline;

  // Accepts the candidate when it fails the same way; keeps it only up to its failing action.
  auto try_candidate = [&](std::vector<Action> candidate) {
    ++r.trials;
    Outcome o = run_actions(candidate);
    if (o.passed || o.failure.headline != headline) return false;
    // Actions after the failing one never ran. Accepting a candidate replaces `actions`, so
    // callers must not go on using iterators or references into the old list.
    candidate.resize(static_cast<std::size_t>(o.steps));
    actions = std::move(candidate);
    r.outcome = std::move(o);
    return true;
  };

  // Leaves out ever smaller runs of actions.
  std::size_t parts = 2;
  while (actions.size() >= 2 && Clock::now() < deadline) {
    // Rounded up so that the chunks cover the list: 10 actions in 2 parts give chunks of 5, and in
    // 4 parts (10 + 3) / 4 = 3, the last chunk holding one action.
    const std::size_t chunk = (actions.size() + parts - 1) / parts;
    bool reduced = false;
    for (std::size_t start = 0; start < actions.size() && Clock::now() < deadline; start += chunk) {
      std::vector<Action> candidate(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(start));
      candidate.insert(candidate.end(),
                       actions.begin() + static_cast<std::ptrdiff_t>(std::min(actions.size(), start + chunk)),
                       actions.end());
      if (try_candidate(std::move(candidate))) {
        parts = std::max<std::size_t>(parts - 1, 2);
        reduced = true;
        break;
      }
    }
    if (reduced) continue;
    // The chunks were single actions already, so a finer division would only try the same lists
    // again.
    if (parts >= actions.size()) break;
    parts = std::min(actions.size(), parts * 2);
  }

  // Then shorter texts: halves of what is typed or committed.
  for (std::size_t i = 0; i < actions.size() && Clock::now() < deadline; ++i) {
    for (bool again = true; again && Clock::now() < deadline;) {
      again = false;
      const Action &a = actions[i];
      if (a.kind != Action::Kind::Type && a.kind != Action::Kind::Commit && a.kind != Action::Kind::Commit_range) break;
      if (a.text.empty()) break;
      // Cut at code point starts only.
      std::size_t mid = a.text.size() / 2;
      while (mid > 0 && (static_cast<unsigned char>(a.text[mid]) & 0xC0) == 0x80) --mid;
      // "aéb" has 4 bytes: the middle, 2, falls inside "é" and moves back to 1, giving "a" and
      // "éb". A text of one character leaves nothing to halve, so only the empty text is tried,
      // and not for a single typed byte.
      std::vector<std::string> pieces;
      if (mid > 0)
        pieces = {a.text.substr(0, mid), a.text.substr(mid)};
      else if (a.text.size() > 1 || a.kind != Action::Kind::Type)
        pieces = {""};
      for (const auto &piece : pieces) {
        if (piece == a.text) continue;
        std::vector<Action> candidate = actions;
        candidate[i].text = piece;
        if (try_candidate(std::move(candidate))) {
          // The accepted list ends at its failing action, which may now come before i.
          again = i < actions.size();
          break;
        }
      }
    }
  }
  r.actions = actions;
  return r;
}

}  // namespace penlark::model
