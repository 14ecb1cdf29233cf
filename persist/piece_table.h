// A text being edited as a sequence of pieces, each a run of bytes of the original text or of a
// second source (the bytes the edits added), kept in a balanced tree ordered by position: one
// replacement costs O(log pieces) whatever the text's length, and the result is put together
// once at the end, moving the original's bytes within their own buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace penlark::Persist {

class Piece_table {
 public:
  // The whole original text of `size` bytes as one piece.
  explicit Piece_table(std::uint64_t size);

  std::uint64_t size() const;
  // Bytes [start, end) replaced by `length` bytes at `offset` of the added source
  // (start <= end <= size()).
  void replace(std::uint64_t start, std::uint64_t end, std::uint64_t offset, std::uint64_t length);

  struct Piece {
    bool added = false;  // of the added source, else of the original
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  // The pieces in order. Those of the original keep its order and never overlap.
  std::vector<Piece> pieces() const;

 private:
  struct Node {
    std::uint32_t left = 0, right = 0;  // 0: none (node 0 is never used)
    std::uint32_t priority = 0;
    Piece piece;
    std::uint64_t total = 0;  // bytes of the subtree
  };
  std::uint32_t make(Piece piece);
  void free_tree(std::uint32_t t);
  void update(std::uint32_t t);
  // The first `k` bytes of t and the rest.
  void split(std::uint32_t t, std::uint64_t k, std::uint32_t &left, std::uint32_t &right);
  std::uint32_t merge(std::uint32_t a, std::uint32_t b);

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> free_;
  std::uint32_t root_ = 0;
  std::uint64_t random_ = 0x9e3779b97f4a7c15u;
};

// `text` (the original) becomes the text the pieces make, moved within its own buffer (which
// grows only when the result is longer than its capacity); `added` is the added source.
void put_together(std::string &text, std::string_view added, const std::vector<Piece_table::Piece> &pieces);

}  // namespace penlark::Persist
