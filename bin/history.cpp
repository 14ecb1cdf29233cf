#include "bin/history.h"

#include <algorithm>
#include <variant>

namespace penlark::editor::history {

namespace {

// The same selections at the same indices (their affinity and remembered column may differ:
// the layout pass after an edit refreshes them).
bool same_places(const ui::Shared_selection_map &a, const ui::Shared_selection_map &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
    return x.first == y.first && x.second.anchor.index == y.second.anchor.index &&
           x.second.extent.index == y.second.extent.index;
  });
}

}  // namespace

bool continues(const std::optional<Group> &group, const Entry &entry) {
  if (!group || group->kind != entry.kind || !same_places(group->after, entry.before)) return false;
  if (group->action == entry.action) return true;
  const bool typing = entry.kind == Kind::Insert || entry.kind == Kind::Delete;
  return typing && entry.time >= group->last && entry.time - group->last <= group_pause;
}

History record(History h, const ui::Root &before, const Entry &entry) {
  if (!continues(h.group, entry)) {
    h.undo.push_back(before);
    while (h.undo.size() > step_limit) h.undo.pop_front();
  }
  h.redo.clear();
  h.group = Group{entry.kind, entry.time, entry.action, entry.after};
  return h;
}

History close_group(History h) {
  h.group.reset();
  return h;
}

std::optional<std::pair<History, ui::Root>> undo(History h, const ui::Root &current) {
  if (h.undo.empty()) return std::nullopt;
  ui::Root back = std::move(h.undo.back());
  h.undo.pop_back();
  h.redo.push_back(current);
  h.group.reset();
  return std::pair{std::move(h), std::move(back)};
}

std::optional<std::pair<History, ui::Root>> redo(History h, const ui::Root &current) {
  if (h.redo.empty()) return std::nullopt;
  ui::Root forward = std::move(h.redo.back());
  h.redo.pop_back();
  h.undo.push_back(current);
  while (h.undo.size() > step_limit) h.undo.pop_front();
  h.group.reset();
  return std::pair{std::move(h), std::move(forward)};
}

bool can_undo(const History &h) { return !h.undo.empty(); }
bool can_redo(const History &h) { return !h.redo.empty(); }

Kind kind_of(const ui::Edit &edit) {
  if (!edit.contents.empty()) return Kind::Other;
  if (std::holds_alternative<ui::Edit::Newline>(edit.content)) return Kind::Line_break;
  return std::get<std::string>(edit.content).empty() ? Kind::Delete : Kind::Insert;
}

}  // namespace penlark::editor::history
