/*
 * A query becomes either a byte search or an RE2, and paragraphs are walked with whichever is set.
 * compile() leaves both unset when the query cannot match; for_each_in() tests searchable() first
 * because candidate() uses regex_ unchecked when there is no plain search. candidate() finds the
 * next raw match, for_each_in() applies the word test and moves on, and replacement_for() matches
 * again at a known start to recover the groups.
 */
#include "bin/find_pattern.h"

#include <re2/re2.h>

#include <vector>

#include "std/utf8.h"
#include "std/words.h"

namespace penlark::editor::find {

namespace {

// Whether offset k falls inside a character (after the first byte of a well-formed sequence).
bool splits(std::string_view text, std::int64_t k) {
  const auto n = static_cast<std::int64_t>(text.size());
  if (k <= 0 || k >= n || !utf8::is_continuation(static_cast<unsigned char>(text[static_cast<std::size_t>(k)])))
    return false;
  // A UTF-8 sequence has at most four bytes, so its first byte is at most three back. In "é" (C3
  // A9) offset 1 finds a length of 2 > 1 and splits; after "a" a stray A9 finds 1 > 1, which is
  // false.
  for (std::int64_t j = k - 1; j >= 0 && j >= k - 3; --j) {
    if (utf8::is_continuation(static_cast<unsigned char>(text[static_cast<std::size_t>(j)]))) continue;
    return static_cast<std::int64_t>(utf8::sequence_length(text, static_cast<std::size_t>(j))) > k - j;
  }
  return false;
}

std::int64_t next_char(std::string_view text, std::int64_t k) {
  return k + static_cast<std::int64_t>(utf8::sequence_length(text, static_cast<std::size_t>(k)));
}

}  // namespace

// Defined here, where RE2 is a complete type, as the header only declares it and unique_ptr must
// delete it.
Pattern::~Pattern() = default;

std::shared_ptr<const Pattern> Pattern::compile(std::string_view query, Options options) {
  std::shared_ptr<Pattern> p(new Pattern);
  p->query_ = std::string(query);
  p->options_ = options;
  if (query.empty() || query.find('\n') != std::string_view::npos) return p;
  if (options.regex) {
    RE2::Options o;
    o.set_log_errors(false);
    o.set_case_sensitive(options.case_sensitive);
    p->regex_ = std::make_unique<RE2>(re2::StringPiece(query.data(), query.size()), o);
    if (!p->regex_->ok()) {
      p->error_ = p->regex_->error();
      // Dropping the expression is what makes searchable() false; its message has been copied by
      // then.
      p->regex_.reset();
    }
    return p;
  }
  // The query as the entry gave it; a byte that is not well-formed UTF-8 cannot be matched
  // without splitting a character, so such a query matches nothing.
  for (std::size_t i = 0; i < query.size();) {
    const std::size_t n = utf8::sequence_length(query, i);
    if (n == 1 && static_cast<unsigned char>(query[i]) >= 0x80) return p;
    i += n;
  }
  p->plain_ = options.case_sensitive ? Byte_search::exact(query) : Byte_search::folded(query);
  return p;
}

bool Pattern::searchable() const { return plain_.has_value() || regex_ != nullptr; }

// A scan for "aa" in "aaaa" finds 0–2 and 2–4 from offset 0, but 1–3 from offset 1. Regular
// expressions are all taken to behave so.
bool Pattern::may_overlap() const { return regex_ != nullptr || (plain_ && plain_->may_overlap()); }

std::optional<Span> Pattern::candidate(std::string_view paragraph, std::int64_t from) const {
  if (plain_) return plain_->find(paragraph, from);
  const auto n = static_cast<std::int64_t>(paragraph.size());
  const re2::StringPiece text(paragraph.data(), paragraph.size());
  for (std::int64_t at = from; at <= n;) {
    re2::StringPiece m;
    // The whole paragraph goes in with an offset, not cut at `at`, so that ^ and \b are judged by
    // the text really before it.
    if (!regex_->Match(text, static_cast<std::size_t>(at), paragraph.size(), RE2::UNANCHORED, &m, 1))
      return std::nullopt;
    const Span s{m.data() - paragraph.data(), m.data() - paragraph.data() + static_cast<std::int64_t>(m.size())};
    if (s.end > s.start && !splits(paragraph, s.start) && !splits(paragraph, s.end)) return s;
    // An empty match (or one inside a character of malformed text) is passed over.
    if (s.start >= n) return std::nullopt;
    at = next_char(paragraph, s.start);
  }
  return std::nullopt;
}

void Pattern::for_each_in(std::string_view paragraph, std::int64_t from, const std::function<bool(Span)> &f) const {
  if (!searchable()) return;
  std::optional<words::Boundaries> boundaries;
  const auto n = static_cast<std::int64_t>(paragraph.size());
  std::int64_t at = from;
  while (at <= n) {
    const std::optional<Span> s = candidate(paragraph, at);
    if (!s) return;
    if (options_.whole_word) {
      if (!boundaries) boundaries.emplace(paragraph);
      if (!boundaries->at(s->start) || !boundaries->at(s->end)) {
        // The next try starts one character on, not at the rejected match's end, since a good
        // match may overlap it: for "a a" in "ba a a", 1–4 fails inside "ba", yet 3–6 is whole
        // words.
        at = next_char(paragraph, s->start);
        continue;
      }
    }
    if (!f(*s)) return;
    // Matches are never empty, so this always moves forward.
    at = s->end;
  }
}

std::optional<std::string> Pattern::replacement_for(std::string_view paragraph, Span match,
                                                    std::string_view replacement, std::string *why) const {
  if (!regex_) return std::string(replacement);
  if (std::string e = replacement_error(replacement); !e.empty()) {
    if (why) *why = e;
    return std::nullopt;
  }
  // One more than the groups, as slot 0 holds the whole match: (\w+)-(\d+) on "ab-12" fills three,
  // and \2-\1 gives "12-ab".
  const int groups = regex_->NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> vec(static_cast<std::size_t>(groups));
  const re2::StringPiece text(paragraph.data(), paragraph.size());
  // The same match again, now with its groups: anchored at its start it is found as before.
  if (!regex_->Match(text, static_cast<std::size_t>(match.start), paragraph.size(), RE2::ANCHOR_START, vec.data(),
                     groups))
    return std::nullopt;
  std::string out;
  if (!regex_->Rewrite(&out, re2::StringPiece(replacement.data(), replacement.size()), vec.data(), groups))
    return std::nullopt;
  return out;
}

std::string Pattern::replacement_error(std::string_view replacement) const {
  if (!regex_) return {};
  std::string error;
  if (regex_->CheckRewriteString(re2::StringPiece(replacement.data(), replacement.size()), &error)) return {};
  return error;
}

}  // namespace penlark::editor::find
