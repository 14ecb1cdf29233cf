// The end of the process the application runs: status zero when the event loop ends, status two
// after the report when a save failed.
#include "bin/penlark.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "os/app.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

TEST_F(Editor_test, TheProcessExitsWithStatusZeroWhenTheEventLoopEnds) {
  auto result = run_in_child([] {
    Diag_capture to_stdout([](std::string_view line) { std::printf("%.*s\n", int(line.size()), line.data()); });
    run([] { return start_up(os::App::application_support_directory()); });
  });
  EXPECT_EQ(result.status, 0);
  // The document is read once the application is set up, before launching finishes.
  const std::size_t doc = result.output.find("(doc ");
  const std::size_t launched = result.output.find("(keyboard_enabled false)");
  EXPECT_NE(doc, std::string::npos) << result.output;
  EXPECT_NE(launched, std::string::npos) << result.output;
  EXPECT_LT(doc, launched) << result.output;
}

TEST_F(Editor_test, AFailedSaveEndsTheProcessWithStatusTwoAfterTheReport) {
  const std::string moved = dir_.path() + ".moved";
  auto result = run_in_child([&] {
    start();
    type("a");
    finish_saving();
    // The data directory goes away and a plain file takes its place: no save can succeed.
    std::filesystem::rename(dir_.path(), moved);
    write_file(dir_.path(), "not a directory");
    type("b");
    finish_saving();
    std::printf("still running\n");
  });
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("Uncaught exception in text field replace handler:"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("still running"), std::string::npos);
  // The last save that succeeded is intact.
  EXPECT_EQ(Persist::of_string(read_file(moved + "/v1.data")), doc("a", {{1, 1}}));

  std::filesystem::remove(dir_.path());
  std::filesystem::rename(moved, dir_.path());
}

}  // namespace
}  // namespace penlark::editor::testing
