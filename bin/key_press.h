// A key press in the window: an action of its own, whose keys for the context menu and the
// editing commands are taken before the text input sees them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "os/window.h"
#include "ui/tree.h"

namespace penlark::editor {

struct Session;

// The window's own handling of a key (the text input's), given what is not taken here.
using Key_handler =
    std::function<os::Key_result(ui::Tree &, const std::optional<std::string> &, os::Code, os::Modifiers)>;

// Counts the press as an action; the Menu key and Shift+F10 open the context menu at the caret,
// an editing command's key (Select All's apart, which the text field carries out) carries it
// out; any other key goes on to `next`, after which the action ends.
os::Key_result key_press(Session &session, ui::Tree &tree, const std::optional<std::string> &key, os::Code code,
                         os::Modifiers modifiers, const Key_handler &next);

}  // namespace penlark::editor
