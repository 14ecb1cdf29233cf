/*
 * Pins the exact text of s-expressions, in one-line and wrapped form, and the errors and
 * diagnostics built on them. Atom escaping is checked first against a table and then against a
 * simple per-byte reference, which every byte value is run through. Later tests nest atoms into
 * lists and records and compare the whole output. The closing tests follow the same text into
 * Error::what() and into a diagnostic capture, which collects lines only while it is in scope.
 */
#include "std/sexp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "std/diag.h"
#include "std/error.h"

namespace penlark {
namespace {

// A lone | or # stays bare, as in a|b#c, but the pairs #| and |# force quotes. Control bytes
// without a short escape, and bytes from 127 up, print as three decimal digits, so 0xC3 becomes
// \195.
TEST(Sexp, AtomQuotingAndEscapes) {
  struct Case {
    std::string atom;
    std::string printed;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\n", "\"\\n\""},
      {"tab\there", "\"tab\\there\""},
      {"(x)", "\"(x)\""},
      {"a;b", "\"a;b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\xc3\xa9", "\"\\195\\169\""},
      {"\x7f", "\"\\127\""},
      {"cancelOperation:", "cancelOperation:"},
      {"#|", "\"#|\""},
      {"|#", "\"|#\""},
      {"a|b#c", "a|b#c"},
      {"x\x01y\rz\b", "\"x\\001y\\rz\\b\""},
      {"-1.5", "-1.5"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Sexp::atom(c.atom).to_string(), c.printed) << c.atom;
    EXPECT_EQ(Sexp::atom(c.atom).to_string_hum(), c.printed) << c.atom;
  }
}

// The printer scans eight bytes at a time: every byte value, at every place in a word, prints
// as the one-byte-at-a-time escaping says.
TEST(Sexp, EveryByteAtEveryPlaceOfAWordEscapesAlike) {
  // Reference escaping, kept apart from the printer so the two can disagree. It leaves out the
  // surrounding quotes, which the callers add.
  auto escaped = [](unsigned char c) -> std::string {
    switch (c) {
      case '"':
        return "\\\"";
      case '\\':
        return "\\\\";
      case '\n':
        return "\\n";
      case '\t':
        return "\\t";
      case '\r':
        return "\\r";
      case '\b':
        return "\\b";
      default:
        if (c >= 32 && c < 127) return std::string(1, static_cast<char>(c));
        // Room for the backslash, three digits and the terminator; zero padding keeps the width
        // fixed, so byte 1 gives \001.
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
        return buf;
    }
  };
  // Positions 0 to 16 cover two whole eight-byte words and the first byte after them.
  for (int c = 0; c < 256; ++c)
    for (std::size_t at = 0; at < 17; ++at) {
      std::string text(19, 'a');
      // Without this space a text of plain letters would print bare, and the expected string,
      // which always has quotes, would not match. The loop stops at 16, so the space is never
      // overwritten.
      text[18] = ' ';  // quoted either way
      text[at] = static_cast<char>(c);
      std::string expected = "\"";
      for (char ch : text) expected += escaped(static_cast<unsigned char>(ch));
      expected += '"';
      ASSERT_EQ(atom_to_string(text), expected) << c << " at " << at;
      ASSERT_EQ(Sexp::atom(text).to_string_hum(), expected) << c << " at " << at;
    }
  // Runs of bytes that are all escaped, or escaped every other byte, across the eight-byte steps.
  for (int c = 0; c < 256; ++c)
    for (const std::string &text :
         {std::string(21, static_cast<char>(c)) + " ", std::string("a") + static_cast<char>(c) + "bb " +
                                                           std::string(5, static_cast<char>(c)) +
                                                           "ccc\xc3\xa9"
                                                           "dd"}) {
      // Both texts are quoted whatever c is: the first ends in a space, the second holds two bytes
      // above 127.
      std::string expected = "\"";
      for (char ch : text) expected += escaped(static_cast<unsigned char>(ch));
      expected += '"';
      ASSERT_EQ(atom_to_string(text), expected) << c;
    }
}

TEST(Sexp, ListsPrintOnOneLine) {
  Sexp s = sexp::list({Sexp::atom("duplicate selection id"), sexp::field("key", sexp::of_int(3))});
  EXPECT_EQ(s.to_string(), "(\"duplicate selection id\" (key 3))");
  // A default-constructed Sexp is the empty list, not an empty atom, which would print as a pair
  // of quotes.
  EXPECT_EQ(Sexp().to_string(), "()");
  EXPECT_EQ(sexp::list({Sexp(), Sexp::atom("a")}).to_string(), "(() a)");
}

TEST(Sexp, NumbersAndBooleans) {
  EXPECT_EQ(sexp::of_double(30.0).to_string(), "30");
  EXPECT_EQ(sexp::of_double(0.0).to_string(), "0");
  EXPECT_EQ(sexp::of_double(0.045).to_string(), "0.045");
  EXPECT_EQ(sexp::of_double(1.0 / 0.0).to_string(), "INF");
  EXPECT_EQ(sexp::of_int(-7).to_string(), "-7");
  EXPECT_EQ(sexp::of_bool(false).to_string(), "false");
}

TEST(Sexp, HumanFormFitsOnOneLineWhenShort) {
  Sexp doc = sexp::list(
      {Sexp::atom("doc"),
       sexp::record(
           {{"contents", Sexp::atom("")},
            {"selections", sexp::list({sexp::record({{"anchor", sexp::of_int(0)}, {"extent", sexp::of_int(0)}})})}})});
  EXPECT_EQ(doc.to_string_hum(), "(doc ((contents \"\") (selections (((anchor 0) (extent 0))))))");
}

TEST(Sexp, HumanFormWrapsLongFormsWithIndentTwo) {
  std::vector<Sexp> sels;
  for (int i = 0; i < 8; ++i)
    sels.push_back(sexp::record({{"anchor", sexp::of_int(i * 1000)}, {"extent", sexp::of_int(i)}}));
  Sexp s = sexp::list({Sexp::atom("selections"), sexp::list(sels)});
  std::string hum = s.to_string_hum();
  // Each record takes 26 columns, so an indented line with two is 57 wide and a third would bring
  // it to 84, past the margin of 78.
  EXPECT_EQ(hum,
            "(selections\n"
            "  (((anchor 0) (extent 0)) ((anchor 1000) (extent 1))\n"
            "    ((anchor 2000) (extent 2)) ((anchor 3000) (extent 3))\n"
            "    ((anchor 4000) (extent 4)) ((anchor 5000) (extent 5))\n"
            "    ((anchor 6000) (extent 6)) ((anchor 7000) (extent 7))))");
  // Every line stays within the margin.
  std::size_t line_start = 0;
  // Running i up to hum.size() itself closes the last line, which has no newline after it.
  for (std::size_t i = 0; i <= hum.size(); ++i) {
    if (i == hum.size() || hum[i] == '\n') {
      EXPECT_LE(i - line_start, 78u);
      line_start = i + 1;
    }
  }
}

TEST(Error, PrintsMessageAndFields) {
  Error e("duplicate selection id", {{"key", sexp::of_int(3)}});
  EXPECT_STREQ(e.what(), "(\"duplicate selection id\" (key 3))");
  Error bare("view did not match expected type");
  // With no fields the message prints as a single quoted atom, without list parentheses.
  EXPECT_STREQ(bare.what(), "\"view did not match expected type\"");
  EXPECT_FALSE(e.backtrace().empty());
}

TEST(Error, ValueExnOfNoneRaisesTheStandardError) {
  try {
    value_exn(std::optional<int>{});
    // Reached only if value_exn returns; otherwise the catch block checks the message.
    FAIL();
  } catch (const Error &e) {
    EXPECT_EQ(e.message(), "Option.value_exn None");
  }
  EXPECT_EQ(value_exn(std::optional<int>{4}), 4);
}

TEST(Diag, CaptureRedirectsLines) {
  std::vector<std::string> lines;
  {
    // The view is turned into a string of its own, so the text outlasts the callback. The inner
    // block ends the capture before lines is compared.
    Diag_capture cap([&](std::string_view l) { lines.emplace_back(l); });
    diag(sexp::list({Sexp::atom("keyboard_enabled"), sexp::of_bool(true)}));
    diag_line("undo");
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"(keyboard_enabled true)", "undo"}));
}

}  // namespace
}  // namespace penlark
