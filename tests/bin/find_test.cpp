// Searching the document against a naive reference over its saved text (paragraphs joined by
// "\n"): every mode, paragraphs of runs and paragraphs made into nodes, multi-byte
// characters, whole words, wrapping both ways; an invalid pattern; a pattern that would take a
// backtracking engine forever.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bin/document.h"
#include "bin/find.h"
#include "std/utf8.h"
#include "tests/support/editor_fixture.h"
#include "ui/view_for_tree.h"

namespace penlark::editor::testing {
namespace {

using find::Options;
using find::Span;

std::vector<std::string> split_paragraphs(const std::string &contents) {
  std::vector<std::string> out(1);
  for (char c : contents) {
    if (c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// ---- The reference: one character position at a time, nothing clever ---------------------------

struct Char {
  char32_t folded;
  std::size_t start, end;  // bytes
};

std::vector<Char> chars_of(const std::string &p, bool fold) {
  std::vector<Char> out;
  for (std::size_t i = 0; i < p.size();) {
    const std::size_t n = utf8::sequence_length(p, i);
    char32_t c = 0;
    if (n == 1) {
      c = static_cast<unsigned char>(p[i]);
      if (c >= 0x80) c = 0xFFFFFFFF;
    } else {
      c = static_cast<unsigned char>(p[i]) & (0xFF >> (n + 1));
      for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(p[i + k]) & 0x3F);
    }
    if (fold && c != 0xFFFFFFFF) c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    out.push_back({c, i, i + n});
    i += n;
  }
  return out;
}

std::set<std::size_t> word_boundaries(const std::string &p) {
  std::set<std::size_t> out{0, p.size()};
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator *it = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
  UText *ut = utext_openUTF8(nullptr, p.data(), static_cast<int64_t>(p.size()), &status);
  ubrk_setUText(it, ut, &status);
  for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) out.insert(static_cast<std::size_t>(b));
  ubrk_close(it);
  utext_close(ut);
  return out;
}

// The matches of one paragraph (offsets in it) of a plain query.
std::vector<Span> plain_in(const std::string &p, const std::string &query, const Options &o) {
  const std::vector<Char> text = chars_of(p, !o.case_sensitive);
  const std::vector<Char> needle = chars_of(query, !o.case_sensitive);
  const std::set<std::size_t> bounds = o.whole_word ? word_boundaries(p) : std::set<std::size_t>{};
  std::vector<Span> out;
  for (std::size_t i = 0; i + needle.size() <= text.size();) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k)
      same = text[i + k].folded == needle[k].folded &&
             (o.case_sensitive ? p.substr(text[i + k].start, text[i + k].end - text[i + k].start) ==
                                     query.substr(needle[k].start, needle[k].end - needle[k].start)
                               : true);
    const std::size_t s = text[i].start, e = text[i + needle.size() - 1].end;
    if (same && (!o.whole_word || (bounds.count(s) && bounds.count(e)))) {
      out.push_back({static_cast<std::int64_t>(s), static_cast<std::int64_t>(e)});
      i += needle.size();
    } else {
      ++i;
    }
  }
  return out;
}

// A regular expression over one paragraph, by the standard library (patterns of ASCII only,
// whose meaning both engines share).
std::vector<Span> regex_in(const std::string &p, const std::string &query, const Options &o) {
  auto flags = std::regex::ECMAScript;
  if (!o.case_sensitive) flags |= std::regex::icase;
  const std::regex re(query, flags);
  std::vector<Span> out;
  for (auto it = std::sregex_iterator(p.begin(), p.end(), re); it != std::sregex_iterator(); ++it)
    if (it->length(0) > 0)
      out.push_back(
          {static_cast<std::int64_t>(it->position(0)), static_cast<std::int64_t>(it->position(0) + it->length(0))});
  return out;
}

std::vector<Span> reference(const std::string &contents, const std::string &query, const Options &o) {
  std::vector<Span> out;
  std::int64_t p = 0;
  for (const std::string &para : split_paragraphs(contents)) {
    for (Span s : o.regex ? regex_in(para, query, o) : plain_in(para, query, o))
      out.push_back({p + s.start, p + s.end});
    p += static_cast<std::int64_t>(para.size()) + 1;
  }
  return out;
}

// ---- The documents -------------------------------------------------------------------------------

// Paragraphs of pieces chosen at random: ASCII, accented and Greek letters with their cases,
// ideographs, the Kelvin sign and the long s (whose foldings are ASCII), tabs, empty paragraphs.
std::string random_contents(unsigned seed) {
  static const std::vector<std::string> pieces = {
      "a", "b", "ab",       "aab", " ", "  ", "é",  "É", "日本",  "語", "Σ",   "σ",  "ς",  "\xE2\x84\xAA",
      "k", "K", "\xC5\xBF", "s",   "S", "x1", "23", ".", "don't", "\t", "end", "AB", "Ab", "aba"};
  std::mt19937 rng(seed);
  std::string out;
  for (int k = 0; k < 120; ++k) {
    if (k > 0) out += '\n';
    const int n = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < n; ++i) out += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
  }
  return out;
}

