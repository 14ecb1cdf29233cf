// Composed characters under GTK's own simple input method: a dead key then a letter types one
// accented letter, committed to the document as one character. The X server's keyboard gets a
// layout with dead keys (US international: the apostrophe key is dead_acute) before the
// program starts, so the program reads that layout from the start. Skipped without setxkbmap.
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

using Compose_e2e = E2e_test;

TEST_F(Compose_e2e, ADeadKeyThenALetterTypesOneAccentedLetter) {
  if (shell("command -v setxkbmap").status != 0) GTEST_SKIP() << "not installed: setxkbmap";
  ASSERT_EQ(shell("setxkbmap -layout us -variant intl").status, 0);
  Program_options options;
  options.environment = {"GTK_IM_MODULE=gtk-im-context-simple"};
  Program *p = start(options);
  ASSERT_NE(p, nullptr);

  ASSERT_TRUE(type_text("caf"));
  ASSERT_TRUE(keys("dead_acute e"));
  ASSERT_TRUE(type_text(" ok"));
  const Document expected{"café ok", {{8, 8}}};
  EXPECT_TRUE(wait_for_document_equal(store(), expected))
      << "stored: "
      << (read_stored(store()).document ? Persist::to_sexp(*read_stored(store()).document).to_string()
                                        : read_stored(store()).problem);

  // One character: a single BackSpace after moving before " ok" removes the whole "é".
  ASSERT_TRUE(keys("Left Left Left BackSpace"));
  EXPECT_TRUE(wait_for_document_equal(store(), Document{"caf ok", {{3, 3}}}));

  // Another dead key of the layout (Shift on the same key), then a letter.
  ASSERT_TRUE(keys("dead_diaeresis u"));
  EXPECT_TRUE(wait_for_document_equal(store(), Document{"caf\xC3\xBC ok", {{5, 5}}}));
}

}  // namespace
}  // namespace penlark::e2e
