/*
 * Decides which edits share an undo step, and moves tree states between the undo and redo stacks.
 * An edit becomes an Entry in entry_of, and record asks continues whether the open group takes it
 * in. If it does, no state is pushed, because the one pushed when the step opened already undoes
 * both edits. The group describes the newest step only; undo, redo, close_group and a settle that
 * finds moved carets clear it, so the next edit pushes a state.
 */
#include "bin/history.h"

#include <algorithm>
#include <variant>

#include "bin/clipboard_text.h"
#include "std/utf8.h"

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

// The code point of the well-formed sequence of n bytes at i (a stray byte stands for itself).
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t n) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (n == 1) return b;
  // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. E2
  // 80 83 goes 0x2, 0x80, 0x2003, which is a space to is_space.
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Unicode's White_Space property.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Calls f(code point) for each character, in order, until f answers false.
template <class F>
void each_character(std::string_view s, F f) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8::sequence_length(s, i);
    if (!f(code_point_at(s, i, n))) return;
    i += n;
  }
}

bool several_characters(std::string_view s) {
  std::size_t n = 0;
  // Stops at the second character, so long text is not walked to its end.
  each_character(s, [&](char32_t) { return ++n < 2; });
  return n > 1;
}

bool is_typing(Kind k) { return k == Kind::Insert || k == Kind::Delete_backward || k == Kind::Delete_forward; }

// Whether a later keystroke's text extends the step, by where words start.
bool joins_by_words(const Group &g, const Entry &e) {
  switch (e.kind) {
    case Kind::Insert:
      // Must come before the next test, which would split a run of spaces. Typing "foo bar" makes
      // two steps, "foo" and " bar": the space opens a step and the letters after it join.
      if (g.ends_in_space && all_space(e.text)) return true;
      if (starts_with_space(e.text)) return false;
      return !(several_characters(e.text) && has_space(e.text));
    case Kind::Delete_forward:
      // Deleting "ab cd" forwards gives the steps "ab" and " cd": the space opens a step that is
      // all white space so far, and "c" may still join it.
      return !has_space(e.text) || g.all_space;
    case Kind::Delete_backward:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool has_space(std::string_view text) {
  bool found = false;
  each_character(text, [&](char32_t c) { return !(found = is_space(c)); });
  return found;
}

bool starts_with_space(std::string_view text) {
  bool found = false;
  each_character(text, [&](char32_t c) {
    found = is_space(c);
    return false;
  });
  return found;
}

bool ends_with_space(std::string_view text) {
  bool last = false;
  each_character(text, [&](char32_t c) {
    last = is_space(c);
    return true;
  });
  return last;
}

// Empty text counts as all white space, though the other three tests answer false for it.
bool all_space(std::string_view text) {
  bool all = true;
  each_character(text, [&](char32_t c) { return all = is_space(c); });
  return all;
}

bool continues(const std::optional<Group> &group, const Entry &entry) {
  if (!group || group->kind != entry.kind || !same_places(group->after, entry.before)) return false;
  if (group->action == entry.action) return true;
  if (!is_typing(entry.kind) || entry.several || group->several) return false;
  // An entry earlier than the last one is refused separately, because its negative difference
  // would pass the pause test.
  if (entry.time < group->last || entry.time - group->last > group_pause) return false;
  return joins_by_words(*group, entry);
}

History record(History h, const ui::Root &before, const Entry &entry) {
  // Has to be worked out while h.group is still the old group. When it is true the group is known
  // to exist, which is what lets the lines below dereference it.
  const bool joins = continues(h.group, entry);
  if (!joins) {
    h.undo.push_back(before);
    while (h.undo.size() > step_limit) h.undo.pop_front();
  }
  h.redo.clear();
  // Once a step includes an edit at several carets it stays marked so, and then only edits of the
  // same action can join it.
  Group g{entry.kind, entry.time, entry.action, entry.after, entry.several || (joins && h.group->several)};
  g.ends_in_space = ends_with_space(entry.text);
  // Gathered over the whole step, unlike ends_in_space, which depends on the newest text alone.
  g.all_space = all_space(entry.text) && (!joins || h.group->all_space);
  h.group = std::move(g);
  return h;
}

History close_group(History h) {
  h.group.reset();
  return h;
}

History settle(History h, const ui::Shared_selection_map &selections) {
  // Compares indices only, so a layout pass that refreshes affinity or column leaves the step
  // open.
  if (h.group && !same_places(h.group->after, selections)) h.group.reset();
  return h;
}

std::optional<std::pair<History, ui::Root>> undo(History h, const ui::Root &current) {
  if (h.undo.empty()) return std::nullopt;
  ui::Root back = std::move(h.undo.back());
  h.undo.pop_back();
  h.redo.push_back(current);
  // The group described the step just undone; typing that joined it would push no state to return
  // to.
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

Entry entry_of(const ui::Edit &edit, const ui::Root &before, const ui::Shared_selection_map &after) {
  Entry e;
  const ui::Shared_selection_map &selections = ui::text_field_val_exn(before.view).selections;
  e.before = selections;
  e.after = after;
  // One caret can still edit several ranges, so both counts are looked at.
  e.several = edit.ranges.size() > 1 || selections.size() > 1;
  // An edit whose ranges each have their own text (every match replaced) is a step of its own.
  if (!edit.contents.empty()) return e;
  // Has to precede the std::get below, which throws when the content is a Newline.
  if (std::holds_alternative<ui::Edit::Newline>(edit.content)) {
    e.kind = Kind::Line_break;
    return e;
  }
  const std::string &text = std::get<std::string>(edit.content);
  if (!text.empty()) {
    e.kind = Kind::Insert;
    e.text = text;
    return e;
  }
  e.kind = Kind::Delete;
  // A single caret's deletion: before it (BackSpace) or after it (Delete).
  if (edit.ranges.size() != 1 || selections.size() != 1 || !selections.begin()->second.collapsed()) return e;
  const ui::Index caret = selections.begin()->second.extent.index;
  // With the caret at 5, removing 4 to 5 is a BackSpace and 5 to 6 a Delete, while 3 to 8 stays a
  // plain Delete. An empty range at the caret falls to the forward case with no text. Backward
  // deletions leave the text empty because grouping never reads it.
  const auto &[from, to] = edit.ranges.front();
  if (caret == to.index && from.index < to.index) {
    e.kind = Kind::Delete_backward;
  } else if (caret == from.index) {
    e.kind = Kind::Delete_forward;
    e.text = text_between(before, from.index, to.index);
  }
  return e;
}

}  // namespace penlark::editor::history
