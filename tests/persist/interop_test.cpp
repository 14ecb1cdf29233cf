// Files written here read with the Cap'n Proto tool, and messages the tool makes read here.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>

#include "persist/persist.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

using persist_test::Lines;
using persist_test::read_whole;
using persist_test::Scratch_dir;
using persist_test::write_whole;

// Runs a shell command and returns its standard output; fails the test on a non-zero status.
std::string run(const std::string &command) {
  std::string out;
  FILE *pipe = ::popen(command.c_str(), "r");
  // A function that returns a value cannot use the fatal assertions, which return void, so
  // failures are recorded and the caller goes on with whatever output was read.
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the shell and yields a wait status, not an exit code, hence the WIFEXITED and
  // WEXITSTATUS pair; death by a signal fails too.
  int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return out;
}

// GTEST_SKIP returns from SetUp and keeps the test body from running, so a body can rely on both
// the tool and a filled schema path.
class Capnp_tool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *source = std::getenv("PENLARK_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "PENLARK_SOURCE_DIR is not set";
    if (std::system("command -v capnp >/dev/null 2>&1") != 0) GTEST_SKIP() << "the capnp tool is not installed";
    schema = std::string(source) + "/persist/storage.capnp";
  }
  std::string schema;
  Scratch_dir dir;
};

TEST_F(Capnp_tool, DecodesASavedFile) {
  std::string path = dir / "v1.data";
  Lines quiet;
  Store store = create(path);
  // The text holds a two-byte character, a newline and quotes, and the numbers include a negative
  // anchor and the largest 64-bit extent, so escaping and signedness both show in the decoded
  // text.
  save(store, Document{"caf\xc3\xa9\nsecond \"line\"", {{123, 456}, {-7, 9223372036854775807}}});
  std::string decoded = run("capnp decode --short '" + schema + "' StoredDocument < '" + path + "'");
  EXPECT_EQ(decoded,
            "(selections = [(anchor = 123, extent = 456), (anchor = -7, extent = 9223372036854775807)], "
            "contents = \"caf\xc3\xa9\\nsecond \\\"line\\\"\")\n");
}

TEST_F(Capnp_tool, DecodesAnEmptyDocument) {
  std::string path = dir / "v1.data";
  // The bytes come straight from to_string, with no store involved. Both fields must still be
  // printed, so empty values may not be dropped from the message.
  write_whole(path, to_string(Document{"", {}}));
  EXPECT_EQ(run("capnp decode --short '" + schema + "' StoredDocument < '" + path + "'"),
            "(selections = [], contents = \"\")\n");
}

// The tool's messages, in one segment and cut into many small ones (far pointers between
// them), read back through the store.
TEST_F(Capnp_tool, EncodedMessagesLoad) {
  std::string text = dir / "message.txt";
  write_whole(
      text,
      "(selections = [(anchor = 5, extent = 2), (anchor = 9223372036854775807, extent = -9223372036854775808)], "
      "contents = \"para one\\npara two \\xc3\\xa9\")");
  Document expected{"para one\npara two \xc3\xa9", {{5, 2}, {INT64_MAX, INT64_MIN}}};
  // The first pass leaves the tool's default segment size; the second asks for segments of two
  // words, which forces the far pointers.
  for (const char *options : {"", "--segment-size=2"}) {
    std::string path = dir / "v1.data";
    std::string bytes =
        run(std::string("capnp encode ") + options + " '" + schema + "' StoredDocument < '" + text + "'");
    write_whole(path, bytes);
    Lines lines;
    EXPECT_EQ(of_string(bytes), expected) << options;
    Store store = create(path);
    EXPECT_EQ(get(store), expected) << options;
    // of_string logs the selections once, then create logs them again while loading and adds the
    // document line: 1 + 2 = 3. This is fatal on mismatch because the next check indexes the first
    // line.
    ASSERT_EQ(lines.lines().size(), 3u);
    // The human-readable layout wraps the long line.
    EXPECT_EQ(
        lines.lines()[0],
        "(selections\n  (((anchor 5) (extent 2))\n    ((anchor 9223372036854775807) (extent -9223372036854775808))))");
  }
}

TEST_F(Capnp_tool, MessageWithoutContentsLoadsEmpty) {
  std::string text = dir / "message.txt";
  write_whole(text, "(selections = [(anchor = 1, extent = 1)])");
  Lines lines;
  // The absent field is a null pointer, which reads as empty text. The extra parentheses keep the
  // commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(of_string(run("capnp encode '" + schema + "' StoredDocument < '" + text + "'")), (Document{"", {{1, 1}}}));
}

}  // namespace
}  // namespace penlark::Persist
