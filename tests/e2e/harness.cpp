/*
 * Lets the end-to-end tests run the real editor on a private X server and observe what it did.
 * SetUp makes a scratch directory and an Xvfb, which puts its number into DISPLAY; start() then
 * launches a Program and waits for its document line and a focused window before a test sends
 * keys. Input goes through xdotool run by shell(), and results come back as the stored file,
 * decoded, or as pictures of the window. Nearly all waiting goes through poll_until. TearDown ends
 * the programs first, then the server, then the directory.
 */
#include "tests/e2e/harness.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "std/diag.h"
#include "std/sexp.h"

extern char **environ;

namespace penlark::e2e {

namespace {

// Splits PATH at its colons and asks whether the file is executable in one of those directories;
// empty entries are skipped, and an unset PATH falls back to the two usual directories.
bool on_path(const std::string &tool) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    if (::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

// The environment variable wins over the path built in at compile time; set but empty, it counts
// as unset.
std::string program_path() {
  if (const char *p = std::getenv("PENLARK_PROGRAM"); p && *p) return p;
  return PENLARK_PROGRAM_PATH;
}

// A tool named here makes SetUp skip the test when it is absent. capnp and dbus-daemon are looked
// up separately, so tests that need neither still run without them.
std::vector<std::string> missing_tools() {
  std::vector<std::string> missing;
  for (const char *tool : {"Xvfb", "xdotool", "import", "timeout"})
    if (!on_path(tool)) missing.emplace_back(tool);
  return missing;
}

// The condition is asked at least once even with a zero timeout, and once more after the deadline,
// so that something that came true during the last sleep still counts. It may therefore run twice
// in a row, and its own running time is not cut short by the timeout.
bool poll_until(const std::function<bool()> &done, Millis timeout, Millis interval) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(interval);
  }
}

void sleep_for(Millis duration) { std::this_thread::sleep_for(duration); }

// ---- Xvfb ------------------------------------------------------------------------------------

Xvfb::Xvfb() {
  // Kept so that the destructor can put DISPLAY back; if it was unset here, it is unset again
  // there.
  if (const char *d = std::getenv("DISPLAY")) previous_display_ = d;
  int fds[2];
  // Close-on-exec keeps both ends out of other programs. The server holds only the descriptor 3
  // made for it below, so if it dies the read end reports end of file at once instead of waiting
  // out the timeout.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // The server writes its display number to descriptor 3 once it accepts clients.
    if (fds[1] == 3)
      ::fcntl(3, F_SETFD, 0);
    else
      ::dup2(fds[1], 3);
    // -noreset: a killed program (often the only client) must not make the server start over.
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    return;
  }
  std::string number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // Worked out anew for each byte, so the 30 seconds cover the whole number and not each digit.
    const auto left = std::chrono::duration_cast<Millis>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char c;
    // Bytes '9', '9' and a newline make the display ":99". End of file, as when the exec failed,
    // ends the loop too.
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  // Nothing was read, so display_ stays empty and DISPLAY keeps its old value.
  if (number.empty()) return;
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
}

