/*
 * Runs test code in a forked child, carries its findings back over a pipe as text, and records
 * directory trees as maps of path to description that can be compared. The child fills a Report,
 * encodes it and exits; the parent decodes the bytes and adds a failure for an abnormal end. The
 * mount helpers belong inside such a child, private_mounts first, because the later mounts rely on
 * the namespace it leaves behind. They return an error text, empty on success, which a test can
 * turn into a skip.
 */
#include "tests/hostile/sandbox.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>

namespace penlark::hostile {

// Hands `ok` back so that a body can stop where its later checks depend on this one.
bool Report::check(bool ok, const std::string &what) {
  if (!ok) failures_.push_back(what);
  return ok;
}

// One item a line: "S reason" or "F failure", newlines inside items escaped.
std::string Report::encode() const {
  auto line = [](char tag, const std::string &text) {
    std::string out(1, tag);
    out.push_back(' ');
    for (char c : text) {
      if (c == '\n') {
        // Backslashes are escaped too, so a real newline and a typed backslash followed by n stay
        // distinct: the first becomes \n, the second \\n.
        out += "\\n";
      } else if (c == '\\') {
        out += "\\\\";
      } else {
        out.push_back(c);
      }
    }
    out.push_back('\n');
    return out;
  };
  std::string out;
  if (!skip_.empty()) out += line('S', skip_);
  for (const auto &f : failures_) out += line('F', f);
  return out;
}

Report Report::decode(const std::string &bytes) {
  Report r;
  std::istringstream in(bytes);
  std::string l;
  while (std::getline(in, l)) {
    if (l.size() < 2) continue;
    std::string text;
    // Text starts at index 2, after the tag and the space. An escape is consumed as a pair, so in
    // \\n the second backslash cannot start another escape.
    for (std::size_t i = 2; i < l.size(); ++i) {
      if (l[i] == '\\' && i + 1 < l.size()) {
        text.push_back(l[i + 1] == 'n' ? '\n' : l[i + 1]);
        ++i;
      } else {
        text.push_back(l[i]);
      }
    }
    if (l[0] == 'S') r.skip_ = text;
    if (l[0] == 'F') r.failures_.push_back(text);
  }
  return r;
}

Report in_child(const std::function<void(Report &)> &body) {
  int fds[2];
  if (::pipe(fds) != 0) {
    Report r;
    r.check(false, std::string("pipe: ") + std::strerror(errno));
    return r;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Report r;
    // Exceptions must end here: one that escaped would unwind into the child's copy of the
    // caller's frames and carry on running the parent's code.
    try {
      body(r);
    } catch (const std::exception &e) {
      r.check(false, std::string("exception in the child: ") + e.what());
    } catch (...) {
      r.check(false, "exception of unknown type in the child");
    }
    std::string out = r.encode();
    std::size_t done = 0;
    // A pipe may accept only part of a long report, so the rest is sent from `done` onwards.
    while (done < out.size()) {
      ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // Read to end of file before waiting: a child whose report exceeds the pipe's capacity blocks in
  // write until someone reads. End of file arrives only once the parent's own write end is closed.
  std::string bytes;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Report r = Report::decode(bytes);
  if (pid < 0) r.check(false, "fork failed");
  // The report is sent after the body ends, so a child killed midway delivers none of its recorded
  // failures, and this status is the only trace.
  if (pid > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    r.check(false, WIFSIGNALED(status) ? "the child died from signal " + std::to_string(WTERMSIG(status))
                                       : "the child exited with status " + std::to_string(WEXITSTATUS(status)));
  }
  return r;
}

namespace {
// Reads errno, so call it before anything else can overwrite the value.
std::string errno_text(const std::string &what) { return what + ": " + std::strerror(errno); }
}  // namespace

std::string private_mounts() {
  if (::unshare(CLONE_NEWNS) != 0) return errno_text("unshare(CLONE_NEWNS)");
  // Mounts made from here on stay in this namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno_text("making / private");
  return "";
}

std::string mount_tmpfs(const std::string &dir, const std::string &options) {
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return errno_text("mounting tmpfs on " + dir);
  }
  return "";
}

std::string make_read_only(const std::string &dir) {
  // Two steps, because Linux ignores MS_RDONLY when a bind mount is first made. The remount then
  // affects this mount alone, not the underlying file system.
  if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return errno_text("bind mount of " + dir);
  if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return errno_text("read-only remount of " + dir);
  }
  return "";
}

namespace {

void walk(const std::string &root, const std::string &rel, Snapshot &out) {
  std::string path = rel.empty() ? root : root + "/" + rel;
  struct stat st {};
  // lstat describes a link itself, so links are never followed out of the tree. An entry that
  // cannot be examined is left out.
  if (::lstat(path.c_str(), &st) != 0) return;
  std::ostringstream d;
  // The octal mode includes the type bits, as in 100644 for a plain file. The inode reveals a file
  // replaced by an identical one.
  d << std::oct << st.st_mode << std::dec << " size " << st.st_size << " blocks " << st.st_blocks << " mtime "
    << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " inode " << st.st_ino;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    // readlink adds no terminating null, hence the explicit length.
    if (n >= 0) d << " -> " << std::string(target, static_cast<std::size_t>(n));
  } else if (S_ISREG(st.st_mode) && st.st_size <= (1 << 20)) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // std::hash need only agree within one run of a program, so compare snapshots taken in the
    // same run.
    d << " bytes " << std::hash<std::string>{}(bytes.str());
  }
  out[rel.empty() ? "." : rel] = d.str();
  if (S_ISDIR(st.st_mode)) {
    if (DIR *dir = ::opendir(path.c_str())) {
      while (dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        walk(root, rel.empty() ? name : rel + "/" + name, out);
      }
      ::closedir(dir);
    }
  }
}

}  // namespace

Snapshot snapshot(const std::string &dir) {
  Snapshot s;
  walk(dir, "", s);
  return s;
}

// A rename from a to b shows as "removed a" and later "created b", since entries are matched by
// path alone.
std::string diff(const Snapshot &before, const Snapshot &after) {
  std::string out;
  for (const auto &[path, d] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      out += "removed " + path + "\n";
    } else if (it->second != d) {
      out += "changed " + path + ": " + d + " => " + it->second + "\n";
    }
  }
  for (const auto &[path, d] : after) {
    if (!before.count(path)) out += "created " + path + ": " + d + "\n";
  }
  return out;
}

}  // namespace penlark::hostile
