// Spell checking from two small fixed word lists, the same on every run.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "std/spell_words.h"
#include "std/utf8.h"
#include "window/headless/internal.h"

namespace penlark::headless {

namespace {

// Answers the C spelling calls from in-memory word lists. A speller is tied at creation to one
// list and holds its own ignored words, while the added words, locale, installed flag and log of
// checked texts live in one process-wide state behind a mutex. A check takes the words found in
// the text, looks each up in its dictionary form and reports the misses as ranges; suggestions
// rank the list by edit distance. The functions in the namespace set that shared state, read it
// back or reset it.
const std::vector<std::string> english = {
    "a",     "an",    "and",   "are",         "as",    "at",    "be",    "brown", "but",   "by",
    "café",  "can",   "check", "checks",      "day",   "do",    "does",  "dog",   "don't", "editor",
    "every", "for",   "fox",   "from",        "go",    "good",  "has",   "have",  "hello", "help",
    "here",  "his",   "i",     "in",          "is",    "it",    "it's",  "jumps", "lazy",  "letter",
    "line",  "naïve", "new",   "no",          "not",   "of",    "on",    "one",   "or",    "over",
    "page",  "quick", "read",  "rock'n'roll", "see",   "she",   "so",    "some",  "spell", "spelling",
    "text",  "that",  "the",   "there",       "they",  "this",  "to",    "two",   "type",  "was",
    "we",    "well",  "were",  "what",        "when",  "where", "which", "who",   "why",   "will",
    "with",  "word",  "words", "world",       "write", "wrong", "yes",   "you",   "your"};

const std::vector<std::string> german = {"der",    "die",  "das",    "und", "ist", "nicht", "schön",
                                         "Straße", "Wort", "Wörter", "gut", "Tag", "Hallo", "Welt"};

struct Spelling_state {
  std::mutex mutex;
  std::string locale;
  bool installed = true;
  std::vector<std::string> checked;
  std::vector<std::string> added;  // with their language: "en_US word"
};

// Takes no lock itself: callers hold the mutex while they touch the other fields.
Spelling_state &spelling() {
  static Spelling_state s;
  return s;
}

const std::vector<std::string> *list_of(std::string_view language) {
  if (language == "en_US") return &english;
  if (language == "de_DE") return &german;
  return nullptr;
}

char *copy_out(const std::string &s) {
  char *out = static_cast<char *>(std::malloc(s.size() + 1));
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// Splitting by code point makes "cafe" to "café" one edit; by bytes it would be two. The loop
// advances only if sequence_length is at least 1.
std::vector<std::string> code_points(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t next = i + utf8::sequence_length(s, i);
    out.emplace_back(s.substr(i, next - i));
    i = next;
  }
  return out;
}

// Edits (insertions, deletions, substitutions of code points) from a to b.
std::size_t distance(std::string_view a, std::string_view b) {
  const auto x = code_points(a), y = code_points(b);
  // One row of the edit table, updated in place: row[j] is the cost of turning the part of a read
  // so far into the first j code points of b. From "teh" to "the" the row goes 0 1 2 3, then 1 0 1
  // 2, then 2 1 1 1, then 3 2 1 2, so the result is 2.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      // Saved before it is overwritten, since the next column needs it as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

}  // namespace

const std::vector<std::string> &spelling_words(std::string_view language) {
  // Static because a reference to it is returned.
  static const std::vector<std::string> none;
  const auto *list = list_of(language);
  return list ? *list : none;
}

void set_locale_language(std::string language) {
  std::lock_guard lock(spelling().mutex);
  spelling().locale = std::move(language);
}

void set_dictionaries_installed(bool installed) {
  std::lock_guard lock(spelling().mutex);
  spelling().installed = installed;
}

std::vector<std::string> spelling_checked_texts() {
  std::lock_guard lock(spelling().mutex);
  return spelling().checked;
}

std::vector<std::string> spelling_added_words() {
  std::lock_guard lock(spelling().mutex);
  std::vector<std::string> out;
  // Cuts at the first space, which ends the language tag; tags hold no space, so the word stays
  // whole.
  for (const std::string &entry : spelling().added) out.push_back(entry.substr(entry.find(' ') + 1));
  return out;
}

void reset_spelling() {
  Spelling_state &s = spelling();
  // Spellers already created keep their ignored words, which are not part of this state.
  std::lock_guard lock(s.mutex);
  s.locale.clear();
  s.installed = true;
  s.checked.clear();
  s.added.clear();
}

}  // namespace penlark::headless

struct pl_speller : penlark::headless::Object {
  std::string language;
  const std::vector<std::string> *words = nullptr;
  std::set<std::string> ignored;

