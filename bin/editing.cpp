#include "bin/editing.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "bin/document.h"
#include "bin/multi_caret.h"
#include "os/clipboard.h"
#include "ui/follow_caret.h"
#include "ui/gesture.h"

namespace penlark::editor {

namespace {

// The lower-case letter of a key: its character when that is an ASCII letter, otherwise the
// physical key's letter; 0 for other keys.
char letter_of(const std::optional<std::string> &key, os::Code code) {
  // A letter longer than one byte falls through to the physical key. The cast is needed because
  // isalpha is undefined for a negative char.
  if (key && key->size() == 1 && std::isalpha(static_cast<unsigned char>((*key)[0])))
    return static_cast<char>(std::tolower(static_cast<unsigned char>((*key)[0])));
  const int k = static_cast<int>(code);
  const int a = static_cast<int>(os::Code::KeyA);
  const int z = static_cast<int>(os::Code::KeyZ);
  // Relies on the codes from KeyA to KeyZ being consecutive: KeyC is two past KeyA, which gives
  // 'a' + 2, or 'c'.
  if (k >= a && k <= z) return static_cast<char>('a' + (k - a));
  return 0;
}

using Step = std::optional<std::pair<history::History, ui::Root>>;

// After an edit made from the keyboard or the menu the view shows the newest caret, as it does
// after typing.
void follow(const ui::Tree &tree) {
  ui::follow_caret([&tree](const std::function<ui::Root(ui::Root)> &f) { tree.update(f); }, ui::id(tree.root().view));
}

bool go(Editing &editing, const ui::Tree &tree, Step (*step)(history::History, const ui::Root &),
        bool (*possible)(const history::History &)) {
  if (!possible(editing.history)) return false;
  ++editing.action;
  std::optional<ui::Root> result;
  tree.update([&](ui::Root current) {
    Step s = step(editing.history, current);
    if (!s) return current;
    editing.history = std::move(s->first);
    result = restore(s->second, current);
    return *result;
  });
  if (!result) return false;
  editing.changed = true;
  ++editing.edits;
  follow(tree);
  return true;
}

// The zoom a key with Control asks for: by the character it types, or, without one, by the
// physical key (the main block's plus is on the equal key, Shift or not).
std::optional<Edit_command> zoom_of_key(const std::optional<std::string> &key, os::Code code) {
  if (code == os::Code::NumpadAdd) return Edit_command::Zoom_in;
  if (code == os::Code::NumpadSubtract) return Edit_command::Zoom_out;
  if (code == os::Code::Numpad0) return Edit_command::Zoom_reset;
  if (key && key->size() == 1) {
    switch ((*key)[0]) {
      case '+':
      case '=':
        return Edit_command::Zoom_in;
      case '-':
        return Edit_command::Zoom_out;
      case '0':
        return Edit_command::Zoom_reset;
      default:
        return std::nullopt;
    }
  }
  if (code == os::Code::Equal) return Edit_command::Zoom_in;
  if (code == os::Code::Minus) return Edit_command::Zoom_out;
  if (code == os::Code::Digit0) return Edit_command::Zoom_reset;
  return std::nullopt;
}

}  // namespace

std::optional<Edit_command> edit_command_of_key(const std::optional<std::string> &key, os::Code code, os::Modifiers m) {
  if (m.command) return std::nullopt;
  if (m.option) {
    if (!m.shift || m.control) return std::nullopt;
    if (code == os::Code::ArrowUp) return Edit_command::Add_caret_above;
    if (code == os::Code::ArrowDown) return Edit_command::Add_caret_below;
    return std::nullopt;
  }
  if (code == os::Code::Delete && m.shift && !m.control) return Edit_command::Cut;
  if (code == os::Code::Insert && m.shift && !m.control) return Edit_command::Paste;
  if (code == os::Code::Insert && m.control && !m.shift) return Edit_command::Copy;
  if (code == os::Code::F3 && !m.control) return m.shift ? Edit_command::Find_previous : Edit_command::Find_next;
  if (!m.control) return std::nullopt;
  if (const auto zoom = zoom_of_key(key, code)) {
    // Plus takes Shift on most layouts; the others are asked for without it.
    if (!m.shift || *zoom == Edit_command::Zoom_in) return zoom;
    return std::nullopt;
  }
  switch (letter_of(key, code)) {
    case 'z':
      return m.shift ? Edit_command::Redo : Edit_command::Undo;
    case 'y':
      return m.shift ? std::nullopt : std::optional{Edit_command::Redo};
    case 'x':
      return m.shift ? std::nullopt : std::optional{Edit_command::Cut};
    case 'c':
      return m.shift ? std::nullopt : std::optional{Edit_command::Copy};
    case 'v':
      return m.shift ? std::nullopt : std::optional{Edit_command::Paste};
    case 'a':
      return m.shift ? std::nullopt : std::optional{Edit_command::Select_all};
    case 'f':
      return m.shift ? std::nullopt : std::optional{Edit_command::Find};
    case 'g':
      return m.shift ? Edit_command::Find_previous : Edit_command::Find_next;
    case 'h':
      return m.shift ? std::nullopt : std::optional{Edit_command::Replace};
    case 'i':
      return m.shift ? std::nullopt : std::optional{Edit_command::Go_to_line};
    case 'd':
      return m.shift ? std::nullopt : std::optional{Edit_command::Select_next_occurrence};
    case 'l':
      return m.shift ? std::optional{Edit_command::Select_all_occurrences} : std::nullopt;
    default:
      return std::nullopt;
  }
}

ui::Root restore(const ui::Root &stored, const ui::Root &current) {
  ui::Root out = stored;
  out.ctx.size = current.ctx.size;
  out.ctx.focus = current.ctx.focus;
  // The text stays at the size it is zoomed to (layout sets the stored view in it anew).
  out.ctx.text_style = current.ctx.text_style;
  out.ctx.mouse_action = ui::mouse_action::Empty{};
  return out;
}

namespace {

// While it lives, what is edited is one action of its own, undone as one step.
class Own_step {
 public:
  explicit Own_step(Editing &editing) : editing_(editing) {
    ++editing_.action;
    editing_.kind_override = history::Kind::Other;
  }
  ~Own_step() { editing_.kind_override.reset(); }
  Own_step(const Own_step &) = delete;
  Own_step &operator=(const Own_step &) = delete;

