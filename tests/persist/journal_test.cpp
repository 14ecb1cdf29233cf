// The journal's records read back onto the file they extend: every splice and selection as
// written, a torn or damaged tail dropped with the records before it kept, and nothing taken
// from a journal of another file or from a record that does not fit its contents.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "persist/journal.h"
#include "persist/piece_table.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

using persist_test::applied;


// A journal of `records` extending the file `file`.
std::string journal_of(const File_identity &file, const std::vector<Record> &records) {
  std::string out = journal_header(file);
  for (const Record &r : records) out += encode_record(r, file, out.size());
  return out;
}

const File_identity file{1234, 0x5eed};

const Document start{"one\ntwo\nthree", {{0, 0}}};

const std::vector<Record> three_records = {
    {{{3, 3, "!"}}, {{4, 4}}},                            // "one!\ntwo\nthree"
    {{{0, 1, ""}, {5, 8, "TWO\nand"}}, {{2, 9}, {0, 0}}},  // "ne!\nTWO\nand\nthree"
    {{{17, 17, "s"}}, {{18, 18}}},                        // at the very end
};

TEST(Journal, RecordsReplayInOrderOntoTheFileTheyExtend) {
  Document expected = start;
  for (const Record &r : three_records) expected = applied(expected, r);
  ASSERT_EQ(expected.contents, "ne!\nTWO\nand\nthrees");

  Document d = start;
  const std::string journal = journal_of(file, three_records);
  const Replayed r = replay(d, file, journal);
  EXPECT_TRUE(r.names_file);
  EXPECT_EQ(r.records, 3u);
  EXPECT_EQ(r.valid_end, journal.size());
  EXPECT_EQ(d, expected);
}

TEST(Journal, AJournalOfAnotherFileOrWithADamagedHeaderIsIgnored) {
  const std::string good = journal_of(file, three_records);
  std::string bad_check = good;
  bad_check[30] ^= 1;
  const struct {
    const char *name;
    File_identity read;
    std::string journal;
  } cases[] = {
      {"another size", {file.size + 1, file.hash}, good},
      {"another hash", {file.size, file.hash ^ 1}, good},
      {"header check", file, bad_check},
      {"not a journal", file, "PLJOURN2" + good.substr(8)},
      {"header cut short", file, good.substr(0, 31)},
      {"empty", file, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Document d = start;
    const Replayed r = replay(d, c.read, c.journal);
    EXPECT_FALSE(r.names_file);
    EXPECT_EQ(r.records, 0u);
    EXPECT_EQ(d, start);
  }
}

TEST(Journal, ATornTailIsDroppedAndTheRecordsBeforeItKept) {
  const std::string two = journal_of(file, {three_records[0], three_records[1]});
  const std::string all = journal_of(file, three_records);
  const Document after_two = applied(applied(start, three_records[0]), three_records[1]);
  // Every length the last record can be cut to, its header included.
  for (std::size_t cut = two.size(); cut < all.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Document d = start;
    const Replayed r = replay(d, file, std::string_view(all).substr(0, cut));
    EXPECT_EQ(r.records, 2u);
    EXPECT_EQ(r.valid_end, two.size());
    EXPECT_EQ(d, after_two);
  }
}

std::string le(std::uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return s;
}

TEST(Journal, ARecordThatDoesNotFitItsContentsEndsTheJournal) {
  // After the first record the contents are 14 bytes long ("one!\ntwo\nthree").
  const struct {
    const char *name;
    Record record;
  } cases[] = {
      {"splice past the end", {{{14, 15, "x"}}, {{0, 0}}}},
      {"start past the end", {{{20, 20, "x"}}, {{0, 0}}}},
      {"start after end", {{{5, 4, ""}}, {{0, 0}}}},
      {"splices overlapping", {{{2, 6, ""}, {5, 7, ""}}, {{0, 0}}}},
      {"splices out of order", {{{8, 9, ""}, {2, 3, ""}}, {{0, 0}}}},
      {"selection past the end", {{{0, 0, "ab"}}, {{17, 0}}}},
      {"huge offset", {{{~std::uint64_t{0} - 3, ~std::uint64_t{0}, ""}}, {{0, 0}}}},
  };
  const Document after_first = applied(start, three_records[0]);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Document d = start;
    const std::string journal = journal_of(file, {three_records[0], c.record, three_records[2]});
    const Replayed r = replay(d, file, journal);
    EXPECT_EQ(r.records, 1u);
    EXPECT_EQ(d, after_first);
  }
}

// A record of this body, framed as the format says (length, check under the record's seed).
std::string framed(const std::string &body, std::uint64_t offset) {
  return le(body.size(), 4) + le(XXH3_64bits_withSeed(body.data(), body.size(), file.hash + offset), 8) + body;
}

TEST(Journal, ARecordItselfWrittenAsTheFormatSaysReplays) {
  Document d = start;
  const std::string header = journal_header(file);
  const std::string body = le(1, 4) + le(3, 8) + le(3, 8) + le(1, 4) + "!" + le(1, 4) + le(4, 8) + le(4, 8);
  EXPECT_EQ(framed(body, header.size()), encode_record(three_records[0], file, header.size()));
  EXPECT_EQ(replay(d, file, header + framed(body, header.size())).records, 1u);
  EXPECT_EQ(d, applied(start, three_records[0]));
}

