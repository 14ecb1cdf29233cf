#include "ui/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace penlark::ui {
namespace {

TEST(Shared_text, KeepsEveryByteAndEndsWithNul) {
  const std::string with_nul("a\0b\xC3\xA9", 5);
  for (const std::string &s : {std::string(), std::string("x"), with_nul, std::string(100000, 'q')}) {
    const Shared_text t(s);
    EXPECT_EQ(t.view(), s);
    EXPECT_EQ(t.size(), s.size());
    EXPECT_EQ(t.data()[s.size()], '\0');
  }
}

TEST(Shared_text, CopiesShareTheBytesAndOutliveTheOriginal) {
  auto original = std::make_unique<Shared_text>(std::string("paragraph"));
  Shared_text copy = *original;
  Shared_text assigned;
  assigned = copy;
  EXPECT_TRUE(copy.same_bytes(*original));
  EXPECT_TRUE(assigned.same_bytes(*original));
  original.reset();
  EXPECT_EQ(copy, "paragraph");
  const Shared_text &itself = assigned;
  assigned = itself;  // self-assignment keeps the bytes
  EXPECT_EQ(assigned, "paragraph");
  Shared_text moved = std::move(copy);
  EXPECT_EQ(moved, "paragraph");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is ""
  assigned = std::move(moved);
  EXPECT_EQ(assigned, "paragraph");
}

// Snapshots are read and dropped on the saver's thread while the editor copies and drops the
// same texts: the count of holders must stay exact (run under the sanitizers, this catches a race).
TEST(Shared_text, HoldersCountedAcrossThreads) {
  const Shared_text text(std::string("shared by threads"));
  auto churn = [&] {
    for (int i = 0; i < 20000; ++i) {
      std::vector<Shared_text> copies(8, text);
      EXPECT_EQ(copies.back(), "shared by threads");
    }
  };
  std::thread other(churn);
  churn();
  other.join();
  EXPECT_EQ(text, "shared by threads");
}

}  // namespace
}  // namespace penlark::ui
