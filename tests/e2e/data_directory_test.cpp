// The data directory taken from under the running program: removed, then made again and held
// by another editor. The program's next save may not go there; it ends with status 2, and the
// text it could not save is kept in a file of its own in the cache directory, which the report
// names.
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>

#include "persist/directory_lock.h"
#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;
using Data_directory_e2e = E2e_test;

// The value of the first "(saved_aside VALUE)" in the text (the report may break the line
// before the value), or "".
std::string saved_aside_in(const std::string &text) {
  const std::string key = "(saved_aside";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = text.find_first_not_of(" \n", at + key.size());
  return from == std::string::npos ? "" : text.substr(from, text.find(')', from) - from);
}

TEST_F(Data_directory_e2e, ASaveAnotherEditorRefusesIsKeptInTheCacheDirectory) {
  const std::string cache = scratch("cache");
  Program_options options;
  options.environment = {"XDG_CACHE_HOME=" + cache};
  Program *p = start(options);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(keys("a"));
  ASSERT_TRUE(wait_for_document_equal(store(), Document{"a", {{1, 1}}}));

  // Another editor starts on the directory made again in its place.
  std::filesystem::remove_all(data_home());
  const std::unique_ptr<Persist::Directory_lock> other = Persist::Directory_lock::take(data_home());
  ASSERT_TRUE(other);

  ASSERT_TRUE(keys("b"));
  const auto status = p->wait_exit(Millis(10000));
  ASSERT_TRUE(status) << "still running after the refused save";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << p->state();
  const std::string report = p->output();
  EXPECT_NE(report.find("Uncaught exception in"), std::string::npos) << report;
  EXPECT_NE(report.find("Resource temporarily unavailable"), std::string::npos) << report;

  const std::string kept = saved_aside_in(report);
  ASSERT_EQ(kept.rfind(cache + "/v1.data.", 0), 0u) << report;
  Stored aside = read_stored(kept);
  ASSERT_TRUE(aside.document) << aside.problem;
  EXPECT_TRUE(*aside.document == (Document{"ab", {{2, 2}}}));
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Nothing went into the directory the other editor holds.
  EXPECT_TRUE(std::filesystem::is_empty(data_home()));
}

}  // namespace
}  // namespace penlark::e2e
