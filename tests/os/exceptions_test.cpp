// The callback guard's report and exit status.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "os/exceptions.h"
#include "tests/support/child_process.h"

namespace penlark::os {
namespace {

// Checks that the callback guard passes a result through, and that it turns an escaping exception
// into a report followed by the end of the process. The report's text is compared directly, while
// the ending is observed from a child process because it would take the test runner with it. The
// name passed to the guard appears in the report's first line. The exit hook is a static setting,
// so it is set only inside a child.
TEST(Guard, ReturnsTheResultWhenNothingEscapes) {
  EXPECT_EQ(Exceptions::catch_("x", [] { return 42; }), 42);
  int calls = 0;
  Exceptions::catch_("x", [&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

// The layout is the heading, an empty line, the error indented by four spaces, and then the
// backtrace with one more newline.
TEST(Guard, ReportFormat) {
  Error e("duplicate selection id", {{"key", sexp::of_int(3)}});
  EXPECT_EQ(Exceptions::report("window draw handler", e),
            "Uncaught exception in window draw handler:\n\n    (\"duplicate selection id\" (key 3))\n" + e.backtrace() +
                "\n");
  EXPECT_FALSE(e.backtrace().empty());
  // A long error prints indented over several lines.
  Error big("a rather long message that will not fit",
            {{"first_field", Sexp::atom(std::string(40, 'x'))}, {"second_field", Sexp::atom(std::string(40, 'y'))}});
  std::string r = Exceptions::report("n", big);
  EXPECT_EQ(r.substr(0, 18), "Uncaught exception");
  // Looking for the multi-line form would prove little if the error fitted on one line, so the
  // next check requires a newline in it.
  EXPECT_NE(r.find("    " + big.to_sexp().to_string_hum(2) + "\n"), std::string::npos);
  EXPECT_NE(big.to_sexp().to_string_hum(2).find('\n'), std::string::npos);
  // Other exceptions have no backtrace: the report ends with an empty line.
  EXPECT_EQ(Exceptions::report("n", std::runtime_error("bad thing")),
            "Uncaught exception in n:\n\n    \"bad thing\"\n\n");
}

TEST(Guard, EscapingErrorIsReportedAndExitsWithStatusTwo) {
  auto r = testing::run_in_child([] {
    std::fputs("before\n", stdout);  // buffered output is not lost
    Exceptions::catch_("window draw handler", [] {
      throw Error("duplicate selection id", {{"key", sexp::of_int(3)}});
    });
    std::fputs("not reached\n", stdout);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 2);
  // "before\n" fills positions 0 to 6, so searching from 7 finds the end of the second line, and
  // the added 1 keeps its newline.
  EXPECT_EQ(r.output.substr(0, r.output.find('\n', 7) + 1), "before\nUncaught exception in window draw handler:\n");
  EXPECT_NE(r.output.find(":\n\n    (\"duplicate selection id\" (key 3))\n"), std::string::npos);
  EXPECT_EQ(r.output.find("not reached"), std::string::npos);
  EXPECT_EQ(r.output.substr(r.output.size() - 2), "\n\n");
}

// An int is no std::exception and has no message, so a fixed text stands in for it. There is no
// backtrace either, which allows comparing the whole output.
TEST(Guard, AnyExceptionEndsTheProcess) {
  auto r = testing::run_in_child([] { Exceptions::catch_("text field replace handler", [] { throw 5; }); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, "Uncaught exception in text field replace handler:\n\n    \"unknown exception\"\n\n");
}

TEST(Guard, AHookRunsAfterTheReportInsteadOfTheExit) {
  // What a fuzzer installs: the report is written, then the hook ends the process its own way.
  auto r = testing::run_in_child([] {
    Exceptions::before_exit = [] {
      std::fputs("hook\n", stdout);
      std::fflush(stdout);
      // _Exit does not flush stdio, so the hook flushes first or its line could be lost. Status 7
      // in place of 2 shows that the guard's own exit was not reached.
      std::_Exit(7);
    };
    Exceptions::catch_("menu item callback", [] { throw std::runtime_error("bad"); });
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.output, "Uncaught exception in menu item callback:\n\n    bad\n\nhook\n");
}

}  // namespace
}  // namespace penlark::os
