// A search query made ready to run: plain text (the exact bytes, or folded case-insensitively;
// see byte_search.h) or a regular expression (RE2: its matching time is linear in the text
// whatever the pattern, so no query can hold the editor up on a large document; it has no
// back-references or look-around, which is the price of that). Matches lie within one
// paragraph and never split a character; empty matches are passed over. With whole words a
// match must start and end on word boundaries (std/words.h). A pattern is immutable and may
// be used by several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bin/byte_search.h"

namespace re2 {
class RE2;
}

namespace penlark::editor::find {

struct Options {
  bool case_sensitive = false;
  bool whole_word = false;
  bool regex = false;
  friend bool operator==(const Options &, const Options &) = default;
};

class Pattern {
 public:
  // Never raises: an invalid regular expression gives a pattern with an error and no matches.
  // A query holding a line break matches nothing (paragraphs hold none).
  static std::shared_ptr<const Pattern> compile(std::string_view query, Options options);
  ~Pattern();
  Pattern(const Pattern &) = delete;
  Pattern &operator=(const Pattern &) = delete;

  const std::string &query() const { return query_; }
  const Options &options() const { return options_; }
  // Why the regular expression is invalid; empty when it is not.
  const std::string &error() const { return error_; }
  // Whether it can match anything: a non-empty query without an error.
  bool searchable() const;
  // Whether a match may overlap the one before it when a scan starts inside it, so that a scan
  // must start at a paragraph's start to find the same matches as one from the document's start.
  bool may_overlap() const;

  // f(match) for each match in the paragraph starting at or after `from` (a character start)
  // in order, non-overlapping, while f returns true. Matches are found as a scan from the
  // paragraph's start finds them when the scan starts there or the pattern cannot overlap.
  void for_each_in(std::string_view paragraph, std::int64_t from, const std::function<bool(Span)> &f) const;

  // What replaces the match: the replacement itself, or for a regular expression the
  // replacement with \0 to \9 standing for the groups (\\ for a backslash). Nothing (and `why`
  // says why) when the replacement names a group the pattern does not have or a backslash
  // stands before anything else.
  std::optional<std::string> replacement_for(std::string_view paragraph, Span match, std::string_view replacement,
                                             std::string *why = nullptr) const;
  // The same check without a match: empty when the replacement is fine.
  std::string replacement_error(std::string_view replacement) const;

 private:
  Pattern() = default;
  std::optional<Span> candidate(std::string_view paragraph, std::int64_t from) const;

  std::string query_;
  Options options_;
  std::string error_;
  std::optional<Byte_search> plain_;
  std::unique_ptr<re2::RE2> regex_;
};

}  // namespace penlark::editor::find
