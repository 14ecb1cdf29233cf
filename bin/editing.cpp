#include "bin/editing.h"

#include <cctype>
#include <utility>

#include "bin/document.h"

namespace penlark::editor {

namespace {

// The lower-case letter of a key: its character when that is an ASCII letter, otherwise the
// physical key's letter; 0 for other keys.
char letter_of(const std::optional<std::string> &key, os::Code code) {
  if (key && key->size() == 1 && std::isalpha(static_cast<unsigned char>((*key)[0])))
    return static_cast<char>(std::tolower(static_cast<unsigned char>((*key)[0])));
  const int k = static_cast<int>(code);
  const int a = static_cast<int>(os::Code::KeyA);
  const int z = static_cast<int>(os::Code::KeyZ);
  if (k >= a && k <= z) return static_cast<char>('a' + (k - a));
  return 0;
}

using Step = std::optional<std::pair<history::History, ui::Root>>;

bool go(Editing &editing, const ui::Tree &tree, Persist::Store &store,
        Step (*step)(history::History, const ui::Root &), bool (*possible)(const history::History &)) {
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
  Persist::save(store, root_to_document(*result));
  return true;
}

}  // namespace

std::optional<Edit_command> edit_command_of_key(const std::optional<std::string> &key, os::Code code,
                                                os::Modifiers m) {
  if (m.option || m.command) return std::nullopt;
  if (code == os::Code::Delete && m.shift && !m.control) return Edit_command::Cut;
  if (code == os::Code::Insert && m.shift && !m.control) return Edit_command::Paste;
  if (code == os::Code::Insert && m.control && !m.shift) return Edit_command::Copy;
  if (!m.control) return std::nullopt;
  switch (letter_of(key, code)) {
    case 'z': return m.shift ? Edit_command::Redo : Edit_command::Undo;
    case 'y': return m.shift ? std::nullopt : std::optional{Edit_command::Redo};
    case 'x': return m.shift ? std::nullopt : std::optional{Edit_command::Cut};
    case 'c': return m.shift ? std::nullopt : std::optional{Edit_command::Copy};
    case 'v': return m.shift ? std::nullopt : std::optional{Edit_command::Paste};
    case 'a': return m.shift ? std::nullopt : std::optional{Edit_command::Select_all};
    default: return std::nullopt;
  }
}

ui::Root restore(const ui::Root &stored, const ui::Root &current) {
  ui::Root out = stored;
  out.ctx.size = current.ctx.size;
  out.ctx.focus = current.ctx.focus;
  out.ctx.mouse_action = ui::mouse_action::Empty{};
  return out;
}

bool undo(Editing &editing, const ui::Tree &tree, Persist::Store &store) {
  return go(editing, tree, store, &history::undo, &history::can_undo);
}

bool redo(Editing &editing, const ui::Tree &tree, Persist::Store &store) {
  return go(editing, tree, store, &history::redo, &history::can_redo);
}

}  // namespace penlark::editor
