// A document's paragraphs as ranges of its text (joined with "\n"), for the paragraphs of a long
// document that no node stands for yet: made in one pass over the text, which it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace penlark::ui {

class Paragraph_bytes {
 public:
  static std::shared_ptr<const Paragraph_bytes> of_contents(std::string contents);

  // The number of paragraphs (one more than the line breaks).
  std::size_t size() const { return starts_.size(); }
  // Where paragraph k's bytes start and end in the text (its break not included).
  std::size_t start(std::size_t k) const { return starts_[k]; }
  std::size_t end(std::size_t k) const { return k + 1 < starts_.size() ? starts_[k + 1] - 1 : contents_.size(); }
  // Paragraph k's bytes, without its break.
  std::string_view text(std::size_t k) const {
    return std::string_view(contents_).substr(starts_[k], end(k) - starts_[k]);
  }
  // Paragraph k's code points.
  std::int64_t characters(std::size_t k) const { return characters_[k]; }

 private:
  std::string contents_;
  std::vector<std::size_t> starts_;
  std::vector<std::int64_t> characters_;
};

}  // namespace penlark::ui