 private:
  Editing &editing_;
};

// Applies one edit over these spans through the field's edit handler, recorded as one step of
// its own: every span replaced by `text`, or each by its own of `texts` when there are any.
void edit_spans(Editing &editing, const ui::Tree &tree, std::vector<std::pair<ui::Position, ui::Position>> ranges,
                std::string text, std::vector<std::string> texts = {}) {
  if (ranges.empty()) return;
  const Own_step step(editing);
  // The texts move into the edit: a long paste is not copied again.
  const ui::Edit edit{std::move(ranges), std::move(text), std::move(texts)};
  tree.update([&](ui::Root root) {
    const auto handler = ui::text_field_val_exn(root.view).edit_handler;
    if (!handler) return root;
    return (*handler)(edit, root);
  });
  follow(tree);
  // The next typing starts a step of its own.
  editing.history = history::close_group(std::move(editing.history));
}

std::vector<std::pair<ui::Position, ui::Position>> positions(
    const std::vector<std::pair<ui::Index, ui::Index>> &spans) {
  std::vector<std::pair<ui::Position, ui::Position>> out;
  for (auto [lo, hi] : spans) out.push_back({{lo, Affinity::Upstream}, {hi, Affinity::Upstream}});
  return out;
}

// Every selection's span, carets too, in document order; overlapping ones act as one.
std::vector<std::pair<ui::Index, ui::Index>> spans_to_replace(const ui::Tree &tree) {
  std::vector<std::pair<ui::Index, ui::Index>> spans;
  for (const auto &[sid, s] : ui::text_field_val_exn(tree.root().view).selections) spans.push_back(ui::to_range(s));
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<ui::Index, ui::Index>> merged;
  for (const auto &span : spans) {
    // A span overlapping the previous one, starting where it starts, or a caret on it joins it.
    const bool joins = !merged.empty() && (span.first < merged.back().second || span.first == merged.back().first ||
                                           (span.first == span.second && span.first <= merged.back().second));
    if (joins)
      merged.back().second = std::max(merged.back().second, span.second);
    else
      merged.push_back(span);
  }
  return merged;
}

// The text's lines: cut at every "\n"; a "\n" at its very end ends the last line.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

}  // namespace

void replace_selections(Editing &editing, const ui::Tree &tree, std::string text) {
  if (text.empty()) return;
  edit_spans(editing, tree, positions(spans_to_replace(tree)), std::move(text));
}

void paste_text(Editing &editing, const ui::Tree &tree, std::string text) {
  if (text.empty()) return;
  const auto spans = spans_to_replace(tree);
  // The lines are counted before they are made: a long paste is not cut up for nothing.
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t lines = breaks + (text.back() == '\n' ? 0 : 1);
  if (spans.size() > 1 && lines == spans.size())
    replace_spans(editing, tree, spans, lines_of(text));
  else
    edit_spans(editing, tree, positions(spans), std::move(text));
}

bool select_occurrences(Editing &editing, const ui::Tree &tree, bool all) {
  std::optional<multi_caret::Occurrences> result;
  tree.update([&](ui::Root root) {
    const ui::Shared_selection_map &now = ui::text_field_val_exn(root.view).selections;
    const bool whole_words = editing.word_selections && *editing.word_selections == now;
    result = all ? multi_caret::select_all_occurrences(root, whole_words)
                 : multi_caret::select_next_occurrence(root, whole_words);
    return result ? result->root : root;
  });
  if (!result) return false;
  // As laid out (their insets worked out), to compare with the next time.
  if (result->whole_words)
    editing.word_selections = ui::text_field_val_exn(tree.root().view).selections;
  else
    editing.word_selections.reset();
  follow(tree);
  return true;
}

bool add_carets(const ui::Tree &tree, int d) {
  bool added = false;
  tree.update([&](ui::Root root) {
    auto next = multi_caret::add_carets_vertically(root, d);
    added = next.has_value();
    return next ? std::move(*next) : root;
  });
  if (added) follow(tree);
  return added;
}

void replace_spans(Editing &editing, const ui::Tree &tree, const std::vector<std::pair<ui::Index, ui::Index>> &spans,
                   std::vector<std::string> texts) {
  if (texts.size() == 1) {
    edit_spans(editing, tree, positions(spans), std::move(texts.front()));
    return;
  }
  edit_spans(editing, tree, positions(spans), "", std::move(texts));
}

bool copy(const ui::Tree &tree) {
  const ui::Root root = tree.root();
  if (selected_spans(root).empty()) return false;
  os::Clipboard::offer(os::Clipboard::Which::Clipboard, selected_text_source(root));
  return true;
}

bool cut(Editing &editing, const ui::Tree &tree) {
  const ui::Root root = tree.root();
  const auto spans = selected_spans(root);
  if (spans.empty()) return false;
  // The text of the tree before the cut: the source keeps it.
  os::Clipboard::offer(os::Clipboard::Which::Clipboard, selected_text_source(root));
  edit_spans(editing, tree, positions(spans), "");
  return true;
}

bool delete_selection(Editing &editing, const ui::Tree &tree) {
  const auto spans = selected_spans(tree.root());
  if (spans.empty()) return false;
  edit_spans(editing, tree, positions(spans), "");
  return true;
}

void remove_span(Editing &editing, const ui::Tree &tree, ui::Index lo, ui::Index hi) {
  edit_spans(editing, tree, positions({{lo, hi}}), "");
}

ui::Root with_drop(const ui::Root &root, ui::Index at, const std::string &text,
                   std::optional<std::pair<ui::Index, ui::Index>> moved_from) {
  const auto handler = ui::text_field_val_exn(root.view).edit_handler;
  if (!handler) return root;
  auto edit = [&](ui::Index lo, ui::Index hi, const std::string &with, const ui::Root &r) {
    return (*handler)(ui::Edit{{{{lo, Affinity::Upstream}, {hi, Affinity::Upstream}}}, with, {}}, r);
  };
  // The later of the two places first, so that the earlier one's index still holds.
  ui::Index caret = at + static_cast<ui::Index>(text.size());
  ui::Root out;
  if (!moved_from) {
    out = edit(at, at, text, root);
  } else if (at > moved_from->second) {
    out = edit(moved_from->first, moved_from->second, "", edit(at, at, text, root));
    caret -= moved_from->second - moved_from->first;
  } else {
    out = edit(at, at, text, edit(moved_from->first, moved_from->second, "", root));
  }
  const ui::Selection placed{{caret, Affinity::Upstream}, {caret, Affinity::Upstream}, ui::inset::From_left{0.0}};
  return ui::Gesture::update_selections(out, ui::id(out.view), [&](const ui::Selection_map &) {
    return ui::Selection_map{{ui::Selection::Id::create(), placed}};
  });
}

bool drop_text(Editing &editing, const ui::Tree &tree, ui::Index at, const std::string &text,
               std::optional<std::pair<ui::Index, ui::Index>> moved_from) {
  if (moved_from && moved_from->first <= at && at <= moved_from->second) return false;
  if (text.empty()) return false;
  const Own_step step(editing);
  // The edits of one action are one step.
  tree.update([&](const ui::Root &root) { return with_drop(root, at, text, moved_from); });
  follow(tree);
  editing.history = history::close_group(std::move(editing.history));
  return true;
}

Command_state command_state(const Editing &editing, const ui::Root &root, bool selected, bool clipboard_has_text) {
  const bool text = ui::Text_field::text_positions(ui::text_field_val_exn(root.view)) > 1;
  return {history::can_undo(editing.history), history::can_redo(editing.history), selected, selected,
          clipboard_has_text, selected, text};
}

bool undo(Editing &editing, const ui::Tree &tree) { return go(editing, tree, &history::undo, &history::can_undo); }

bool redo(Editing &editing, const ui::Tree &tree) { return go(editing, tree, &history::redo, &history::can_redo); }

}  // namespace penlark::editor
