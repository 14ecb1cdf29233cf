// A scratch directory for one test, removed with everything in it when the test is done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace penlark::testing {

class Temp_dir {
 public:
  // A fresh directory named "<prefix>-XXXXXX" under `base` (by default the system's temporary
  // directory, which honours TMPDIR).
  explicit Temp_dir(std::string_view prefix = "penlark", const std::filesystem::path &base = {}) {
    const std::filesystem::path where = base.empty() ? std::filesystem::temp_directory_path() : base;
    std::string pattern = (where / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~Temp_dir() {
    if (keep_) return;
    std::error_code ec;
    // Directories a test made read-only must become writable again to be removed.
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  Temp_dir(const Temp_dir &) = delete;
  Temp_dir &operator=(const Temp_dir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Leaves the directory in place (for looking at after a failure).
  void keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace penlark::testing
