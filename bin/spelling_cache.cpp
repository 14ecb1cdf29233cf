/*
 * Cuts a paragraph into pieces and remembers, under each piece's bytes, which of its words are
 * misspelt. misspelt() gets or makes the entry of each piece and shifts its ranges to paragraph
 * offsets; until a piece is checked, its entry is filled from verdicts_, the words that answers
 * have settled so far. add() puts the checker's answer in place of that list and feeds verdicts_.
 * Both end in evict(), which drops the entries with the oldest clock stamps once bytes_ passes the
 * budget.
 */
#include "bin/spelling_cache.h"

#include <algorithm>

#include "std/spell_words.h"
#include "std/utf8.h"

namespace penlark::editor::spelling {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Whether a piece may start at i: after a space, before what is not one, where the 32 bytes
// before the space hash to a value ending in eight zero bits.
bool chosen_cut(std::string_view text, std::int64_t i) {
  if (i <= 1 || i >= static_cast<std::int64_t>(text.size())) return false;
  if (!is_space(text[i - 1]) || is_space(text[i])) return false;
  std::uint32_t h = 2166136261u;  // FNV-1a
  // For i = 100 the space is at 99 and bytes 67 to 98 are hashed. The position itself is not
  // hashed, so the same text is cut alike after it has moved.
  for (std::int64_t k = std::max<std::int64_t>(0, i - 33); k < i - 1; ++k)
    h = (h ^ static_cast<unsigned char>(text[k])) * 16777619u;
  return (h & 0xFF) == 0;
}

// The end of the piece that starts at `start`.
std::int64_t piece_end(std::string_view text, std::int64_t start) {
  const auto n = static_cast<std::int64_t>(text.size());
  const std::int64_t limit = std::min(n, start + longest_piece);
  // Starting past `start` gives a piece at least one byte, so the loop in pieces() moves on.
  for (std::int64_t i = start + 1; i < limit; ++i)
    if (chosen_cut(text, i)) return i;
  if (limit == n) return n;
  // No chosen place: after the last space within reach, else at a character's start.
  for (std::int64_t i = limit; i > start + 1; --i)
    if (is_space(text[i - 1]) && !is_space(text[i])) return i;
  const std::int64_t at = utf8::char_start_at_or_before(text, limit);
  return at > start ? at : limit;
}

// The start of the piece that holds byte i.
std::int64_t piece_start(std::string_view text, std::int64_t i) {
  for (std::int64_t k = i; k > 0 && i - k < longest_piece; --k)
    if (chosen_cut(text, k)) return k;
  if (i < longest_piece) return 0;
  return utf8::char_start_at_or_before(text, i / longest_piece * longest_piece);
}

}  // namespace

std::vector<Range> pieces(std::string_view paragraph, std::int64_t from, std::int64_t to) {
  const auto n = static_cast<std::int64_t>(paragraph.size());
  if (n == 0) return {};
  if (n <= whole_paragraph) return {{0, n}};
  from = std::clamp<std::int64_t>(from, 0, n - 1);
  // An empty range becomes one byte: from = to = 5000 gives [5000, 5001).
  to = std::clamp<std::int64_t>(to, from + 1, n);
  std::vector<Range> out;
  for (std::int64_t start = piece_start(paragraph, from); start < to;) {
    const std::int64_t end = piece_end(paragraph, start);
    out.emplace_back(start, end);
    start = end;
  }
  return out;
}

bool Cache::known_misspelt(std::string_view word) const {
  // A word without the curly apostrophe U+2019 is looked up as it stands, with no string built for
  // it.
  const bool plain = word.find("\xE2\x80\x99") == std::string_view::npos;
  const auto v = plain ? verdicts_.find(word) : verdicts_.find(spell_words::dictionary_form(word));
  return v != verdicts_.end() && v->second;
}

