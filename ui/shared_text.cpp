#include "ui/shared_text.h"

#include <cstring>
#include <new>

namespace penlark::ui {

Shared_text::Shared_text(std::string_view text) {
  if (text.empty()) return;
  void *memory = ::operator new(sizeof(Block) + text.size() + 1);
  block_ = new (memory) Block{{1}, text.size()};
  char *out = reinterpret_cast<char *>(block_ + 1);
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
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