struct Row {
  std::string query;
  Options options;
};

const std::vector<Row> rows = {
    // Plain, exact bytes.
    {"a", {true, false, false}},
    {"ab", {true, false, false}},
    {"aba", {true, false, false}},  // overlapping occurrences: the first of each pair
    {"é", {true, false, false}},
    {"日本", {true, false, false}},
    {"σ", {true, false, false}},
    {"k", {true, false, false}},
    {" ", {true, false, false}},
    {"don't", {true, false, false}},
    {"23.", {true, false, false}},
    {"b\taa", {true, false, false}},
    // Folded.
    {"A", {false, false, false}},
    {"AB", {false, false, false}},
    {"É", {false, false, false}},
    {"σ", {false, false, false}},
    {"Σa", {false, false, false}},
    {"k", {false, false, false}},  // K and the Kelvin sign
    {"S", {false, false, false}},  // s and the long s
    {"\xE2\x84\xAA"
     "a",
     {false, false, false}},
    {"日本", {false, false, false}},
    {"END", {false, false, false}},
    // Whole words.
    {"ab", {true, true, false}},
    {"a", {false, true, false}},
    {"don", {true, true, false}},
    {"don't", {true, true, false}},
    {"end", {false, true, false}},
    {"日本", {true, true, false}},
    {" ", {true, true, false}},
    // Regular expressions.
    {"[0-9]+", {true, false, true}},
    {"a+b", {true, false, true}},
    {"b|ab", {true, false, true}},
    {"^a", {true, false, true}},
    {"b$", {true, false, true}},
    {"(ab)+a?", {true, false, true}},
    {"x[0-9]", {false, false, true}},
    {"A+B", {false, false, true}},
};

std::string describe(const Row &r) {
  return "query \"" + r.query + "\" case " + std::to_string(r.options.case_sensitive) + " word " +
         std::to_string(r.options.whole_word) + " regex " + std::to_string(r.options.regex);
}

// The first reference match at or after `at` (else the first, wrapped), the last before it (else
// the last, wrapped).
std::optional<find::Found> ref_next(const std::vector<Span> &all, std::int64_t at) {
  for (const Span &s : all)
    if (s.start >= at) return find::Found{s, false};
  if (all.empty()) return std::nullopt;
  return find::Found{all.front(), true};
}
std::optional<find::Found> ref_previous(const std::vector<Span> &all, std::int64_t before) {
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->start < before) return find::Found{*it, false};
  if (all.empty()) return std::nullopt;
  return find::Found{all.back(), true};
}

void check_against_reference(const ui::Root &root, const std::string &contents) {
  const std::int64_t end = static_cast<std::int64_t>(contents.size()) + 1;
  for (const Row &r : rows) {
    SCOPED_TRACE(describe(r));
    const auto pattern = find::Pattern::compile(r.query, r.options);
    ASSERT_TRUE(pattern->searchable()) << pattern->error();
    const std::vector<Span> expected = reference(contents, r.query, r.options);
    const std::vector<Span> got = find::all_matches(*pattern, root);
    ASSERT_EQ(got, expected);
    // Next and previous from every paragraph's start and end and from every match's ends.
    std::set<std::int64_t> places{0, end - 1};
    std::int64_t p = 0;
    for (const std::string &para : split_paragraphs(contents)) {
      places.insert(p);
      places.insert(p + static_cast<std::int64_t>(para.size()));
      p += static_cast<std::int64_t>(para.size()) + 1;
    }
    for (const Span &s : expected) places.insert({s.start, s.end});
    for (std::int64_t at : places) {
      ASSERT_EQ(find::next_match(*pattern, root, at), ref_next(expected, at)) << "next at " << at;
      ASSERT_EQ(find::previous_match(*pattern, root, at), ref_previous(expected, at)) << "previous at " << at;
    }
  }
}

TEST(Find, EveryModeAgreesWithTheReferenceOnParagraphsKeptAsBytes) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string contents = random_contents(seed);
    const ui::Root root = ui::For_tree::create_root(template_of_document(doc(contents, {}), nullptr));
    check_against_reference(root, contents);
  }
}

TEST(Find, EveryModeAgreesWithTheReferenceOnParagraphNodes) {
  const std::string contents = random_contents(4);
  const ui::Root root = ui::For_tree::create_root(make_template(split_paragraphs(contents), {}, nullptr));
  check_against_reference(root, contents);
}

