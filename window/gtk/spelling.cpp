// Spell checking with Enchant 2 (Hunspell's dictionaries on Debian). Enchant is not safe to use
// from two threads at once: each checker has a broker and a dictionary of its own, used by the
// one thread that holds it; the list of languages makes and drops a broker of its own.
#include <enchant.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "std/spell_words.h"
#include "window/gtk/shell_internal.h"

struct pl_speller final : penlark::gtk::Object {
  EnchantBroker *broker = nullptr;
  EnchantDict *dict = nullptr;
  ~pl_speller() override {
    if (dict) enchant_broker_free_dict(broker, dict);
    if (broker) enchant_broker_free(broker);
  }
};

namespace {

char *copy_out(const std::string &s) {
  char *out = static_cast<char *>(std::malloc(s.size() + 1));
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

void add_tag(const char *tag, const char *, const char *, const char *, void *data) {
  std::string &list = *static_cast<std::string *>(data);
  list += tag;
  list += '\n';
}

// The word as the dictionary is asked about it.
std::string asked(const char *word, size_t len) {
  return penlark::spell_words::dictionary_form(std::string_view(word, len));
}

}  // namespace

extern "C" char *spelling_languages(void) {
  std::string list;
  EnchantBroker *broker = enchant_broker_init();
  if (broker) {
    enchant_broker_list_dicts(broker, add_tag, &list);
    enchant_broker_free(broker);
  }
  return copy_out(list);
}

extern "C" char *spelling_locale_language(void) {
  // The locale of messages, as the C library chooses it: LC_ALL, then LC_MESSAGES, then LANG.
  const char *name = nullptr;
  for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  std::string tag = name ? name : "";
  tag = tag.substr(0, tag.find_first_of(".@"));
  if (tag == "C" || tag == "POSIX") tag.clear();
  return copy_out(tag);
}

extern "C" pl_speller *spelling_create(const char *language, size_t language_len) {
  const std::string tag(language, language_len);
  EnchantBroker *broker = enchant_broker_init();
  if (!broker) return nullptr;
  EnchantDict *dict =
      enchant_broker_dict_exists(broker, tag.c_str()) ? enchant_broker_request_dict(broker, tag.c_str()) : nullptr;
  if (!dict) {
    enchant_broker_free(broker);
    return nullptr;
  }
  auto *speller = new pl_speller;
  speller->broker = broker;
  speller->dict = dict;
  return speller;
}

extern "C" size_t spelling_check(pl_speller *speller, const char *text, size_t text_len, pl_range *misspelt,
                                 size_t capacity) {
  const std::string_view all(text, text_len);
  size_t count = 0;
  for (const auto &[start, end] : penlark::spell_words::words_to_check(all)) {
    const std::string word = asked(text + start, static_cast<size_t>(end - start));
    // 0: in the dictionary; below 0: an error, which marks nothing.
    if (enchant_dict_check(speller->dict, word.data(), static_cast<ssize_t>(word.size())) <= 0) continue;
    if (count < capacity) misspelt[count] = {start, end};
    ++count;
  }
  return count;
}

extern "C" char *spelling_suggestions(pl_speller *speller, const char *word, size_t word_len, size_t limit) {
  const std::string w = asked(word, word_len);
  size_t n = 0;
  char **found = enchant_dict_suggest(speller->dict, w.data(), static_cast<ssize_t>(w.size()), &n);
  std::string list;
  for (size_t i = 0; i < n && i < limit; ++i) {
    list += found[i];
    list += '\n';
  }
  if (found) enchant_dict_free_string_list(speller->dict, found);
  return copy_out(list);
}

extern "C" void spelling_add_word(pl_speller *speller, const char *word, size_t word_len) {
  const std::string w = asked(word, word_len);
  enchant_dict_add(speller->dict, w.data(), static_cast<ssize_t>(w.size()));
}

extern "C" void spelling_ignore_word(pl_speller *speller, const char *word, size_t word_len) {
  const std::string w = asked(word, word_len);
  enchant_dict_add_to_session(speller->dict, w.data(), static_cast<ssize_t>(w.size()));
}
