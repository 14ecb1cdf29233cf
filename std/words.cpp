#include "std/words.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <utility>
#include <vector>

#include "std/error.h"

namespace penlark::words {
namespace {

struct Segment {
  std::int64_t start;
  std::int64_t end;
  bool word;
};

// The text cut into segments at every word boundary. One iterator is made per thread and
// pointed at each new text: making one loads the rules, which costs far more than a walk.
std::vector<Segment> segments(std::string_view text) {
  std::vector<Segment> out;
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  thread_local UBreakIterator *iterator = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
  if (!iterator) throw Error("word break iterator unavailable");
  status = U_ZERO_ERROR;
  UText *ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  ubrk_setUText(iterator, ut, &status);
  if (U_FAILURE(status)) {
    utext_close(ut);
    throw Error("word break iterator failed");
  }
  std::int64_t start = ubrk_first(iterator);
  for (std::int32_t b = ubrk_next(iterator); b != UBRK_DONE; b = ubrk_next(iterator)) {
    // The rule status of a boundary tells what the segment before it holds.
    const bool word = ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT;
    out.push_back({start, b, word});
    start = b;
  }
  // The iterator must not keep a text that is about to go.
  UText *empty = utext_openUTF8(nullptr, "", 0, &status);
  ubrk_setUText(iterator, empty, &status);
  utext_close(ut);
  utext_close(empty);
  return out;
}

}  // namespace

// Each object has an iterator of its own, cloned from one made per thread (cloning skips
// loading the rules); the thread's spare clone is kept for the next object.
struct Boundaries::Impl {
  UBreakIterator *iterator = nullptr;
  UText *text = nullptr;
};

namespace {
thread_local UBreakIterator *spare = nullptr;

UBreakIterator *clone_iterator() {
  UErrorCode status = U_ZERO_ERROR;
  thread_local UBreakIterator *prototype = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
  if (!prototype) throw Error("word break iterator unavailable");
  if (spare) return std::exchange(spare, nullptr);
  status = U_ZERO_ERROR;
  UBreakIterator *made = ubrk_clone(prototype, &status);
  if (U_FAILURE(status) || !made) throw Error("word break iterator unavailable");
  return made;
}
}  // namespace

Boundaries::Boundaries(std::string_view text) : impl_(new Impl) {
  impl_->iterator = clone_iterator();
  UErrorCode status = U_ZERO_ERROR;
  impl_->text = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  ubrk_setUText(impl_->iterator, impl_->text, &status);
  if (U_FAILURE(status)) {
    utext_close(impl_->text);
    ubrk_close(impl_->iterator);
    delete impl_;
    throw Error("word break iterator failed");
  }
}

Boundaries::~Boundaries() {
  // The iterator must not keep a text that is about to go.
  UErrorCode status = U_ZERO_ERROR;
  UText *empty = utext_openUTF8(nullptr, "", 0, &status);
  ubrk_setUText(impl_->iterator, empty, &status);
  utext_close(impl_->text);
  utext_close(empty);
  if (spare)
    ubrk_close(impl_->iterator);
  else
    spare = impl_->iterator;
  delete impl_;
}

bool Boundaries::at(std::int64_t k) { return ubrk_isBoundary(impl_->iterator, static_cast<int32_t>(k)) != 0; }

std::optional<std::pair<std::int64_t, std::int64_t>> Boundaries::word_at(std::int64_t k) {
  UBreakIterator *it = impl_->iterator;
  // The segment ending at the boundary `end`: its start, and whether it is a word (a boundary's
  // rule status tells what the segment before it holds).
  auto word_ending_at = [&](std::int32_t end) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
    const std::int32_t start = ubrk_preceding(it, end);
    if (start == UBRK_DONE || ubrk_following(it, start) != end) return std::nullopt;
    if (ubrk_getRuleStatus(it) < UBRK_WORD_NONE_LIMIT) return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{start, end};
  };
  const std::int32_t after = ubrk_following(it, static_cast<int32_t>(k));
  if (after != UBRK_DONE)
    if (auto w = word_ending_at(after)) return w;
  if (k > 0 && ubrk_isBoundary(it, static_cast<int32_t>(k))) return word_ending_at(static_cast<int32_t>(k));
  return std::nullopt;
}

std::optional<std::int64_t> next_word_end(std::string_view text, std::int64_t k) {
  for (const Segment &s : segments(text))
    if (s.word && s.end > k) return s.end;
  return std::nullopt;
}

std::optional<std::int64_t> previous_word_start(std::string_view text, std::int64_t k) {
  std::optional<std::int64_t> found;
  for (const Segment &s : segments(text)) {
    if (s.start >= k) break;
    if (s.word) found = s.start;
  }
  return found;
}

std::pair<std::int64_t, std::int64_t> segment_at(std::string_view text, std::int64_t k) {
  const auto all = segments(text);
  if (all.empty()) return {0, 0};
  for (const Segment &s : all)
    if (k < s.end) return {s.start, s.end};
  return {all.back().start, all.back().end};
}

}  // namespace penlark::words
