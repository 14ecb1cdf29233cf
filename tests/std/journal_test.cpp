// Recognising the journal's stream from JOURNAL_STREAM.
#include <gtest/gtest.h>

#include "std/journal.h"

namespace penlark {
namespace {

TEST(Journal, NamesOnlyTheStreamWithThatDeviceAndInode) {
  const struct {
    const char *value;
    bool named;
  } cases[] = {
      {"2049:123456", true},   {"2049:123457", false},
      {"2048:123456", false},  {"2049:123456:1", false},
      {"2049123456", false},   {":123456", false},
      {"2049:", false},        {"-2049:123456", false},
      {" 2049:123456", false}, {"", false},
  };
  // Rows are tried against device 2049 and inode 123456, and a neighbouring number, extra field,
  // missing part, sign or leading space must not match. Quotes make an empty value visible in a
  // failure.
  for (const auto &c : cases) EXPECT_EQ(names_stream(c.value, 2049, 123456), c.named) << '"' << c.value << '"';
}

}  // namespace
}  // namespace penlark