TEST(Find, RegularExpressionsMatchWholeCharactersAndFoldUnicode) {
  const std::string contents = "Éa日b\nxéy";
  const ui::Root root = ui::For_tree::create_root(template_of_document(doc(contents, {}), nullptr));
  auto matches = [&](std::string q, Options o) { return find::all_matches(*find::Pattern::compile(q, o), root); };
  // A dot is one character, however many bytes.
  EXPECT_EQ(matches("a.b", {true, false, true}), (std::vector<Span>{{2, 7}}));
  EXPECT_EQ(matches("x.y", {true, false, true}), (std::vector<Span>{{8, 12}}));
  EXPECT_EQ(matches("é", {false, false, true}), (std::vector<Span>{{0, 2}, {9, 11}}));
  // Empty matches are passed over; "^" and "$" are a paragraph's ends.
  EXPECT_EQ(matches("z*", {true, false, true}), std::vector<Span>{});
  EXPECT_EQ(matches("^.", {true, false, true}), (std::vector<Span>{{0, 2}, {8, 9}}));
}

TEST(Find, AQueryThatCannotMatchFindsNothing) {
  const ui::Root root = ui::For_tree::create_root(template_of_document(doc("a(b\nab", {}), nullptr));
  const auto invalid = find::Pattern::compile("a(b", {true, false, true});
  EXPECT_FALSE(invalid->searchable());
  EXPECT_EQ(invalid->error(), "missing ): a(b");
  EXPECT_TRUE(find::all_matches(*invalid, root).empty());
  // The same text as plain text is fine.
  EXPECT_EQ(find::all_matches(*find::Pattern::compile("a(b", {true, false, false}), root).size(), 1u);
  // Paragraphs hold no break for a query's break to match; an empty query matches nothing.
  EXPECT_TRUE(find::all_matches(*find::Pattern::compile("b\na", {true, false, false}), root).empty());
  EXPECT_TRUE(find::all_matches(*find::Pattern::compile("", {}), root).empty());
  EXPECT_FALSE(find::next_match(*find::Pattern::compile("zz", {}), root, 0));
}

// A long query (as a long selection makes one) in a paragraph little longer than it: the end of
// the paragraph is scanned from a copy that must hold the query's reach as well.
TEST(Find, LongQueriesNearAParagraphsEnd) {
  for (std::size_t length : {40u, 100u, 150u, 200u, 220u}) {
    std::string query;
    for (std::size_t k = 0; k + 1 < length; ++k) query += static_cast<char>('a' + k % 26);
    query += 'Z';
    for (std::size_t before : {0u, 5u, 30u}) {
      const std::string contents = std::string(before, 'x') + query + "\n" + query;
      const ui::Root root = ui::For_tree::create_root(template_of_document(doc(contents, {}), nullptr));
      const auto at = static_cast<std::int64_t>(before);
      const auto next = static_cast<std::int64_t>(before + length + 1);
      for (bool folded : {false, true})
        EXPECT_EQ(find::all_matches(*find::Pattern::compile(query, {!folded, false, false}), root),
                  (std::vector<Span>{{at, at + static_cast<std::int64_t>(length)},
                                     {next, next + static_cast<std::int64_t>(length)}}))
            << length << " " << before << " folded " << folded;
    }
  }
}

TEST(Find, APatternThatMakesBacktrackingExponentialRunsInLinearTime) {
  // "(x+x+)+y" against a run of x with no y: a backtracking engine tries every way to split
  // the run, 2^n of them; RE2 scans the text once per starting point it cannot rule out.
  std::string contents(1 << 20, 'x');
  contents += "\n" + std::string(1 << 20, 'x') + "y";
  const ui::Root root = ui::For_tree::create_root(template_of_document(doc(contents, {}), nullptr));
  const auto matches = find::all_matches(*find::Pattern::compile("(x+x+)+y", {true, false, true}), root);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].end, static_cast<std::int64_t>(contents.size()));
}

TEST(Find, RegularExpressionReplacementsExpandGroups) {
  const std::string para = "name: Ada Lovelace";
  const auto p = find::Pattern::compile("(\\w+) (\\w+)$", {true, false, true});
  std::vector<Span> found;
  p->for_each_in(para, 0, [&](Span s) {
    found.push_back(s);
    return true;
  });
  ASSERT_EQ(found, (std::vector<Span>{{6, 18}}));
  EXPECT_EQ(p->replacement_for(para, found[0], "\\2, \\1 (\\0) \\\\"), "Lovelace, Ada (Ada Lovelace) \\");
  std::string why;
  EXPECT_FALSE(p->replacement_for(para, found[0], "\\3", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(p->replacement_error("\\3").empty());
  // Plain text replaces literally.
  EXPECT_EQ(find::Pattern::compile("Ada", {})->replacement_for(para, {6, 9}, "\\1"), "\\1");
}

}  // namespace
}  // namespace penlark::editor::testing
