// Find and replace in the editor window: what the search bar asks for, carried out on the
// document. Each change of the query selects the first match at or after the caret (wrapping
// at the end); next and previous step from the selection; the matches the window shows are
// painted; the census (find_census.h) counts every match on its own thread and the bar shows
// "3 of 12" as the count fills in. "Replace" replaces the selected match and goes to the next;
// "Replace All" is one edit: one step of the history, one save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bin/editing.h"
#include "bin/find_census.h"
#include "os/find_bar.h"
#include "ui/tree.h"

namespace penlark::editor {

// The count the bar shows: "3 of 12" (the current match's place, from 1), "12 matches" or
// "1 match" without a current match, "No matches"; while the census runs the count so far with
// "…" after it ("" before the first match).
std::string count_text(std::optional<std::size_t> rank, std::size_t count, bool done);

class Find_session : public std::enable_shared_from_this<Find_session> {
 public:
  // `end_action` hands an edit the bar made to the saver (the end of a user action).
  Find_session(std::shared_ptr<Editing> editing, ui::Tree::Weak tree, std::function<void()> end_action);

  // Installs the bar's handlers on the tree's window.
  void attach();
  // Find… and Replace…: the bar shows (with the replace row for Replace…), its entry focused,
  // the query the selection when it lies within one paragraph.
  void open(bool replace);
  // Find Next and Find Previous; without a query they open the bar.
  void step(bool forward);
  // Once a frame: the census' news goes to the bar (and its first match to the selection when
  // the query's change found none near the caret), and an edit starts the census again. Asks
  // for frames while the census runs.
  void after_frame();
  bool is_open() const { return open_; }
  // Whether the census is counting.
  bool counting() const { return census_ && census_->busy(); }

  // What the bar reports.
  void changed(std::string_view query, std::uint32_t options);
  void request(os::Find_bar::Request request, std::string_view replacement);
  // The bar covers the page's top this far down: the document's view keeps what it shows the
  // user below that (its scroll view's top inset).
  void covers(double height);

 private:
  void search_from_caret();
  void start_census(ui::Index anchor, bool awaiting_anchor);
  void select(const ui::Tree &tree, find::Span match);
  void replace_one(std::string_view replacement);
  void replace_all(std::string_view replacement);
  void send_status(bool wrapped = false, std::string message = {}, bool error = false);
  void show_matches(const ui::Tree &tree) const;

  std::shared_ptr<Editing> editing_;
  ui::Tree::Weak tree_;
  std::function<void()> end_action_;

  bool open_ = false;
  bool changed_reported_ = false;
  std::string query_;
  find::Options options_;
  std::shared_ptr<const find::Pattern> pattern_;

  // The match last selected, its place among all (from 0) once known, and the count.
  std::optional<find::Span> current_;
  std::optional<std::size_t> rank_;
  std::size_t count_ = 0;
  bool counted_ = false;  // the census finished

  std::unique_ptr<find::Census> census_;
  std::uint64_t census_id_ = 0;
  std::uint64_t census_edits_ = 0;                 // the document's edit count it scans
  std::optional<ui::Index> census_current_;        // the current match it ranks
  bool awaiting_anchor_ = false;                   // its first match goes to the selection
  std::optional<std::pair<ui::Index, ui::Index>> selection_at_change_;
  std::optional<os::Find_bar::Status> shown_;
};

}  // namespace penlark::editor
