// The byte form of the stored document: layout, framing, decoding errors, round trips.
#include <gtest/gtest.h>

#include <capnp/message.h>
#include <capnp/serialize.h>

#include <climits>
#include <cstring>
#include <random>

#include "persist/persist.h"
#include "persist/storage.h"
#include "std/error.h"
#include "tests/persist/test_util.h"

namespace penlark::Persist {
namespace {

using persist_test::Lines;
namespace wire = persist_test::wire;

std::uint32_t le32_at(const std::string &b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::uint64_t word_at(const std::string &b, std::size_t at) {
  std::uint64_t v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

std::string message_bytes(capnp::MessageBuilder &message) {
  kj::Array<capnp::word> flat = capnp::messageToFlatArray(message);
  return std::string(reinterpret_cast<const char *>(flat.begin()), flat.size() * sizeof(capnp::word));
}

// The error's message, or "no error".
std::string decode_error(std::string_view bytes) {
  try {
    of_string(bytes);
  } catch (const Error &e) {
    EXPECT_TRUE(e.fields().empty()) << e.what();
    return e.message();
  }
  return "no error";
}

TEST(Stored_forms, PrintAsRecords) {
  EXPECT_EQ(to_sexp(Stored_selection{123, -4}).to_string(), "((anchor 123) (extent -4))");
  EXPECT_EQ(to_sexp(Document{"hello world", {{1, 2}, {3, 3}}}).to_string(),
            "((contents \"hello world\") (selections (((anchor 1) (extent 2)) ((anchor 3) (extent 3)))))");
  EXPECT_EQ(to_sexp(Document{"abc", {}}).to_string(), "((contents abc) (selections ()))");
  EXPECT_EQ(to_sexp(Document{"", {}}).to_string(), "((contents \"\") (selections ()))");
  EXPECT_EQ(to_sexp(Document{"a\nb", {}}).to_string(), "((contents \"a\\nb\") (selections ()))");
}

TEST(Stored_forms, EqualitySeesContentsAndSelectionOrder) {
  Document a{"x", {{1, 2}, {3, 4}}};
  EXPECT_EQ(a, (Document{"x", {{1, 2}, {3, 4}}}));
  EXPECT_NE(a, (Document{"x", {{3, 4}, {1, 2}}}));
  EXPECT_NE(a, (Document{"y", {{1, 2}, {3, 4}}}));
  EXPECT_NE(a, (Document{"x", {{1, 2}}}));
}

// The root holds 0 data words and 2 pointers; each selection 2 data words and 0 pointers,
// anchor in bytes 0-7 and extent in bytes 8-15; contents is a byte list ending in NUL.
TEST(Stored_layout, WordsMatchTheSchema) {
  std::string b = to_string(Document{"hi", {{123, 456}, {-1, INT64_MAX}}});
  ASSERT_EQ(le32_at(b, 0), 0u) << "one segment";
  ASSERT_EQ(b.size(), 8 + 8 * std::size_t{le32_at(b, 4)});
  const std::size_t seg = 8;
  auto word = [&](std::size_t i) { return word_at(b, seg + 8 * i); };
  auto target = [&](std::size_t at, std::uint64_t ptr) {
    auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(ptr)) >> 2;
    return static_cast<std::size_t>(static_cast<std::int64_t>(at) + 1 + offset);
  };

  std::uint64_t root = word(0);
  EXPECT_EQ(root & 3, 0u) << "struct pointer";
  EXPECT_EQ(root >> 32, std::uint64_t{2} << 16) << "0 data words, 2 pointers";
  std::size_t root_at = target(0, root);

  std::uint64_t sels = word(root_at);
  EXPECT_EQ(sels & 3, 1u) << "list pointer";
  EXPECT_EQ((sels >> 32) & 7, 7u) << "composite list";
  EXPECT_EQ(sels >> 35, 4u) << "two elements of two words";
  std::size_t tag_at = target(root_at, sels);
  EXPECT_EQ(word(tag_at), wire::composite_tag(2, 2, 0));
  EXPECT_EQ(word(tag_at + 1), 123u);
  EXPECT_EQ(word(tag_at + 2), 456u);
  EXPECT_EQ(static_cast<std::int64_t>(word(tag_at + 3)), -1);
  EXPECT_EQ(static_cast<std::int64_t>(word(tag_at + 4)), INT64_MAX);

  std::uint64_t text = word(root_at + 1);
  EXPECT_EQ(text & 3, 1u);
  EXPECT_EQ((text >> 32) & 7, 2u) << "byte list";
  EXPECT_EQ(text >> 35, 3u) << "\"hi\" and its NUL";
  EXPECT_EQ(std::string(b.data() + seg + 8 * target(root_at + 1, text), 3), std::string("hi\0", 3));
}

TEST(Stored_layout, EmptyDocumentIsOneSegmentAndReadsBack) {
  Document empty{"", {}};
  std::string b = to_string(empty);
  EXPECT_EQ(le32_at(b, 0), 0u);
  EXPECT_EQ(b.size(), 8 + 8 * std::size_t{le32_at(b, 4)});
  Lines lines;
  EXPECT_EQ(of_string(b), empty);
  EXPECT_EQ(lines.lines(), std::vector<std::string>{"(selections ())"});
}

TEST(Stored_decode, UnsetListElementReadsAsZero) {
  capnp::MallocMessageBuilder message;
  auto root = message.initRoot<storage::StoredDocument>();
  auto list = root.initSelections(2);
  list[0].setAnchor(123);
  list[0].setExtent(456);
  root.setContents("x");
  Lines lines;
  Document d = of_string(message_bytes(message));
  EXPECT_EQ(d, (Document{"x", {{123, 456}, {0, 0}}}));
  EXPECT_EQ(lines.lines(),
            std::vector<std::string>{"(selections (((anchor 123) (extent 456)) ((anchor 0) (extent 0))))"});
}

TEST(Stored_decode, NullContentsAndNullSelectionsReadAsEmpty) {
  capnp::MallocMessageBuilder with_list;
  with_list.initRoot<storage::StoredDocument>().initSelections(1)[0].setExtent(7);
  Lines lines;
  EXPECT_EQ(of_string(message_bytes(with_list)), (Document{"", {{0, 7}}}));

  // The root struct with both pointers null.
  EXPECT_EQ(of_string(wire::frame({{wire::struct_ptr(0, 0, 2), 0, 0}})), (Document{"", {}}));
}

TEST(Stored_decode, BytesAfterTheFirstFrameAreIgnored) {
  Document first{"first", {{1, 1}}};
  Document second{"second", {{2, 2}}};
  Lines lines;
  EXPECT_EQ(of_string(to_string(first) + "trailing garbage \xff\xff\xff\xff"), first);
  EXPECT_EQ(of_string(to_string(first) + to_string(second)), first);
  EXPECT_EQ(lines.lines().size(), 2u);
}

// Bytes on a word boundary are read in place, others through an aligned copy: both read alike.
TEST(Stored_decode, FrameAtAnyAlignmentReadsAlike) {
  const Document d{std::string(1000, 'w') + "\n\xc3\xa9", {{3, 1}, {1002, 1002}}};
  const std::string frame = to_string(d);
  Lines lines;
  for (std::size_t shift = 0; shift < 8; ++shift) {
    const std::string padded = std::string(shift, '\0') + frame;
    EXPECT_EQ(of_string(std::string_view(padded).substr(shift)), d) << shift;
  }
}

// Bytes handed over become the contents (moved within them); they read as bytes viewed do, with
// the same line written, whatever lies around the contents in the frame.
TEST(Stored_decode, BytesHandedOverReadAsBytesViewed) {
  const std::vector<std::string> frames = {
      to_string(Document{"", {{0, 0}}}),
      to_string(Document{std::string("a\0b\n\xc3\xa9", 6), {{1, 2}, {0, 0}}}),
      to_string(Document{std::string(100000, 'x'), {}}) + "trailing bytes",
      wire::frame({{wire::struct_ptr(0, 0, 2), 0, 0}}),  // both pointers null
  };
  for (const std::string &frame : frames) {
    Lines viewed_lines;
    const Document viewed = of_string(std::string_view(frame));
    Lines handed_lines;
    std::string bytes = frame;
    const Document handed = of_string(std::move(bytes));
    EXPECT_EQ(handed, viewed);
    EXPECT_EQ(handed_lines.lines(), viewed_lines.lines());
  }
}

// A reader that trusted the library alone would mis-read these: the count 0xffffffff wraps
// to zero segments in 32 bits.
TEST(Stored_decode, FrameCheckRunsBeforeTheLibrary) {
  auto header = [](std::vector<std::uint32_t> words) {
    std::string out;
    for (std::uint32_t w : words) out.append(reinterpret_cast<const char *>(&w), 4);
    return out;
  };
  std::string one_word_segment = std::string(8, '\0');
  struct Case {
    const char *name;
    std::string bytes;
    const char *error;
  };
  const Case cases[] = {
      {"empty", "", "incomplete frame"},
      {"three bytes", std::string(3, '\0'), "incomplete frame"},
      {"one segment, no size word", header({0}), "incomplete frame"},
      {"size word, no segment", header({0, 1}), "incomplete frame"},
      {"segment larger than the input", header({0, 3}) + one_word_segment + one_word_segment, "incomplete frame"},
      {"two segments, padding missing", header({1, 1, 1}), "incomplete frame"},
      {"two segments, second cut short", header({1, 1, 1, 0}) + one_word_segment, "incomplete frame"},
      {"2^32 - 1 segments announced", header({0xfffffffe, 1, 1, 1}), "incomplete frame"},
      {"2^32 segments announced", header({0xffffffff}) + std::string(64, '\0'), "unsupported frame"},
      {"segment beyond the addressable size", header({0, 1u << 29}) + one_word_segment, "unsupported frame"},
      {"second segment beyond the addressable size", header({1, 1, 0xffffffff, 0}) + one_word_segment,
       "unsupported frame"},
  };
  for (const Case &c : cases) {
    Lines lines;
    EXPECT_EQ(decode_error(c.bytes), c.error) << c.name;
    EXPECT_TRUE(lines.lines().empty()) << c.name;
  }
}

TEST(Stored_decode, RandomGarbageIsRefused) {
  std::mt19937_64 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(1 + rng() % 512, '\0');
    for (char &c : bytes) c = static_cast<char>(rng());
    Lines lines;
    EXPECT_NE(decode_error(bytes), "no error") << "round " << round;
  }
}

// Messages inside a well-formed frame whose pointers are wrong: each raises the library's
// decoding error as the program's error, and nothing is read out of bounds.
TEST(Stored_decode, DamagedMessagesRaise) {
  using namespace wire;
  const std::uint64_t root = struct_ptr(0, 0, 2);
  struct Case {
    const char *name;
    std::string bytes;
    const char *mentions;  // a word of the library's description
  };
  const Case cases[] = {
      {"no root pointer", frame({{}}), "root"},
      {"root beyond the segment", frame({{struct_ptr(10, 0, 2)}}), "out-of-bounds"},
      {"far pointer to a missing segment", frame({{far_ptr(0, false, 5)}}), "unknown segment"},
      {"far pointer beyond its segment", frame({{far_ptr(9, false, 1)}, {root}}), "out-of-bounds"},
      {"double-far landing pad that is no far pointer", frame({{far_ptr(0, true, 1)}, {root, 0}, {0, 0, 0}}),
       "far pointer"},
      {"selections is a struct", frame({{root, struct_ptr(1, 0, 0), 0}}), "list"},
      {"contents is a list of words", frame({{root, 0, list_ptr(0, 5, 1), 0x41}}), "text"},
      {"contents without its NUL", frame({{root, 0, list_ptr(0, 2, 2), 0x4141}}), "NUL"},
      {"composite tag larger than its list", frame({{root, list_ptr(1, 7, 2), 0, composite_tag(5, 2, 0), 1, 2}}),
       "list"},
      {"list running past the segment", frame({{root, list_ptr(0, 7, 400), 0, composite_tag(200, 2, 0)}}),
       "out-of-bounds"},
  };
  for (const Case &c : cases) {
    Lines lines;
    std::string error = decode_error(c.bytes);
    EXPECT_NE(error, "no error") << c.name;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
  }
}

// A list of zero-sized elements claims millions of selections in a message of a few words.
// The library's default budget (64 MiB of reads) would let it through; the reader's budget
// follows the frame's own size.
TEST(Stored_decode, AmplifiedListHitsTheTraversalLimit) {
  using namespace wire;
  std::string bytes = frame({{struct_ptr(0, 0, 2), list_ptr(1, 7, 0), 0, composite_tag(4'000'000, 0, 0)}});
  std::string error = decode_error(bytes);
  EXPECT_NE(error.find("traversal limit"), std::string::npos) << error;
}

// Data the schema does not know (here a third root pointer holding a chain of 20000 nested
// structs) is never followed: the known fields decode.
TEST(Stored_decode, UnknownDeepDataIsNotFollowed) {
  using namespace wire;
  std::vector<std::uint64_t> seg{struct_ptr(0, 0, 3)};
  seg.push_back(0);                    // selections: null
  seg.push_back(list_ptr(1, 2, 3));    // contents: "ok"
  seg.push_back(struct_ptr(1, 0, 1));  // unknown: the chain
  seg.push_back(text_words("ok")[0]);
  for (int depth = 0; depth < 20000; ++depth) seg.push_back(struct_ptr(0, 0, 1));
  seg.push_back(0);
  Lines lines;
  EXPECT_EQ(of_string(frame({seg})), (Document{"ok", {}}));
}

TEST(Stored_round_trip, KeepsEveryByteAndInteger) {
  const Document cases[] = {
      {"", {}},
      {"", {{0, 0}}},
      {"h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\x89", {{1, 3}, {3, 1}}},
      {std::string("nul\0inside\nand \"quotes\" \\ (parens)", 35), {{5, 5}}},
      {"\xff\xfe not UTF-8", {{0, 2}}},
      {"x", {{INT64_MIN, INT64_MAX}, {-1, 0}, {7, 7}, {7, 7}}},
  };
  for (const Document &d : cases) {
    Lines lines;
    EXPECT_EQ(of_string(to_string(d)), d) << to_sexp(d).to_string();
  }
}

// Far beyond the library's default read budget and its first segment: the frame has more
// than one segment and reads back whole.
TEST(Stored_round_trip, LargeDocument) {
  Document d;
  std::mt19937 rng(7);
  while (d.contents.size() < 12 * 1024 * 1024) {
    d.contents += "paragraph " + std::to_string(rng()) + " \xc3\xa9\xe2\x82\xac with some words in it\n";
  }
  for (std::int64_t i = 0; i < 200000; ++i) d.selections.push_back({i * 3, i * 3 + 1});
  std::string b = to_string(d);
  EXPECT_GE(le32_at(b, 0), 1u) << "more than one segment";
  Lines lines;
  EXPECT_EQ(of_string(b), d);
  ASSERT_EQ(lines.lines().size(), 1u);
  const std::string &line = lines.lines()[0];
  EXPECT_EQ(line.rfind("(selections", 0), 0u);
  EXPECT_NE(line.find("((anchor 599997) (extent 599998))))"), std::string::npos);
}

// The frame the library makes of the joined contents set as one string: what the store wrote
// before it filled the contents from paragraphs.
std::string library_frame(const Document &d) {
  capnp::MallocMessageBuilder message;
  auto root = message.initRoot<storage::StoredDocument>();
  root.setContents(capnp::Text::Reader(d.contents.data(), d.contents.size()));
  auto list = root.initSelections(static_cast<capnp::uint>(d.selections.size()));
  for (capnp::uint i = 0; i < list.size(); ++i) {
    list[i].setAnchor(d.selections[i].anchor);
    list[i].setExtent(d.selections[i].extent);
  }
  kj::Array<capnp::word> words = capnp::messageToFlatArray(message);
  return std::string(reinterpret_cast<const char *>(words.begin()), words.size() * sizeof(capnp::word));
}

TEST(Stored_layout, ParagraphsGiveTheBytesOfTheJoinedContents) {
  std::vector<std::string> big;  // past the first segment: the contents get one of their own
  for (int i = 0; i < 3000; ++i) big.push_back(std::string(static_cast<std::size_t>(4000 + i % 7), 'a' + i % 26));
  const std::vector<std::vector<std::string>> cases = {{}, {""}, {"a"}, {"", ""}, {"ab", "", "c d\xc3\xa9"}, big};
  for (const auto &paragraphs : cases) {
    Document_parts parts;
    Document joined;
    for (const auto &p : paragraphs) {
      parts.paragraphs.emplace_back(p);
      if (&p != &paragraphs.front()) joined.contents += '\n';
      joined.contents += p;
    }
    parts.selections = {{0, 0}, {1, 2}};
    joined.selections = parts.selections;
    const std::string expected = library_frame(joined);
    EXPECT_EQ(to_string(parts), expected) << paragraphs.size() << " paragraphs";
    EXPECT_EQ(to_string(joined), expected) << paragraphs.size() << " paragraphs";
  }
}

}  // namespace
}  // namespace penlark::Persist
