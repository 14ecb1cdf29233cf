// Spell checking in the editor window, as GNOME's editors do it: the words the window shows
// (and a window's height above and below) are checked on the checker's thread, each paragraph
// (or piece of a long one) kept by its text, so that scrolling checks what comes into view and
// a keystroke re-checks one piece; misspelt words get a red wavy underline, except the word
// being typed, until the caret leaves it. The Edit menu has "Check Spelling" (on when a
// dictionary for the locale's language is installed) and a submenu of the installed languages;
// the context menu of a misspelt word offers replacements, "Add to Dictionary" and
// "Ignore All".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bin/editing.h"
#include "bin/spell_checker.h"
#include "bin/spelling_cache.h"
#include "os/menu.h"
#include "ui/tree.h"

namespace penlark::editor {

// The installed language that the locale's names: the same tag, else the first of the same
// language ("de" of "de_AT" finds "de_DE"); none when no dictionary is of the locale's language.
std::optional<std::string> language_for_locale(const std::vector<std::string> &installed, const std::string &locale);

// The pieces in and around the window that the cache has no answer for, each once: those the
// window shows first, then a window's height below it, then above it.
std::vector<std::string> pieces_to_check(const ui::Root &root, const spelling::Cache &cache);

class Spelling : public std::enable_shared_from_this<Spelling> {
 public:
  // `end_action` hands an edit made here (a replacement) to the saver.
  Spelling(std::shared_ptr<Editing> editing, ui::Tree::Weak tree, std::function<void()> end_action);

  // "Check Spelling" and the "Language" submenu, at the end of the Edit menu; the languages
  // come once the checker has listed them.
  void add_menu_items(const os::Menu &edit);

  // Before a frame is drawn: the checker's answers and whether the words at the carets are
  // being typed go into what the paint shows.
  void before_frame();
  // After it: the pieces in and around the window that are not checked yet go to the checker
  // (when the tree changed, in the next frame that shows no change). After the first frame the installed languages are
  // listed and the checker starts. Frames keep coming while it works.
  void after_frame();

  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  // Checking in that language (one of the installed) from now on.
  void set_language(const std::string &language);
  const std::optional<std::string> &language() const { return language_; }

  // A misspelt word of the document, in text indices.
  struct Word {
    ui::Index start = 0, end = 0;
    std::string text;
  };
  // The misspelt word at (or ending at) that index, as the window marks it.
  std::optional<Word> misspelt_at(ui::Index index);
  // Up to five replacements, best first (waits for the checker).
  std::vector<std::string> suggestions(const Word &word);
  // The word replaced: one edit, one step of the history, one save.
  void replace(const Word &word, const std::string &with);
  // Into the user's dictionary (the platform's, kept for the next run) / accepted for the run;
  // either way no longer marked anywhere.
  void add_to_dictionary(const Word &word);
  void ignore_all(const Word &word);
  // The context menu's first items for the word at the caret, when it is misspelt: its
  // replacements, "Add to Dictionary" and "Ignore All", then a separator. False (nothing added)
  // otherwise.
  bool add_context_items(const os::Menu &menu, ui::Index caret);

  // The checker, once started (tests wait for it).
  spelling::Checker *checker() const { return checker_.get(); }

 private:
  void fill_language_menu();
  void show_answers();
  void accepted(const Word &word);

  std::shared_ptr<Editing> editing_;
  ui::Tree::Weak tree_;
  std::function<void()> end_action_;
  std::unique_ptr<spelling::Checker> checker_;
  std::shared_ptr<spelling::Cache> cache_ = std::make_shared<spelling::Cache>();
  std::shared_ptr<const ui::Paint::Match_spans> spans_;

  bool enabled_ = false;
  bool chosen_ = false;  // the user turned checking on or off
  // The installed languages and the locale's, listed after the first frame.
  std::optional<std::vector<std::string>> installed_;
  std::string locale_;
  std::optional<std::string> language_;
  std::optional<os::Menu_item> check_item_;
  std::optional<os::Menu> language_menu_;
  std::vector<std::pair<std::string, os::Menu_item>> language_items_;

  // The word at the carets is being typed: the document changed and no caret moved since.
  bool typing_ = false;
  std::uint64_t edits_seen_ = 0;
  const void *selections_seen_ = nullptr;
  std::optional<ui::Shared_selection_map> selections_held_;

  // What was last looked over for pieces to check, what the last frame showed, the frames that
  // showed a change since a look was due, and what was handed to the checker.
  std::optional<ui::Root> walked_;
  std::optional<ui::Root> last_frame_;
  int waited_ = 0;
  std::unordered_set<std::string> sent_;
};

}  // namespace penlark::editor