  // Expects the word in its dictionary form. The exact match comes first, so "Wort" passes as
  // listed, while "wort" does not.
  bool correct(const std::string &word) const {
    if (std::find(words->begin(), words->end(), word) != words->end()) return true;
    if (!word.empty() && word[0] >= 'A' && word[0] <= 'Z') {
      std::string lower = word;
      // Only an ASCII initial is lowered: "Hello" matches "hello", but "HELLO" becomes "hELLO" and
      // fails.
      lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
      if (std::find(words->begin(), words->end(), lower) != words->end()) return true;
    }
    if (ignored.count(word)) return true;
    auto &s = penlark::headless::spelling();
    std::lock_guard lock(s.mutex);
    // Added words are shared by all spellers of the same language, unlike the ignored ones.
    return std::find(s.added.begin(), s.added.end(), language + " " + word) != s.added.end();
  }
};

using penlark::headless::spelling;

extern "C" {

char *spelling_languages(void) {
  std::lock_guard lock(spelling().mutex);
  return penlark::headless::copy_out(spelling().installed ? "de_DE\nen_US\n" : "");
}

char *spelling_locale_language(void) {
  std::lock_guard lock(spelling().mutex);
  return penlark::headless::copy_out(spelling().locale);
}

pl_speller *spelling_create(const char *language, size_t language_len) {
  const std::string tag(language, language_len);
  const auto *list = penlark::headless::list_of(tag);
  {
    std::lock_guard lock(spelling().mutex);
    // The flag matters only here for a speller: one created earlier goes on working after it is
    // cleared.
    if (!list || !spelling().installed) return nullptr;
  }
  auto *s = new pl_speller;
  s->language = tag;
  s->words = list;
  return s;
}

size_t spelling_check(pl_speller *speller, const char *text, size_t text_len, pl_range *misspelt, size_t capacity) {
  const std::string_view all(text, text_len);
  {
    // The lock must end with this block, because correct() takes the same non-recursive mutex.
    std::lock_guard lock(spelling().mutex);
    spelling().checked.emplace_back(all);
  }
  size_t count = 0;
  for (const auto &[start, end] : penlark::spell_words::words_to_check(all)) {
    if (speller->correct(penlark::spell_words::dictionary_form(all.substr(start, end - start)))) continue;
    // Counting goes on past the capacity: with room for 2 and 5 misses, 2 ranges are written and 5
    // is returned.
    if (count < capacity) misspelt[count] = {start, end};
    ++count;
  }
  return count;
}

char *spelling_suggestions(pl_speller *speller, const char *word, size_t word_len, size_t limit) {
  const std::string w = penlark::spell_words::dictionary_form(std::string_view(word, word_len));
  std::vector<std::pair<std::size_t, std::size_t>> near;  // (distance, place in the list)
  for (std::size_t i = 0; i < speller->words->size(); ++i) {
    const std::size_t d = penlark::headless::distance(w, (*speller->words)[i]);
    // Distance 0 is the word itself. Case counts as an edit, so "Teh" is 3 away from "the" and
    // does not suggest it.
    if (d > 0 && d <= 2) near.emplace_back(d, i);
  }
  // Nearest first; equal distances keep the order of the list, so results are repeatable.
  std::sort(near.begin(), near.end());
  std::string list;
  for (std::size_t k = 0; k < near.size() && k < limit; ++k) list += (*speller->words)[near[k].second] + "\n";
  return penlark::headless::copy_out(list);
}

void spelling_add_word(pl_speller *speller, const char *word, size_t word_len) {
  const std::string w = penlark::spell_words::dictionary_form(std::string_view(word, word_len));
  std::lock_guard lock(spelling().mutex);
  // Must be built exactly as correct() builds its search key, or the word would not be found.
  spelling().added.push_back(speller->language + " " + w);
}

void spelling_ignore_word(pl_speller *speller, const char *word, size_t word_len) {
  speller->ignored.insert(penlark::spell_words::dictionary_form(std::string_view(word, word_len)));
}

}  // extern "C"
