// What the spell checker found, kept by the text it was found in, and how a paragraph is cut
// into the pieces that are checked and kept. A paragraph of up to `whole_paragraph` bytes is one
// piece; a longer one (a document of one long paragraph) is cut after spaces that its text
// chooses (where the 32 bytes before the space hash to a value ending in eight zero bits: about
// one space in 256), so that an edit changes the piece it falls in and leaves the others as they
// were, wherever they moved to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace penlark::editor::spelling {

using Range = std::pair<std::int64_t, std::int64_t>;

inline constexpr std::int64_t whole_paragraph = 4096;
// No piece is longer (a text with hardly a space in it is cut where it must).
inline constexpr std::int64_t longest_piece = 16384;

// The pieces of the paragraph that hold bytes of [from, to) (or, for an empty range, the
// byte at `from`), in order.
std::vector<Range> pieces(std::string_view paragraph, std::int64_t from, std::int64_t to);

// The checker's answer for a piece: every word it was asked about (spell_words::words_to_check)
// and whether it is misspelt.
struct Checked {
  std::string piece;
  std::vector<Range> words;
  std::vector<bool> misspelt;
};

class Cache {
 public:
  // The misspelt words of the paragraph that reach into its bytes [from, to), in its offsets,
  // for painting. A piece the checker has not answered shows the words that other pieces'
  // answers found misspelt, until its own answer comes.
  std::vector<Range> misspelt(std::string_view paragraph, std::int64_t from, std::int64_t to);
  // Whether the checker has answered for the piece.
  bool checked(std::string_view piece) const;
  // Takes an answer. True when a piece painted so far now shows otherwise.
  bool add(Checked answer);
  // The word is not marked anywhere any more (added to the dictionary, ignored).
  void accept(std::string_view word);
  // Everything forgotten (another language).
  void clear();
  // The bytes of the pieces kept; the least recently used go past `budget`.
  std::size_t bytes() const { return bytes_; }
  static constexpr std::size_t budget = 8u << 20;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Entry {
    std::vector<Range> misspelt;  // in the piece's offsets
    bool checked = false;
    bool shown = false;  // painted while unchecked
    // Unchecked: the bytes of the piece whose words known misspelt are in `misspelt`.
    std::int64_t known_from = 0, known_to = -1;
    std::uint64_t used = 0;
  };
  // The piece's entry, made when there is none; an unchecked one knows at least the bytes
  // [from, to) of it.
  Entry &entry_for(std::string_view piece, std::int64_t from, std::int64_t to);
  bool known_misspelt(std::string_view word) const;
  void evict();

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> pieces_;
  // Words the checker answered for (in their dictionary form): misspelt or not.
  std::unordered_map<std::string, bool, Hash, std::equal_to<>> verdicts_;
  std::size_t bytes_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace penlark::editor::spelling