// SIGTERM comes first, so that the server can remove its lock file and socket; after five seconds
// it is killed. Both ways end in a waitpid, so no zombie is left.
Xvfb::~Xvfb() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status;
    if (!poll_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, Millis(5000))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  if (previous_display_)
    ::setenv("DISPLAY", previous_display_->c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

// ---- Child -----------------------------------------------------------------------------------

Child::Child(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &out_path,
             const std::string &err_path, bool output_through_pipe) {
  // Everything the child needs is built before fork: after it, only system calls.
  std::map<std::string, std::string> vars;
  // The child starts from the test's own environment, held in a map so that a later setting of the
  // same name replaces the earlier one.
  for (char **e = environ; *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    vars[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  for (const auto &entry : env) {
    auto eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : entry.substr(eq + 1);
    // An empty value, or an entry without '=', removes the variable instead of setting it to
    // nothing: "WAYLAND_DISPLAY=" leaves the child without one.
    if (value.empty())
      vars.erase(name);
    else
      vars[name] = value;
  }
  std::vector<std::string> env_strings;
  for (const auto &[k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char *> envp, args;
  // The pointers are taken only after env_strings is complete: growing the vector could move the
  // strings and leave the pointers dangling. The same goes for argv_copy, and both must live until
  // the exec.
  for (auto &s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto &s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);
  const std::string out = out_path.empty() ? "/dev/null" : out_path;
  const std::string err = err_path.empty() ? "/dev/null" : err_path;

  // The files are emptied here, not in the child: a reader must never see what an earlier
  // program left in them after this constructor returns, however late the child gets to run.
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || o < 0 || e < 0) {
    // Saved first, because the close calls below may change errno.
    const int error = errno;
    for (int fd : {in, o, e})
      if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot open the child's output files: " + std::string(strerror(error)));
  }
  // With the pipe, the program's standard output is a pipe that a cat process copies into the
  // file, so the file is complete only once that copier has ended; finish_copier waits for this.
  int piped[2] = {-1, -1};
  if (output_through_pipe) {
    if (::pipe2(piped, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed: " + std::string(strerror(errno)));
    copier_ = ::fork();
    if (copier_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // dup2 clears close-on-exec on the new descriptors only. The copier's own copy of the write
      // end closes at the exec; if it stayed open, cat would never see end of file.
      if (::dup2(piped[0], 0) < 0 || ::dup2(o, 1) < 0) ::_exit(126);
      ::execlp("cat", "cat", static_cast<char *>(nullptr));
      ::_exit(127);
    }
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::dup2(in, 0) < 0 || ::dup2(output_through_pipe ? piped[1] : o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // Taken before the closes below can overwrite it.
  const int fork_error = errno;
  // The parent must give up its write end as well, or the copier would wait for more input after
  // the program has ended. Without a pipe the two entries are -1 and are passed over.
  for (int fd : {in, o, e, piped[0], piped[1]})
    if (fd >= 0) ::close(fd);
  if (pid_ < 0) throw std::runtime_error("fork failed: " + std::string(strerror(fork_error)));
}

// Called once the program itself has been reaped. A process the program left behind may still hold
// the pipe open, hence the limit of two seconds before the copier is killed. Setting copier_ to -1
// makes further calls do nothing.
void Child::finish_copier() {
  if (copier_ <= 0) return;
  // The copier ends when the last writer of the pipe is gone.
  if (!poll_until([&] { return ::waitpid(copier_, nullptr, WNOHANG) == copier_; }, Millis(2000), Millis(5))) {
    ::kill(copier_, SIGKILL);
    ::waitpid(copier_, nullptr, 0);
  }
  copier_ = -1;
}

Child::~Child() { kill_now(); }

// Not a mere question: the call that first finds the child ended also reaps it, keeps its status,
// since waitpid hands that out only once, and finishes the copier. So when this first returns
// false after an exit, the output file has already been dealt with.
bool Child::running() {
  if (status_ || pid_ <= 0) return false;
  int status;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    finish_copier();
    return false;
  }
  return true;
}

// Returns the raw wait status, to be taken apart with WIFEXITED and its kin, or nothing if the
// child still runs at the deadline.
std::optional<int> Child::wait_exit(Millis timeout) {
  poll_until([&] { return !running(); }, timeout, Millis(10));
  return status_;
}

// A child already reaped gets no signal, as its process number may belong to another process by
// then.
void Child::kill_now() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  int status;
  if (::waitpid(pid_, &status, 0) == pid_) status_ = status;
  finish_copier();
}

// ---- Commands --------------------------------------------------------------------------------

std::string quote(std::string_view text) {
  // Inside single quotes the shell takes everything literally except the quote itself, which is
  // written by closing, escaping and reopening: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

Session_bus::Session_bus(const std::string &address_file) {
  if (!on_path("dbus-daemon")) return;
  daemon_ =
      std::make_unique<Child>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                              std::vector<std::string>{}, address_file, "");
  // Waits for the newline, so that a half-written address is not taken. If none comes in ten
  // seconds, address_ stays empty, as it does when dbus-daemon is not installed.
  poll_until(
      [&] {
        const std::string text = read_file(address_file).value_or("");
        if (text.find('\n') == std::string::npos) return false;
        address_ = trim(text.substr(0, text.find('\n')));
        return true;
      },
      Millis(10000));
}

// Captures standard output only, binary bytes included. The timeout tool ends a command that
// hangs, with SIGKILL two seconds after the first signal, and then reports a nonzero status, so
// callers see a failure and do not block.
Command_result shell(const std::string &command, int timeout_seconds) {
  Command_result result;
  const std::string line = "timeout -k 2 " + std::to_string(timeout_seconds) + " /bin/sh -c " + quote(command);
  FILE *pipe = ::popen(line.c_str(), "r");
  if (!pipe) return result;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The arguments go into the shell line as they are, so a caller can pass several words or chain
// commands, and must quote() free text itself.
bool xdotool(const std::string &args) { return shell("xdotool " + args).status == 0; }

// Several names separated by blanks are pressed in turn, as in "Tab Tab Return".
bool keys(const std::string &names) { return xdotool("key --delay 40 " + names); }

bool type_text(std::string_view text, int delay_ms) {
  // xdotool types "\n" as the Linefeed key, which no editor binds: paragraph breaks are Return.
  for (;;) {
    const std::size_t nl = text.find('\n');
    // With no newline left, nl is npos and the piece is the whole rest. "a\n\nb" goes out as a,
    // Return, Return, b: the empty piece between the breaks is not typed.
    const std::string_view piece = text.substr(0, nl);
    // The "--" keeps text that begins with a dash from being read as an option.
    if (!piece.empty() && !xdotool("type --delay " + std::to_string(delay_ms) + " -- " + quote(piece))) return false;
    if (nl == std::string_view::npos) return true;
    if (!keys("Return")) return false;
    text.remove_prefix(nl + 1);
  }
}

// Asks the window to close as a window manager's close button would, since no window manager runs
// here. The program may react in its own time, and true means only that the event was sent.
bool close_window(const std::string &window) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
  XCloseDisplay(display);  // flushes
  return sent;
}

// ---- Program ---------------------------------------------------------------------------------

Program::Program(std::string data_home, std::string out_path, Program_options options)
    : out_path_(std::move(out_path)), err_path_(out_path_ + ".stderr") {
  std::vector<std::string> env = {
      "XDG_DATA_HOME=" + data_home,
      "GDK_BACKEND=x11",
      "WAYLAND_DISPLAY=",
      "GTK_A11Y=none",
      "NO_AT_BRIDGE=1",
      // No session bus: a second start on the same directory cannot reach the first one.
      "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/penlark-e2e-bus",
      // The built-in input method: committed text is exactly the keys' characters.
      "GTK_IM_MODULE=simple",
  };
  if (options.software_rendering) {
    env.push_back("GSK_RENDERER=cairo");
    env.push_back("GDK_DEBUG=gl-disable");
  } else {
    // Empty values make Child remove these variables, so a setting in the tester's own environment
    // does not choose the renderer.
    env.push_back("GSK_RENDERER=");
    env.push_back("GDK_DEBUG=");
  }
  // A configuration directory of its own keeps the tester's GTK settings out. The file has to be
  // there before the child starts.
  const std::string config_home = out_path_ + ".config";
  write_file(config_home + "/gtk-4.0/settings.ini", "[Settings]\n" + options.gtk_settings);
  env.push_back("XDG_CONFIG_HOME=" + config_home);
  // Added last, so a test's own settings override those above: Child lets the later entry win.
  for (const std::string &setting : options.environment) env.push_back(setting);
  child_ = std::make_unique<Child>(std::vector<std::string>{program_path()}, env, out_path_, err_path_, true);
}

std::string Program::output() const { return read_file(out_path_).value_or(""); }
std::string Program::errors() const { return read_file(err_path_).value_or(""); }

// Describes the program for failure messages, for example "killed by signal 11 (SEGV)" on Linux.
// The running() call comes first because it collects the status that the rest reads.
std::string Program::state() {
  if (running()) return "running";
  const std::optional<int> status = child_->wait_exit(Millis(0));
  if (!status) return "not started";
  if (WIFEXITED(*status)) return "exited with status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) {
    const int sig = WTERMSIG(*status);
    const char *name = ::sigabbrev_np(sig);
    return "killed by signal " + std::to_string(sig) + " (" + (name ? name : "?") + ")";
  }
  return "status " + std::to_string(*status);
}

bool Program::wait_for_output(std::string_view text, Millis timeout) {
  // Stops as soon as the program ends, so a crash at start does not use up the timeout; the search
  // after the loop decides the result.
  poll_until([&] { return !running() || output().find(text) != std::string::npos; }, timeout, Millis(10));
  // Everything an ended program printed is in the file by now.
  return output().find(text) != std::string::npos;
}

std::string Program::wait_for_window(Millis timeout) {
  // --all: the program's own window, not any window named Penlark.
  const std::string search =
      "xdotool search --all --onlyvisible --pid " + std::to_string(pid()) + " --name '^Penlark$'";
  std::string id;
  poll_until(
      [&] {
        // An ended program will show no window: the wait stops with id still empty, and the caller
        // gets "".
        if (!running()) return true;
        Command_result r = shell(search);
        if (r.status != 0) return false;
        id = trim(r.out.substr(0, r.out.find('\n')));
        return !id.empty();
      },
      timeout, Millis(30));
  if (id.empty()) return "";
  // No window manager runs, so the window gets the keyboard focus from us.
  xdotool("windowfocus " + id);
  // The focus change takes effect some time after the request, and keys sent before it would miss
  // the window. window_ is set only once the server confirms the focus.
  const bool focused = poll_until(
      [&] {
        Command_result r = shell("xdotool getwindowfocus");
        return r.status == 0 && trim(r.out) == id;
      },
      Millis(5000), Millis(20));
  if (!focused) return "";
  window_ = id;
  return id;
}

// ---- The stored document ---------------------------------------------------------------------

std::optional<std::string> read_file(const std::string &path) {
  // A file that cannot be opened gives nothing, which differs from an empty file's empty string.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool have_capnp_tool() { return on_path("capnp"); }

// An empty string stands for any failure of the tool, a timeout included.
std::string capnp_decode(const std::string &path) {
  Command_result r = shell("capnp decode --short " + quote(PENLARK_SCHEMA_PATH) + " StoredDocument < " + quote(path));
  return r.status == 0 ? r.out : "";
}

// Builds the file with the capnp tool and not with Persist. Selection 0 to 3 over two short lines
// becomes (selections = [(anchor = 0, extent = 3)], contents = "a\nb"). The text goes through a
// file beside the target, which is removed afterwards.
bool capnp_encode(const Persist::Document &document, const std::string &path) {
  // The tool's text form: strings in double quotes with C escapes.
  std::string text = "(selections = [";
  for (std::size_t i = 0; i < document.selections.size(); ++i) {
    if (i) text += ", ";
    text += "(anchor = " + std::to_string(document.selections[i].anchor) +
            ", extent = " + std::to_string(document.selections[i].extent) + ")";
  }
  text += "], contents = \"";
  for (char c : document.contents) {
    if (c == '"' || c == '\\')
      text += std::string("\\") + c;
    else if (c == '\n')
      text += "\\n";
    else
      text += c;
  }
  text += "\")";
  const std::string source = path + ".txt";
  write_file(source, text);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  Command_result r =
      shell("capnp encode " + quote(PENLARK_SCHEMA_PATH) + " StoredDocument < " + quote(source) + " > " + quote(path));
  std::filesystem::remove(source);
  return r.status == 0;
}

bool valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    std::uint32_t cp;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upwards would pass U+10FFFF, so
    // none of them is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(len) > n) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char d = byte(i + static_cast<std::size_t>(k));
      if ((d & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses what the first byte alone cannot show: overlong forms (E0 80 80 gives 0), values
    // past the last code point, and the surrogates, such as ED A0 80 for U+D800.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

// Checks the frame before Persist decodes the bytes. When no document results, problem says why.
Stored decode_stored(std::string_view bytes) {
  Stored s;
  // The stream framing: a word-aligned table (segment count - 1, then each segment's size in
  // words), then the segments. The file must be that and nothing more.
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  if (bytes.size() < 8) {
    s.problem = "file of " + std::to_string(bytes.size()) + " bytes is shorter than a frame";
    return s;
  }
  // Widened before the addition, since a stored 0xFFFFFFFF would otherwise wrap to zero segments.
  const std::uint64_t segments = std::uint64_t{u32(0)} + 1;
  if (segments > 512) {
    s.problem = "segment table claims " + std::to_string(segments) + " segments";
    return s;
  }
  // One count and one size per segment, four bytes each, rounded up to a multiple of 8: one
  // segment takes 8 bytes, two take 12 and so 16.
  const std::uint64_t table = (4 * (segments + 1) + 7) / 8 * 8;
  if (bytes.size() < table) {
    s.problem = "segment table cut short";
    return s;
  }
  // At most 512 sizes of 32 bits are summed, so neither this nor the byte count below can overflow
  // 64 bits.
  std::uint64_t words = 0;
  for (std::uint64_t k = 0; k < segments; ++k) words += u32(4 + 4 * k);
  const std::uint64_t frame = table + 8 * words;
  // Catches a file cut short as well as one with bytes left over at its end.
  if (frame != bytes.size()) {
    s.problem = "frame of " + std::to_string(frame) + " bytes in a file of " + std::to_string(bytes.size());
    return s;
  }
  try {
    Diag_capture quiet([](std::string_view) {});
    s.document = Persist::of_string(bytes);
  } catch (const std::exception &e) {
    s.problem = std::string("does not decode: ") + e.what();
  }
  return s;
}

Stored read_stored(const std::string &path) {
  auto bytes = read_file(path);
  if (!bytes) return Stored{std::nullopt, "no file " + path};
  return decode_stored(*bytes);
}

std::string doc_line(const Persist::Document &document) {
  return sexp::list({Sexp::atom("doc"), Persist::to_sexp(document)}).to_string_hum();
}

// Returns the last document that could be decoded, whether or not it was the wanted one, so
// callers must check it again and can show it in a failure message. Nothing is returned if none
// was ever decoded.
std::optional<Persist::Document> wait_for_document(const std::string &path,
                                                   const std::function<bool(const Persist::Document &)> &wanted,
                                                   Millis timeout) {
  std::optional<Persist::Document> last;
  poll_until(
      [&] {
        Stored s = read_stored(path);
        // A read that finds no file or an undecodable one keeps the document seen before, so a
        // passing bad state does not end the wait.
        if (s.document) last = s.document;
        return last && wanted(*last);
      },
      timeout, Millis(20));
  return last;
}

bool wait_for_document_equal(const std::string &path, const Persist::Document &expected, Millis timeout) {
  auto last = wait_for_document(
      path, [&](const Persist::Document &d) { return d == expected; }, timeout);
  return last && *last == expected;
}

// ---- Screenshots -----------------------------------------------------------------------------

bool Image::save_ppm(const std::string &path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(out);
}

std::optional<Image> screenshot(const std::string &window) {
  if (window.empty()) return std::nullopt;
  Command_result r = shell("import -window " + window + " -depth 8 ppm:-");
  if (r.status != 0) return std::nullopt;
  // P6, width, height, maximum value (each after blanks or comments), one blank, the pixels.
  const std::string &d = r.out;
  std::size_t i = 0;
  auto token = [&]() -> std::string {
    for (;;) {
      while (i < d.size() && std::isspace(static_cast<unsigned char>(d[i]))) ++i;
      // A comment runs to the end of its line; blanks and further comments after it are skipped in
      // the next round.
      if (i < d.size() && d[i] == '#') {
        while (i < d.size() && d[i] != '\n') ++i;
        continue;
      }
      break;
    }
    std::size_t start = i;
    while (i < d.size() && !std::isspace(static_cast<unsigned char>(d[i]))) ++i;
    return d.substr(start, i - start);
  };
  if (token() != "P6") return std::nullopt;
  Image img;
  try {
    img.width = std::stoi(token());
    img.height = std::stoi(token());
    // A maximum of 255 means one byte per colour value; a larger one than that would mean two.
    if (std::stoi(token()) != 255) return std::nullopt;
  } catch (const std::exception &) {
    return std::nullopt;
  }
  // Skips exactly one blank: the first pixel bytes may themselves have the value of a blank, so
  // skipping more would eat into the picture.
  ++i;
  const std::size_t size = static_cast<std::size_t>(img.width) * img.height * 3;
  if (img.width <= 0 || img.height <= 0 || d.size() - i != size) return std::nullopt;
  img.rgb.assign(d.begin() + static_cast<std::ptrdiff_t>(i), d.end());
  return img;
}

// Takes pictures until two in a row are equal. At the timeout the latest one is returned even if
// the window was still changing, and nothing if that last attempt failed.
std::optional<Image> settled_shot(const std::string &window, Millis timeout) {
  std::optional<Image> last, now;
  poll_until(
      [&] {
        last = std::move(now);
        now = screenshot(window);
        return last && now && last->rgb == now->rgb;
      },
      timeout, Millis(150));
  return now;
}

bool same_page(const Image &a, const Image &b) {
  if (a.width != b.width || a.height != b.height) return false;
  const auto row = static_cast<std::ptrdiff_t>(a.width) * 3;
  // The columns at the right edge are left out, so that a change in the scrollbar does not count
  // as a change of the page.
  const auto kept = static_cast<std::ptrdiff_t>(std::max(0, a.width - scrollbar_strip)) * 3;
  for (int y = 0; y < a.height; ++y)
    if (!std::equal(a.rgb.begin() + y * row, a.rgb.begin() + y * row + kept, b.rgb.begin() + y * row)) return false;
  return true;
}

// The share of rows in which the later picture shows what the earlier one had `shift` rows further
// down, over the 400 rows below `top`. A shift of 40 compares 360 rows; 400 or more leaves none
// and gives 0. Both pictures need the same width and must reach down to top + 400.
double rows_matching_shift(const Image &before, const Image &after, int top, int shift) {
  int same = 0, total = 0;
  const std::ptrdiff_t kept = static_cast<std::ptrdiff_t>(after.width - scrollbar_strip) * 3;
  for (int y = top; y + shift < top + 400; ++y) {
    ++total;
    const auto row = after.rgb.begin() + static_cast<std::ptrdiff_t>(y) * after.width * 3;
    if (std::equal(row, row + kept, before.rgb.begin() + static_cast<std::ptrdiff_t>(y + shift) * before.width * 3))
      ++same;
  }
  return total ? static_cast<double>(same) / total : 0.0;
}

// Walks down one column just left of the scrollbar strip to the first white pixel that has a
// non-white one above it, and returns its row. It gives -1 when there is no such edge, which
// callers must check.
int content_top(const Image &image) {
  const int x = image.width - scrollbar_strip - 2;
  const Rgb white{255, 255, 255};
  for (int y = 1; y < image.height; ++y)
    if (image.at(x, y) == white && !(image.at(x, y - 1) == white)) return y;
  return -1;
}

Box bounding_box(const Image &image, int y0, int y1, const std::function<bool(Rgb)> &match) {
  // The limits start inverted, so the first match sets all four, and x_max still at -1 means
  // nothing matched.
  int x_min = image.width, y_min = image.height, x_max = -1, y_max = -1;
  for (int y = std::max(0, y0); y < std::min(y1, image.height); ++y)
    for (int x = 0; x < image.width - scrollbar_strip; ++x)
      if (match(image.at(x, y))) {
        x_min = std::min(x_min, x), y_min = std::min(y_min, y);
        x_max = std::max(x_max, x), y_max = std::max(y_max, y);
      }
  if (x_max < 0) return {};
  // Both ends are inside the box, hence the 1: columns 10 to 12 are 3 wide.
  return {x_min, y_min, x_max - x_min + 1, y_max - y_min + 1};
}

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Marks the columns that hold dark pixels between rows y0 and y1, which must lie inside the
// picture, then joins them into words. Both numbers of a pair are columns of the word.
std::vector<std::pair<int, int>> words_on_line(const Image &img, int y0, int y1, int min_gap) {
  std::vector<bool> dark(img.width, false);
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Grey text pixels, not the blue caret.
      Rgb c = img.at(x, y);
      // The brightest channel decides, so the caret's blue, at 255, stays out although its red is
      // 0.
      if (std::max({c.r, c.g, c.b}) < 200) dark[x] = true;
    }
  std::vector<std::pair<int, int>> words;
  int gap = min_gap;
  for (int x = 0; x < img.width; ++x) {
    if (!dark[x]) {
      ++gap;
      continue;
    }
    // With min_gap 5, dark columns 10, 11, 14 and 20 give (10, 14) and (20, 20): two light columns
    // are a gap between letters, five one between words.
    if (gap >= min_gap || words.empty())
      words.push_back({x, x});
    else
      words.back().second = x;
    gap = 0;
  }
  return words;
}

// ---- The fixture -----------------------------------------------------------------------------

void E2e_test::SetUp() {
  // A machine without the tools skips the test, while a missing editor below fails it, since then
  // there is nothing to test.
  if (auto missing = missing_tools(); !missing.empty()) {
    std::string names;
    for (const auto &m : missing) names += " " + m;
    GTEST_SKIP() << "not installed:" << names;
  }
  ASSERT_EQ(::access(program_path().c_str(), X_OK), 0) << "no program at " << program_path();
  dir_ = std::make_unique<Temp_dir>();
  data_home_ = *dir_ / "data";
  xvfb_ = std::make_unique<Xvfb>();
  if (!xvfb_->ok()) GTEST_SKIP() << "Xvfb did not start";
}

void E2e_test::TearDown() {
  // Programs go while their display still exists; the server's end then restores DISPLAY.
  programs_.clear();
  xvfb_.reset();
  const char *keep = std::getenv("PENLARK_E2E_KEEP");
  // dir_ is null when SetUp skipped early, as TearDown runs even then. A failed test keeps its
  // files, and PENLARK_E2E_KEEP set to anything but "0" or nothing keeps them too.
  if (dir_ && (HasFailure() || (keep && *keep && std::string(keep) != "0"))) {
    dir_->keep();
    std::cerr << "kept for inspection: " << dir_->path() << "\n";
  }
  dir_.reset();
}

// Each start on the same data directory finds what an earlier one stored. programs_ owns the
// result, so the pointer holds until TearDown. A null return has already been recorded as a
// failure; with wait false the program comes back at once, without a window to send keys to.
Program *E2e_test::start(Program_options options, bool wait) {
  // Numbered, so that each start has an output file of its own and the logs of earlier ones are
  // kept.
  const std::string out = scratch("out-" + std::to_string(++starts_) + ".txt");
  programs_.push_back(std::make_unique<Program>(data_home_, out, options));
  Program *p = programs_.back().get();
  if (!wait) return p;
  if (!p->wait_for_output("(doc", Millis(30000))) {
    ADD_FAILURE() << "no document line at start-up; stdout:\n" << p->output() << "\nstderr:\n" << p->errors();
    return nullptr;
  }
  if (p->wait_for_window(Millis(30000)).empty()) {
    ADD_FAILURE() << "no focused Penlark window; stdout:\n" << p->output() << "\nstderr:\n" << p->errors();
    return nullptr;
  }
  return p;
}

// The picture also goes to the scratch directory for a look after a failure; a name used twice
// overwrites the first.
std::optional<Image> E2e_test::shot(const Program &program, const std::string &name) {
  auto img = screenshot(program.window());
  if (img) img->save_ppm(scratch(name + ".ppm"));
  return img;
}

}  // namespace penlark::e2e
