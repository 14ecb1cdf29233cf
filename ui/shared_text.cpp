#include "ui/shared_text.h"

#include <cstring>
#include <new>

namespace penlark::ui {

Shared_text::Shared_text(std::string_view text) : Shared_text(joined({text})) {}

Shared_text Shared_text::joined(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  Shared_text out;
  if (size == 0) return out;
  void *memory = ::operator new(sizeof(Block) + size + 1);
  out.block_ = new (memory) Block{{1}, size};
  char *at = reinterpret_cast<char *>(out.block_ + 1);
  for (std::string_view p : pieces) {
    if (!p.empty()) std::memcpy(at, p.data(), p.size());
    at += p.size();
  }
  *at = '\0';
  return out;
}

void Shared_text::release() noexcept {
  if (!block_) return;
  // The last holder frees the block; the acquire orders its reads of the bytes before that.
  if (block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Block();
    ::operator delete(block_);
  }
  block_ = nullptr;
}

}  // namespace penlark::ui
