// The platform's spell checker on the core side. A speller is used by one thread at a time
// (the editor's checker thread), which may be other than the main one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/handle.h"

namespace penlark::os {

class Speller {
 public:
  using Range = std::pair<std::int64_t, std::int64_t>;

  // The languages dictionaries are installed for ("en_US", ...), in the platform's order.
  static std::vector<std::string> languages();
  // The language of the user's locale ("" for none).
  static std::string locale_language();
  // A checker of that language; none when no dictionary is installed for it.
  static std::optional<Speller> create(std::string_view language);

  // The misspelt words of the text, as byte ranges in order. `expected`: how many there may be
  // (the text is checked once when there are no more).
  std::vector<Range> check(std::string_view text, std::size_t expected = 16) const;
  // Up to `limit` replacements, best first.
  std::vector<std::string> suggestions(std::string_view word, std::size_t limit) const;
  // Into the user's own dictionary, kept by the platform.
  void add(std::string_view word) const;
  // Accepted while this checker lives.
  void ignore(std::string_view word) const;

 private:
  explicit Speller(Handle<pl_speller> h) : h_(std::move(h)) {}
  Handle<pl_speller> h_;
};

}  // namespace penlark::os
