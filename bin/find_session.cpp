#include "bin/find_session.h"

#include <utility>
#include <vector>

#include "ui/follow_caret.h"
#include "ui/gesture.h"
#include "ui/scroll_position.h"

namespace penlark::editor {

namespace {

// How far from the caret a change of the query looks on the window's thread; beyond it (in a
// long document) the census finds the first match.
constexpr ui::Index nearby = 1 << 20;
// Documents this short are searched whole on the window's thread when nothing is near.
constexpr ui::Index short_document = 4 << 20;

find::Options options_of(std::uint32_t flags) {
  return {(flags & PL_FIND_CASE_SENSITIVE) != 0, (flags & PL_FIND_WHOLE_WORD) != 0, (flags & PL_FIND_REGEX) != 0};
}

// The main selection's span, low end first.
std::optional<std::pair<ui::Index, ui::Index>> main_span(const ui::Root &root) {
  const auto &selections = ui::text_field_val_exn(root.view).selections;
  if (selections.empty()) return std::nullopt;
  return ui::to_range(selections.begin()->second);
}

std::pair<ui::Index, ui::Index> pair_of(find::Span s) { return {s.start, s.end}; }

}  // namespace

std::string count_text(std::optional<std::size_t> rank, std::size_t count, bool done) {
  if (!done) {
    if (count == 0) return "";
    return (rank ? std::to_string(*rank + 1) + " of " : std::string()) + std::to_string(count) + "…";
  }
  if (count == 0) return "No matches";
  if (rank) return std::to_string(*rank + 1) + " of " + std::to_string(count);
  return std::to_string(count) + (count == 1 ? " match" : " matches");
}

Find_session::Find_session(std::shared_ptr<Editing> editing, ui::Tree::Weak tree, std::function<void()> end_action)
    : editing_(std::move(editing)), tree_(std::move(tree)), end_action_(std::move(end_action)) {}

void Find_session::attach() {
  auto tree = tree_.lock();
  if (!tree) return;
  std::weak_ptr<Find_session> weak = weak_from_this();
  os::Find_bar::set_handlers(tree->window(), {[weak](std::string_view query, std::uint32_t options) {
                                                if (auto s = weak.lock()) s->changed(query, options);
                                              },
                                              [weak](os::Find_bar::Request r, std::string_view replacement) {
                                                if (auto s = weak.lock()) s->request(r, replacement);
                                              },
                                              [weak](double height) {
                                                if (auto s = weak.lock()) s->covers(height);
                                              }});
}

void Find_session::covers(double height) {
  auto tree = tree_.lock();
  if (!tree) return;
  // The page does not move when the bar comes: the view may now scroll its top out from under
  // it. As the bar goes, what is shown there moves up with it.
  tree->update([&](const ui::Root &root) { return ui::with_top_inset(root, height); });
  tree->window().request_frame();
}

void Find_session::show_matches(const ui::Tree &tree) const {
  if (!open_ || !pattern_ || !pattern_->searchable()) {
    tree.set_match_spans(nullptr);
  } else {
    tree.set_match_spans(std::make_shared<const ui::Paint::Match_spans>(
        [p = pattern_](std::string_view text, std::int64_t from, std::int64_t to) {
          std::vector<std::pair<std::int64_t, std::int64_t>> out;
          for (find::Span s : find::spans_in(*p, text, from, to)) out.push_back(pair_of(s));
          return out;
        }));
  }
  tree.window().request_frame();
}

void Find_session::open(bool replace) {
  auto tree = tree_.lock();
  if (!tree) return;
  const ui::Root root = tree->root();
  // The selection is the query when it lies within one paragraph.
  std::optional<std::string> query;
  if (auto span = main_span(root); span && span->first < span->second) {
    std::string text = find::text_of(root, {span->first, span->second});
    if (text.find('\n') == std::string::npos) query = std::move(text);
  }
  const bool was_open = open_;
  open_ = true;
  changed_reported_ = false;
  os::Find_bar::show(tree->window(), replace, query ? std::optional<std::string_view>(*query) : std::nullopt);
  // The same query as before: its matches show again and are counted anew, the current one
  // ranked again while it is still selected.
  if (!changed_reported_ && !was_open && pattern_ && pattern_->searchable()) {
    const auto span = main_span(tree->root());
    if (current_ && (!span || pair_of(*current_) != *span)) current_.reset();
    rank_.reset();
    show_matches(*tree);
    start_census(0, false);
    send_status();
  }
}

void Find_session::changed(std::string_view query, std::uint32_t options) {
  changed_reported_ = true;
  query_ = std::string(query);
  options_ = options_of(options);
  pattern_ = find::Pattern::compile(query_, options_);
  current_.reset();
  rank_.reset();
  count_ = 0;
  counted_ = false;
  auto tree = tree_.lock();
  if (!tree) return;
  show_matches(*tree);
  if (!pattern_->searchable()) {
    ++census_id_;  // a running census' news no longer counts
    awaiting_anchor_ = false;
    if (!pattern_->error().empty())
      send_status(false, pattern_->error(), true);
    else
      send_status(false, {}, !query_.empty());
    return;
  }
  search_from_caret();
}

void Find_session::search_from_caret() {
  auto tree = tree_.lock();
  if (!tree) return;
  const ui::Root root = tree->root();
  const auto span = main_span(root);
  const ui::Index anchor = span ? span->first : 0;
  selection_at_change_ = span;
  std::optional<find::Found> found;
  find::for_each_match(*pattern_, root, anchor, anchor + nearby, [&](find::Span s) {
    found = find::Found{s, false};
    return false;
  });
  if (!found && find::document_end(root) <= short_document) found = find::next_match(*pattern_, root, anchor);
  if (found) {
    select(*tree, found->match);
    current_ = found->match;
  }
  // Nothing near the caret in a long document: the census finds the first match.
  start_census(anchor, !found);
  send_status(found && found->wrapped);
}

void Find_session::start_census(ui::Index anchor, bool awaiting_anchor) {
  auto tree = tree_.lock();
  // With the bar closed nothing shows the count (it is made again when the bar opens).
  if (!tree || !open_ || !pattern_ || !pattern_->searchable()) return;
  if (!census_) census_ = std::make_unique<find::Census>();
  census_current_ = current_ ? std::optional<ui::Index>(current_->start) : std::nullopt;
  awaiting_anchor_ = awaiting_anchor;
  census_edits_ = editing_->edits;
  counted_ = false;
  census_->start({tree->root(), pattern_, anchor, census_current_, ++census_id_});
  tree->window().request_frame();
}

void Find_session::select(const ui::Tree &tree, find::Span match) {
  tree.update([&](ui::Root root) {
    return ui::Gesture::update_selections(root, ui::id(root.view), [&](const ui::Selection_map &old) {
      const ui::Selection::Id id = old.empty() ? ui::Selection::Id::create() : old.begin()->first;
      return ui::Selection_map{{id,
                                ui::Selection{{match.start, Affinity::Downstream},
                                              {match.end, Affinity::Upstream},
                                              ui::inset::From_left{0.0}}}};
    });
  });
  tree.update([](ui::Root root) { return ui::follow_caret(root, ui::id(root.view)); });
}

void Find_session::step(bool forward) {
  if (!pattern_ || !pattern_->searchable()) {
    open(false);
    return;
  }
  auto tree = tree_.lock();
  if (!tree) return;
  const ui::Root root = tree->root();
  const auto span = main_span(root);
  const ui::Index from = span ? (forward ? span->second : span->first) : 0;
  const auto found =
      forward ? find::next_match(*pattern_, root, from) : find::previous_match(*pattern_, root, from);
  if (!found) {
    send_status(false, {}, true);
    return;
  }
  // A step from the current match moves its place by one (or round to the other end).
  const bool from_current = current_ && span && pair_of(*current_) == *span && rank_;
  std::optional<std::size_t> rank;
  if (from_current) {
    if (forward)
      rank = found->wrapped ? 0 : *rank_ + 1;
    else if (!found->wrapped && *rank_ > 0)
      rank = *rank_ - 1;
    else if (found->wrapped && counted_ && count_ > 0)
      rank = count_ - 1;
  }
  select(*tree, found->match);
  current_ = found->match;
  rank_ = rank;
  if (!rank_) start_census(0, false);
  send_status(found->wrapped);
}

void Find_session::request(os::Find_bar::Request request, std::string_view replacement) {
  using R = os::Find_bar::Request;
  switch (request) {
    case R::Next:
    case R::Previous:
      step(request == R::Next);
      break;
    case R::Replace:
      replace_one(replacement);
      break;
    case R::Replace_all:
      replace_all(replacement);
      break;
    case R::Close:
      open_ = false;
      if (auto tree = tree_.lock()) show_matches(*tree);
      break;
  }
}

void Find_session::replace_one(std::string_view replacement) {
  auto tree = tree_.lock();
  if (!tree || !pattern_ || !pattern_->searchable()) return;
  const ui::Root root = tree->root();
  const auto span = main_span(root);
  // The selection is replaced when it is a match; either way the next match is selected.
  std::optional<find::Span> at;
  if (span)
    find::for_each_match(*pattern_, root, span->first, span->first + 1, [&](find::Span s) {
      at = s;
      return false;
    });
  if (!at || pair_of(*at) != *span) {
    step(true);
    return;
  }
  std::string why;
  auto texts = find::replacements(*pattern_, root, {*at}, replacement, &why);
  if (!texts) {
    send_status(false, why, true);
    return;
  }
  const auto inserted = static_cast<ui::Index>(texts->front().size());
  replace_spans(*editing_, *tree, {*span}, std::move(*texts));
  if (end_action_) end_action_();
  current_.reset();
  rank_.reset();
  if (const auto found = find::next_match(*pattern_, tree->root(), span->first + inserted)) {
    select(*tree, found->match);
    current_ = found->match;
  }
  // The edit starts the census again (after_frame), which ranks the new current match.
  after_frame();
}

void Find_session::replace_all(std::string_view replacement) {
  auto tree = tree_.lock();
  if (!tree || !pattern_ || !pattern_->searchable()) return;
  const ui::Root root = tree->root();
  const std::vector<find::Span> all = find::all_matches(*pattern_, root);
  if (all.empty()) {
    send_status(false, {}, true);
    return;
  }
  std::vector<std::string> texts{std::string(replacement)};
  if (options_.regex) {
    std::string why;
    auto expanded = find::replacements(*pattern_, root, all, replacement, &why);
    if (!expanded) {
      send_status(false, why, true);
      return;
    }
    texts = std::move(*expanded);
  }
  std::vector<std::pair<ui::Index, ui::Index>> spans;
  spans.reserve(all.size());
  for (find::Span s : all) spans.push_back(pair_of(s));
  replace_spans(*editing_, *tree, spans, std::move(texts));
  if (end_action_) end_action_();
  current_.reset();
  rank_.reset();
  after_frame();
}

void Find_session::after_frame() {
  if (!census_) return;
  // Asked every frame, open or not: it also lets go of the snapshots the census is done with.
  const find::Census::Result r = census_->result();
  if (!open_ || !pattern_ || !pattern_->searchable()) return;
  auto tree = tree_.lock();
  if (!tree) return;
  const auto span = main_span(tree->root());
  if (editing_->edits != census_edits_) {
    // The document changed: every count starts again; the current match keeps its place only
    // while it is still selected.
    if (current_ && (!span || pair_of(*current_) != *span)) current_.reset();
    rank_.reset();
    start_census(0, false);
    return;
  }
  if (r.id != census_id_) return;
  bool wrapped = false;
  if (awaiting_anchor_ && r.from_anchor) {
    awaiting_anchor_ = false;
    // The selection moved meanwhile: it stays where the user put it.
    if (span == selection_at_change_) {
      select(*tree, r.from_anchor->match);
      current_ = r.from_anchor->match;
      rank_ = r.anchor_rank;
      wrapped = r.from_anchor->wrapped;
    }
  }
  if (!rank_ && current_ && census_current_ == current_->start && r.before) rank_ = *r.before;
  count_ = r.count;
  counted_ = r.done;
  send_status(wrapped);
  if (census_->busy()) tree->window().request_frame();
}

void Find_session::send_status(bool wrapped, std::string message, bool error) {
  auto tree = tree_.lock();
  if (!tree) return;
  os::Find_bar::Status status;
  if (pattern_ && pattern_->searchable()) {
    status.count = count_text(rank_, count_, counted_);
    status.error = counted_ && count_ == 0;
  } else if (pattern_ && !query_.empty() && pattern_->error().empty()) {
    status.count = count_text(std::nullopt, 0, true);  // a query no paragraph can hold
  }
  status.error = status.error || error;
  status.message = std::move(message);
  status.wrapped = wrapped;
  // A hint of wrapping shows at every wrap; its end is the bar's to time.
  if (!wrapped && shown_ && shown_->count == status.count && shown_->error == status.error &&
      shown_->message == status.message)
    return;
  shown_ = status;
  os::Find_bar::set_status(tree->window(), status);
}

}  // namespace penlark::editor
