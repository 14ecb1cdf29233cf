// A paragraph's text as an immutable value whose bytes are shared by every copy. A view that
// layout only moves or re-typesets keeps the same bytes, and the record of what a paragraph was
// typeset from holds them without a second copy. The bytes live in one allocation with their
// count of holders (a document of half a million paragraphs pays one block per paragraph).
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace penlark::ui {

class Shared_text {
 public:
  Shared_text() = default;
  Shared_text(std::string_view text);  // NOLINT(google-explicit-constructor): text is a value
  Shared_text(const std::string &text) : Shared_text(std::string_view(text)) {}  // NOLINT
  Shared_text(const char *text) : Shared_text(std::string_view(text)) {}         // NOLINT
  Shared_text(const Shared_text &other) noexcept : block_(other.block_) {
    if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  Shared_text(Shared_text &&other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  Shared_text &operator=(const Shared_text &other) noexcept {
    Shared_text copy(other);
    swap(copy);
    return *this;
  }
  Shared_text &operator=(Shared_text &&other) noexcept {
    Shared_text taken(static_cast<Shared_text &&>(other));
    swap(taken);
    return *this;
  }
  ~Shared_text() { release(); }

  // The pieces one after the other, written straight into the new block.
  static Shared_text joined(std::initializer_list<std::string_view> pieces);

  std::string_view view() const { return block_ ? std::string_view(bytes(), block_->size) : std::string_view(); }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  std::size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  // NUL-terminated.
  const char *data() const { return block_ ? bytes() : ""; }
  char operator[](std::size_t i) const { return bytes()[i]; }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const {
    return std::string(view().substr(pos, n));
  }

  // Whether both hold these very bytes (cheap), which implies equal texts.
  bool same_bytes(const Shared_text &other) const { return block_ == other.block_; }

  friend bool operator==(const Shared_text &a, const Shared_text &b) { return a.same_bytes(b) || a.view() == b.view(); }
  friend bool operator==(const Shared_text &a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Shared_text &a, const std::string &b) { return a.view() == b; }
  friend bool operator==(const Shared_text &a, const char *b) { return a.view() == b; }
  template <class Stream>
  friend Stream &operator<<(Stream &out, const Shared_text &t) {
    return out << t.view();
  }

 private:
  // Followed in the same allocation by the bytes and a NUL.
  struct Block {
    std::atomic<std::size_t> holders;
    std::size_t size;
  };
  const char *bytes() const { return reinterpret_cast<const char *>(block_ + 1); }
  void swap(Shared_text &other) noexcept {
    Block *b = block_;
    block_ = other.block_;
    other.block_ = b;
  }
  void release() noexcept;

  Block *block_ = nullptr;  // null: ""
};

}  // namespace penlark::ui
