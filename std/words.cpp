#include "std/words.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <utility>

#include "std/error.h"

namespace penlark::words {
namespace {

// A thread's iterators: the one made with the rules, and a spare clone of it. They go with the
// thread (a checker's thread ends before the program does).
struct Thread_iterators {
  UBreakIterator *prototype = nullptr;
  UBreakIterator *spare = nullptr;
  ~Thread_iterators() {
    if (spare) ubrk_close(spare);
    if (prototype) ubrk_close(prototype);
  }
};
thread_local Thread_iterators iterators;

// A word break iterator of its own, cloned from one made per thread (cloning skips loading
// the rules, which costs far more than a walk); the thread's spare clone is kept for the next.
UBreakIterator *clone_iterator() {
  UErrorCode status = U_ZERO_ERROR;
  if (!iterators.prototype) iterators.prototype = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
  if (!iterators.prototype) throw Error("word break iterator unavailable");
  if (iterators.spare) return std::exchange(iterators.spare, nullptr);
  status = U_ZERO_ERROR;
  UBreakIterator *made = ubrk_clone(iterators.prototype, &status);
  if (U_FAILURE(status) || !made) throw Error("word break iterator unavailable");
  return made;
}

// An iterator pointed at a text for as long as it lives. The text is read in place.
class Iterator_on {
 public:
  explicit Iterator_on(std::string_view text) : iterator_(clone_iterator()) {
    UErrorCode status = U_ZERO_ERROR;
    text_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    ubrk_setUText(iterator_, text_, &status);
    if (U_FAILURE(status)) {
      utext_close(text_);
      ubrk_close(iterator_);
      throw Error("word break iterator failed");
    }
  }
  ~Iterator_on() {
    // The iterator must not keep a text that is about to go.
    UErrorCode status = U_ZERO_ERROR;
    UText *empty = utext_openUTF8(nullptr, "", 0, &status);
    ubrk_setUText(iterator_, empty, &status);
    utext_close(text_);
    utext_close(empty);
    if (iterators.spare)
      ubrk_close(iterator_);
    else
      iterators.spare = iterator_;
  }
  Iterator_on(const Iterator_on &) = delete;
  Iterator_on &operator=(const Iterator_on &) = delete;
  UBreakIterator *get() const { return iterator_; }

 private:
  UBreakIterator *iterator_;
  UText *text_ = nullptr;
};

// Whether the boundary the iterator stands at ends a word: a boundary's rule status tells what
// the segment before it holds.
bool ends_word(UBreakIterator *it) { return ubrk_getRuleStatus(it) >= UBRK_WORD_NONE_LIMIT; }

int32_t offset(std::int64_t k) { return static_cast<int32_t>(k); }

}  // namespace

struct Boundaries::Impl {
  explicit Impl(std::string_view text) : on(text) {}
  Iterator_on on;
};

Boundaries::Boundaries(std::string_view text) : impl_(new Impl(text)) {}

Boundaries::~Boundaries() { delete impl_; }

bool Boundaries::at(std::int64_t k) { return ubrk_isBoundary(impl_->on.get(), offset(k)) != 0; }

// The walks go from k only as far as the answer: the iterator finds the boundaries near an
// offset from the rules around it, so a word step in a long paragraph costs the word, not the
// paragraph.

std::optional<std::int64_t> next_word_end(std::string_view text, std::int64_t k) {
  if (text.empty() || k >= static_cast<std::int64_t>(text.size())) return std::nullopt;
  const Iterator_on on(text);
  UBreakIterator *it = on.get();
  for (int32_t e = ubrk_following(it, offset(std::max<std::int64_t>(k, 0))); e != UBRK_DONE; e = ubrk_next(it))
    if (ends_word(it)) return e;
  return std::nullopt;
}

std::optional<std::int64_t> previous_word_start(std::string_view text, std::int64_t k) {
  if (text.empty() || k <= 0) return std::nullopt;
  const Iterator_on on(text);
  UBreakIterator *it = on.get();
  // The first boundary at or after k ends the last segment that starts before k; from there
  // each step back looks at the segment before the boundary the iterator stands at.
  if (k > static_cast<std::int64_t>(text.size()) || ubrk_following(it, offset(k - 1)) == UBRK_DONE) ubrk_last(it);
  for (;;) {
    const bool word = ends_word(it);
    const int32_t start = ubrk_previous(it);
    if (start == UBRK_DONE) return std::nullopt;
    if (word) return start;
  }
}

void for_each_word(std::string_view text, const std::function<void(std::int64_t, std::int64_t, Word_kind)> &f) {
  if (text.empty()) return;
  const Iterator_on on(text);
  UBreakIterator *it = on.get();
  int32_t start = ubrk_first(it);
  for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
    const int32_t status = ubrk_getRuleStatus(it);
    if (status < UBRK_WORD_NONE_LIMIT) continue;
    const Word_kind kind = status < UBRK_WORD_NUMBER_LIMIT   ? Word_kind::Number
                           : status < UBRK_WORD_LETTER_LIMIT ? Word_kind::Letters
                           : status < UBRK_WORD_KANA_LIMIT   ? Word_kind::Kana
                                                             : Word_kind::Ideographs;
    f(start, end, kind);
  }
}

std::pair<std::int64_t, std::int64_t> segment_at(std::string_view text, std::int64_t k) {
  if (text.empty()) return {0, 0};
  const Iterator_on on(text);
  UBreakIterator *it = on.get();
  int32_t end = k < static_cast<std::int64_t>(text.size()) ? ubrk_following(it, offset(std::max<std::int64_t>(k, 0)))
                                                          : UBRK_DONE;
  if (end == UBRK_DONE) end = ubrk_last(it);
  const int32_t start = ubrk_previous(it);
  return {start == UBRK_DONE ? 0 : start, end};
}

std::optional<std::pair<std::int64_t, std::int64_t>> word_at(std::string_view text, std::int64_t k) {
  if (text.empty()) return std::nullopt;
  const Iterator_on on(text);
  UBreakIterator *it = on.get();
  // The word ending at the boundary `end`, if the segment before it is one.
  auto word_ending_at = [&](int32_t end) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
    const int32_t start = ubrk_preceding(it, end);
    if (start == UBRK_DONE || ubrk_following(it, start) != end || !ends_word(it)) return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{start, end};
  };
  k = std::clamp<std::int64_t>(k, 0, static_cast<std::int64_t>(text.size()));
  if (const int32_t after = ubrk_following(it, offset(k)); after != UBRK_DONE)
    if (auto w = word_ending_at(after)) return w;
  if (k > 0 && ubrk_isBoundary(it, offset(k))) return word_ending_at(offset(k));
  return std::nullopt;
}

}  // namespace penlark::words
