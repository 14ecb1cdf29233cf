// Hostile surroundings for tests: a forked child that reports back, a private mount namespace
// with tmpfs and read-only mounts in it, and snapshots of directory trees.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace penlark::hostile {

// What a child found: its failed checks, or why it could not set its surroundings up.
class Report {
 public:
  // Records `what` as a failure unless `ok`.
  bool check(bool ok, const std::string &what);
  // The surroundings cannot be made here (no mount permission, ...): the test is skipped.
  void skip(const std::string &why) { skip_ = why; }

  const std::vector<std::string> &failures() const { return failures_; }
  const std::string &skipped() const { return skip_; }
  std::string encode() const;
  static Report decode(const std::string &bytes);

 private:
  std::vector<std::string> failures_;
  std::string skip_;
};

// Runs `body` in a forked child and returns its report. A child that crashes or dies from a
// signal shows as a failure.
Report in_child(const std::function<void(Report &)> &body);

// In a child: a mount namespace of its own whose mounts never reach the parent. Returns an
// empty string, or why it cannot be had.
std::string private_mounts();
// In a child with private mounts: a tmpfs on `dir` with the given mount options
// ("size=64k,nr_inodes=8"). Empty string, or the error.
std::string mount_tmpfs(const std::string &dir, const std::string &options);
// In a child with private mounts: `dir` read-only from now on. Empty string, or the error.
std::string make_read_only(const std::string &dir);

// Everything under a directory: relative path -> type, mode, size, modification time, link
// target, and the bytes of small regular files. Two equal snapshots mean nothing was
// created, removed or changed there.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string &dir);
// The differences, one line each ("" when equal).
std::string diff(const Snapshot &before, const Snapshot &after);

}  // namespace penlark::hostile
