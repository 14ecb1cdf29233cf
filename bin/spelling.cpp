/*
 * Ties the checker's thread to the window's frames and menus, with the cache of answers between
 * them. Before a frame, finished answers go into the cache and the tree is given the function that
 * finds misspelt spans there; after it, pieces without an answer go to the checker, and another
 * frame is requested while it is busy, so that its answers are collected. The first call after a
 * frame only lists the languages and starts the checker, so the menu and the settings must work
 * before either exists. Menu callbacks hold weak pointers, so the object has to be owned by a
 * shared_ptr.
 */
#include "bin/spelling.h"

#include <algorithm>
#include <utility>

#include "os/spelling.h"
#include "ui/movement.h"
#include "ui/paragraphs_in_band.h"

namespace penlark::editor {

namespace {

// How far around the window the words are checked ahead: a window's height above and below.
constexpr double margin_windows = 1.0;
// Frames of changes in a row after which the window is looked over anyway.
constexpr int frames_to_wait = 6;
// Replacements offered in the context menu.
constexpr std::size_t suggestions_shown = 5;

// "de_AT" gives "de"; a tag without an underscore is returned whole.
std::string language_of(const std::string &tag) { return tag.substr(0, tag.find('_')); }

}  // namespace

std::optional<std::string> language_for_locale(const std::vector<std::string> &installed, const std::string &locale) {
  if (locale.empty()) return std::nullopt;
  // The exact tag is sought in the whole list first: with "de_DE" before "de_AT" installed, the
  // locale "de_AT" must not stop at "de_DE".
  if (std::find(installed.begin(), installed.end(), locale) != installed.end()) return locale;
  for (const std::string &tag : installed)
    if (language_of(tag) == language_of(locale)) return tag;
  return std::nullopt;
}

std::vector<std::string> pieces_to_check(const ui::Root &root, const spelling::Cache &cache) {
  const double h = root.ctx.size.height;
  std::vector<std::string> wanted;
  std::unordered_set<std::string_view> seen;
  // At a height of 800 the bands are 0 to 800, 800 to 1600 and -800 to 0. A paragraph across an
  // edge can turn up in two of them, and `seen` keeps its pieces from being listed twice.
  for (const auto &[top, bottom] :
       {std::pair{0.0, h}, std::pair{h, h + margin_windows * h}, std::pair{-margin_windows * h, 0.0}})
    ui::for_each_paragraph_in_band(root, top, bottom, spelling::whole_paragraph,
                                   [&](std::string_view text, std::int64_t from, std::int64_t to, double) {
                                     for (const auto &[a, b] : spelling::pieces(text, from, to)) {
                                       const std::string_view piece = text.substr(a, b - a);
                                       if (cache.checked(piece) || !seen.insert(piece).second) continue;
                                       wanted.emplace_back(piece);
                                     }
                                   });
  return wanted;
}

Spelling::Spelling(std::shared_ptr<Editing> editing, ui::Tree::Weak tree, std::function<void()> end_action)
    : editing_(std::move(editing)), tree_(std::move(tree)), end_action_(std::move(end_action)) {}

void Spelling::add_menu_items(const os::Menu &edit) {
  check_item_ = os::Menu_item::create("Check Spelling", [weak = weak_from_this()] {
    if (auto s = weak.lock()) s->set_enabled(!s->enabled_);
  });
  check_item_->set_state(enabled_);
  edit.add_item(*check_item_);
  os::Menu_item carrier = os::Menu_item::create("Language", {});
  language_menu_ = os::Menu::create();
  carrier.add_submenu(*language_menu_);
  edit.add_item(carrier);
  fill_language_menu();
}

// Called both when the menu is made and when the languages are listed, in whichever order these
// come: the call that finds both fills the menu, and later ones find the items there.
void Spelling::fill_language_menu() {
  if (!language_menu_ || !installed_ || !language_items_.empty()) return;
  for (const std::string &tag : *installed_) {
    os::Menu_item item = os::Menu_item::create(tag, [weak = weak_from_this(), tag] {
      if (auto s = weak.lock()) s->set_language(tag);
    });
    item.set_state(language_ == tag);
    language_menu_->add_item(item);
    language_items_.emplace_back(tag, std::move(item));
  }
  if (check_item_) check_item_->set_state(enabled_);
}

void Spelling::set_enabled(bool on) {
  chosen_ = true;
  if (on && !language_ && installed_ && !installed_->empty())
    language_ = language_for_locale(*installed_, locale_).value_or(installed_->front());
  // Without a dictionary there is nothing to check with.
  if (on && installed_ && !language_) on = false;
  // Set before the early return, so that a request refused for want of a dictionary still leaves
  // the item showing off.
  if (check_item_) check_item_->set_state(on);
  if (on == enabled_) return;
  enabled_ = on;
  for (const auto &[tag, item] : language_items_) item.set_state(tag == language_);
  if (on && language_ && checker_) checker_->set_language(*language_);
  // What was found or sent under the former setting no longer counts: with walked_ and sent_ empty
  // the next look hands over the same pieces again, and without spans_ the next frame makes new
  // ones.
  cache_->clear();
  walked_.reset();
  sent_.clear();
  spans_.reset();
  if (auto tree = tree_.lock()) tree->window().request_frame();
}

// Clearing enabled_ first keeps set_enabled from returning early when checking was already on, so
// the checker gets the new language.
void Spelling::set_language(const std::string &language) {
  if (language_ == language && enabled_) return;
  language_ = language;
  // Checking follows the language chosen.
  enabled_ = false;
  set_enabled(true);
}

void Spelling::show_answers() {
  // Captures the cache's shared pointer and not this object, so the function can outlive it.
  spans_ = std::make_shared<const ui::Paint::Match_spans>(
      [cache = cache_](std::string_view text, std::int64_t from, std::int64_t to) {
        return cache->misspelt(text, from, to);
      });
}

void Spelling::before_frame() {
  auto tree = tree_.lock();
  if (!tree) return;
  if (!enabled_ || !checker_) {
    tree->set_misspelt_spans(nullptr, false);
    return;
  }
  bool changed = !spans_;
  for (spelling::Checked &answer : checker_->take_checked()) {
    sent_.erase(answer.piece);
    // With |= the answer is added even when `changed` is already true; || would skip the call.
    changed |= cache_->add(std::move(answer));
  }
  if (changed) show_answers();
  // Typing: the document changed and no caret moved without it.
  const ui::Root root = tree->root();
  const ui::Shared_selection_map &selections = ui::text_field_val_exn(root.view).selections;
  const void *now = &selections.get();
  // The edit is tested first because a keystroke usually moves the caret too: edits going from 7
  // to 8 with a new map is typing, a new map with edits still at 8 ends it, and a frame with
  // neither keeps the state.
  if (editing_->edits != edits_seen_)
    typing_ = true;
  else if (now != selections_seen_)
    typing_ = false;
  edits_seen_ = editing_->edits;
  selections_seen_ = now;
  selections_held_ = selections;  // so that the address stays its own
  tree->set_misspelt_spans(spans_, typing_);
}

void Spelling::after_frame() {
  auto tree = tree_.lock();
  if (!tree) return;
  if (!checker_) {
    // After the first frame, which does not wait for it: the languages are listed here (a
    // millisecond or two, once), the dictionary is loaded on the checker's thread.
    installed_ = os::Speller::languages();
    locale_ = os::Speller::locale_language();
    checker_ = std::make_unique<spelling::Checker>();
    if (!language_) language_ = language_for_locale(*installed_, locale_);
    // A choice made before the first frame stands; otherwise checking is on only if the locale's
    // language is installed. If it was turned on and the locale finds nothing, the first installed
    // language serves.
    if (!chosen_) enabled_ = language_.has_value();
    if (enabled_ && !language_ && !installed_->empty()) language_ = installed_->front();
    if (enabled_ && language_) checker_->set_language(*language_);
    fill_language_menu();
    if (enabled_) tree->window().request_frame();
    return;
  }
  if (enabled_ && checker_->loaded() == true) {
    const ui::Root root = tree->root();
    const auto same = [](const std::optional<ui::Root> &a, const ui::Root &b) {
      return a && a->view == b.view && a->ctx == b.ctx;
    };
    // Looked over in a frame that shows no change (or after a few that all did), so that the
    // frame showing a keystroke does not wait for it.
    const bool quiet = same(last_frame_, root);
    last_frame_ = root;
    if (!same(walked_, root)) {
      // While every frame shows a change, waited_ goes from 1 to 5 and the sixth frame looks
      // anyway. The frame requested below gives a pause in typing its quiet frame, even if nothing
      // else would draw one.
      if (quiet || ++waited_ >= frames_to_wait) {
        waited_ = 0;
        walked_ = root;
        std::vector<std::string> wanted = pieces_to_check(root, *cache_);
        // Handed over when something is new: the checker goes on with what it has otherwise.
        if (std::any_of(wanted.begin(), wanted.end(), [&](const std::string &p) { return !sent_.count(p); })) {
          // The whole list is sent, not just the new pieces, because check() replaces those still
          // waiting. sent_ is copied from it before the move empties it.
          sent_ = std::unordered_set<std::string>(wanted.begin(), wanted.end());
          checker_->check(std::move(wanted));
        }
      } else {
        tree->window().request_frame();
      }
    }
  }
  // Also covers the loading of a dictionary, when loaded() is not yet true and the block above is
  // skipped.
  if (checker_->busy()) tree->window().request_frame();
}

std::optional<Spelling::Word> Spelling::misspelt_at(ui::Index index) {
  auto tree = tree_.lock();
  if (!tree || !enabled_) return std::nullopt;
  const ui::Visited_view field = ui::Visited::of_root(tree->root());
  const ui::Movements::Paragraph_at at = ui::Movements::paragraph_at(field, index);
  const std::string_view text = at.text();
  const std::int64_t k = index - at.first;
  // Both ends count: in a paragraph starting at 100, index 107 gives k = 7, and a misspelt word at
  // 4 to 7 is returned as 104 to 107.
  for (const auto &[a, b] : cache_->misspelt(text, k, k))
    if (a <= k && k <= b) return Word{at.first + a, at.first + b, std::string(text.substr(a, b - a))};
  return std::nullopt;
}

std::vector<std::string> Spelling::suggestions(const Word &word) {
  if (!checker_) return {};
  return checker_->suggestions(word.text, suggestions_shown);
}

void Spelling::replace(const Word &word, const std::string &with) {
  auto tree = tree_.lock();
  if (!tree) return;
  ++editing_->action;  // a step of its own
  replace_spans(*editing_, *tree, {{word.start, word.end}}, {with});
  if (end_action_) end_action_();
}

// The mark goes through the cache at once, without waiting for the checker's thread, which is told
// separately for the pieces it checks later.
void Spelling::accepted(const Word &word) {
  cache_->accept(word.text);
  show_answers();
  if (auto tree = tree_.lock()) tree->window().request_frame();
}

void Spelling::add_to_dictionary(const Word &word) {
  if (checker_) checker_->add(word.text);
  accepted(word);
}

void Spelling::ignore_all(const Word &word) {
  if (checker_) checker_->ignore(word.text);
  accepted(word);
}

bool Spelling::add_context_items(const os::Menu &menu, ui::Index caret) {
  const std::optional<Word> word = misspelt_at(caret);
  if (!word) return false;
  std::weak_ptr<Spelling> weak = weak_from_this();
  // Asking for the replacements can hold up the menu for as long as suggestions() waits, at most
  // about a second.
  for (const std::string &s : suggestions(*word))
    menu.add_item(os::Menu_item::create(s, [weak, w = *word, s] {
      if (auto live = weak.lock()) live->replace(w, s);
    }));
  menu.add_item(os::Menu_item::create("Add to Dictionary", [weak, w = *word] {
    if (auto live = weak.lock()) live->add_to_dictionary(w);
  }));
  menu.add_item(os::Menu_item::create("Ignore All", [weak, w = *word] {
    if (auto live = weak.lock()) live->ignore_all(w);
  }));
  menu.add_separator();
  return true;
}

}  // namespace penlark::editor