Cache::Entry &Cache::entry_for(std::string_view piece, std::int64_t from, std::int64_t to) {
  auto found = pieces_.find(piece);
  if (found == pieces_.end()) {
    bytes_ += piece.size();
    found = pieces_.emplace(std::string(piece), Entry{}).first;
  }
  Entry &e = found->second;
  e.used = ++clock_;
  // A new entry's known range ends at -1, so the first request for a piece goes on to fill it.
  if (e.checked || (e.known_from <= from && to <= e.known_to)) return e;
  // Until the checker answers: the words known misspelt, in the part asked for (a long
  // paragraph's piece reaches past the window), cut after spaces a word's length away.
  const auto n = static_cast<std::int64_t>(piece.size());
  // The new range takes in the one already known, because the list is cleared and built again from
  // this range alone.
  std::int64_t a = std::clamp<std::int64_t>(std::min(from, e.known_from) - spell_words::longest_word, 0, n);
  std::int64_t b = std::clamp<std::int64_t>(std::max(to, e.known_to) + spell_words::longest_word, 0, n);
  while (a > 0 && !is_space(piece[a - 1])) --a;
  while (b < n && !is_space(piece[b])) ++b;
  e.misspelt.clear();
  const std::string_view part = piece.substr(a, b - a);
  for (const Range &w : spell_words::words_to_check(part))
    if (known_misspelt(part.substr(w.first, w.second - w.first))) e.misspelt.emplace_back(a + w.first, a + w.second);
  e.known_from = a;
  e.known_to = b;
  return e;
}

std::vector<Range> Cache::misspelt(std::string_view paragraph, std::int64_t from, std::int64_t to) {
  std::vector<Range> out;
  for (const auto &[start, end] : pieces(paragraph, from, to)) {
    // `from - start` is negative for a piece that starts after `from`; entry_for clamps it.
    Entry &e = entry_for(paragraph.substr(start, end - start), from - start, std::max(to, from + 1) - start);
    if (!e.checked) e.shown = true;
    for (const auto &[a, b] : e.misspelt)
      if (start + b > from && start + a < std::max(to, from + 1)) out.emplace_back(start + a, start + b);
  }
  // Only after the loop, since evicting may erase the entry that `e` refers to.
  evict();
  return out;
}

bool Cache::checked(std::string_view piece) const {
  const auto found = pieces_.find(piece);
  return found != pieces_.end() && found->second.checked;
}

bool Cache::add(Checked answer) {
  std::vector<Range> misspelt;
  for (std::size_t i = 0; i < answer.words.size(); ++i) {
    const auto &[a, b] = answer.words[i];
    if (answer.misspelt[i]) misspelt.push_back(answer.words[i]);
    std::string word = spell_words::dictionary_form(std::string_view(answer.piece).substr(a, b - a));
    // At 131072 words all verdicts go at once; the entries in pieces_ keep their ranges.
    if (verdicts_.size() >= 1u << 17) verdicts_.clear();
    verdicts_[std::move(word)] = answer.misspelt[i];
  }
  auto found = pieces_.find(answer.piece);
  bool changed = false;
  if (found == pieces_.end()) {
    bytes_ += answer.piece.size();
    found = pieces_.emplace(std::move(answer.piece), Entry{}).first;
    found->second.used = ++clock_;
  } else {
    // Compared before the new list is moved in. A piece never painted while unchecked reports no
    // change.
    changed = found->second.shown && found->second.misspelt != misspelt;
  }
  found->second.misspelt = std::move(misspelt);
  found->second.checked = true;
  found->second.shown = false;
  evict();
  return changed;
}

void Cache::accept(std::string_view word) {
  const std::string form = spell_words::dictionary_form(word);
  // Keeps the word out of lists still to be filled from verdicts; the loop takes it out of those
  // already made.
  verdicts_[form] = false;
  for (auto &entry : pieces_) {
    const std::string_view piece = entry.first;
    std::erase_if(entry.second.misspelt, [&](const Range &r) {
      return spell_words::dictionary_form(piece.substr(r.first, r.second - r.first)) == form;
    });
  }
}

void Cache::clear() {
  pieces_.clear();
  verdicts_.clear();
  bytes_ = 0;
}

void Cache::evict() {
  if (bytes_ <= budget) return;
  // The least recently used half goes.
  std::vector<std::uint64_t> uses;
  uses.reserve(pieces_.size());
  for (const auto &[piece, e] : pieces_) uses.push_back(e.used);
  // Each use has its own stamp, so stamps 1 to 5 give a middle of 3, and 1 and 2 go. A single
  // entry is its own middle and stays, even over the budget.
  auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
  std::nth_element(uses.begin(), middle, uses.end());
  const std::uint64_t keep_from = *middle;
  for (auto it = pieces_.begin(); it != pieces_.end();) {
    if (it->second.used < keep_from) {
      bytes_ -= it->first.size();
      it = pieces_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace penlark::editor::spelling