TEST(Journal, LengthsThatDoNotHoldEndTheJournal) {
  const std::string header = journal_header(file);
  const std::string selection = le(1, 4) + le(0, 8) + le(0, 8);
  // Bodies with valid checks whose counts and lengths do not fit the body.
  const struct {
    const char *name;
    std::string body;
  } cases[] = {
      {"splice count huge", le(0x7fffffffu, 4) + le(0, 8) + le(0, 8) + le(0, 4) + selection},
      {"splice count one more", le(2, 4) + le(0, 8) + le(0, 8) + le(0, 4) + selection},
      {"replacement longer than the body", le(1, 4) + le(0, 8) + le(0, 8) + le(0xffffffffu, 4) + "x" + selection},
      {"selection count huge", le(0, 4) + le(0xffffffffu, 4) + le(0, 8) + le(0, 8)},
      {"selection count short", le(0, 4) + le(2, 4) + le(0, 8) + le(0, 8)},
      {"bytes after the selections", le(0, 4) + selection + "z"},
      {"empty body", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Document d = start;
    const std::string bad = framed(c.body, header.size());
    const Replayed r =
        replay(d, file, header + bad + encode_record(three_records[0], file, header.size() + bad.size()));
    EXPECT_EQ(r.records, 0u);
    EXPECT_EQ(r.valid_end, header.size());
    EXPECT_EQ(d, start);
  }
}

TEST(Journal, ADamagedCheckOrLengthEndsTheJournal) {
  const std::string one = journal_of(file, {three_records[0]});
  const std::string record = encode_record(three_records[1], file, one.size());
  const Document after_first = applied(start, three_records[0]);
  const struct {
    const char *name;
    std::size_t at;
    std::string bytes;
  } cases[] = {
      {"length larger than the file", 0, le(0xfffffff0u, 4)},
      {"length one short", 0, le(record.size() - 12 - 1, 4)},
      {"check", 4, "X"},
      {"a byte of the body", 20, "#"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = record;
    damaged.replace(c.at, c.bytes.size(), c.bytes);
    Document d = start;
    const Replayed r = replay(d, file, one + damaged + encode_record(three_records[2], file, one.size() + record.size()));
    EXPECT_EQ(r.records, 1u);
    EXPECT_EQ(r.valid_end, one.size());
    EXPECT_EQ(d, after_first);
  }
}

TEST(Journal, ARecordMovedToAnotherPlaceDoesNotReplay) {
  // The second record written where the first belongs: its check is of its own place.
  const std::string header = journal_header(file);
  const std::string second_elsewhere = encode_record(three_records[1], file, header.size() + 100);
  Document d = start;
  EXPECT_EQ(replay(d, file, header + second_elsewhere).records, 0u);
  EXPECT_EQ(d, start);
}

// Many random records against applying them one by one to a string: the piece table and the
// contents put together in place give the same text.
TEST(Journal, ManyRandomRecordsReplayAsAppliedOneByOne) {
  std::mt19937_64 rng(31);
  Document expected{std::string(3000, 'a'), {{0, 0}}};
  for (std::size_t i = 0; i < expected.contents.size(); ++i) expected.contents[i] = static_cast<char>('a' + i % 26);
  Document d = expected;
  // Room for what the records add, as start-up reserves it.
  d.contents.reserve(d.contents.size() + 64 * 1024);
  const char *const buffer = d.contents.data();
  std::vector<Record> records;
  for (int k = 0; k < 400; ++k) {
    Record r;
    std::uint64_t at = 0;
    const int splices = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < splices && at <= expected.contents.size(); ++s) {
      const std::uint64_t left = expected.contents.size() - at;
      const std::uint64_t from = at + rng() % (left / 2 + 1);
      const std::uint64_t end = from + rng() % std::min<std::uint64_t>(expected.contents.size() - from + 1, 40);
      std::string text(rng() % 30, 'x');
      for (char &c : text) c = static_cast<char>('A' + rng() % 26);
      r.splices.push_back({from, end, text});
      at = end;
    }
    Document next = applied(expected, r);
    r.selections = {{static_cast<std::int64_t>(next.contents.size() / 2), 0}};
    expected = applied(expected, r);
    records.push_back(r);
  }
  const Replayed r = replay(d, file, journal_of(file, records));
  EXPECT_EQ(r.records, records.size());
  EXPECT_EQ(d, expected);
  EXPECT_EQ(d.contents.data(), buffer) << "the contents were copied to another buffer";
}

TEST(Piece_table, PiecesOfTheOriginalKeepItsOrder) {
  Piece_table t(10);
  t.replace(2, 4, 0, 3);  // 0 1 [a a a] 4 5 6 7 8 9
  t.replace(0, 0, 3, 1);  // [b] 0 1 a a a 4 ...
  t.replace(9, 12, 4, 0);
  std::string text = "0123456789";
  put_together(text, "aaab", t.pieces());
  EXPECT_EQ(text, "b01aaa456");
  EXPECT_EQ(t.size(), 9u);
}

}  // namespace
}  // namespace penlark::Persist
