#include "bin/clipboard.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bin/clipboard_text.h"
#include "bin/free_memory.h"
#include "bin/save_hand_over.h"
#include "bin/session.h"

namespace penlark::editor {

namespace {
// A paste this long frees as much as it keeps (its text arrived, the text made of it, the
// message its save writes).
constexpr std::size_t long_paste = 1 << 20;
}  // namespace

void paste(Session &session, os::Clipboard::Which which) {
  std::weak_ptr<Session> weak_session = session.shared_from_this();
  ui::Tree::Weak weak_tree = session.tree;
  // The text is made as its pieces arrive; the end may come later, when the window may be gone.
  auto text = std::make_shared<Pasted_text>();
  os::Clipboard::read(which, {[text](std::string_view piece) { text->add(piece); },
                              [text, weak_session, weak_tree](bool ok) {
                                auto s = weak_session.lock();
                                auto tree = weak_tree.lock();
                                if (!ok || !s || !tree) return;
                                std::string pasted = std::move(*text).finish();
                                s->paste_memory_to_return |= pasted.size() >= long_paste;
                                paste_text(*s->startup.editing, *tree, std::move(pasted));
                                end_action(*s);
                                // The text may come after the window's last event, when its
                                // frames have stopped: the next frame shows the paste.
                                tree->window().request_frame();
                              }});
}

void paste_primary_at(Session &session, Point point) {
  if (!session.window_open) return;
  std::optional<ui::Tree> tree = session.tree.lock();
  if (!tree) return;
  ++session.startup.editing->action;
  tree->mouse(point, os::Mouse_kind::Down);
  tree->mouse(point, os::Mouse_kind::Up);
  paste(session, os::Clipboard::Which::Primary);
  end_action(session);
}

bool offer_primary(Session &session, const ui::Root *root) {
  // The spans change only with the field's selections (a million carets take a while to go over).
  const ui::Shared_selection_map *selections = root ? &ui::text_field_val_exn(root->view).selections : nullptr;
  const bool same = selections && session.spans_found_in && &session.spans_found_in->get() == &selections->get();
  const auto spans = same   ? session.offered_primary
                     : root ? selected_spans(*root)
                            : std::vector<std::pair<ui::Index, ui::Index>>{};
  if (!spans.empty() && spans != session.offered_primary)
    os::Clipboard::offer(os::Clipboard::Which::Primary, selected_text_source(*root));
  session.offered_primary = spans;
  session.spans_found_in = selections ? std::optional(*selections) : std::nullopt;
  return !spans.empty();
}

void return_paste_memory(Session &session) {
  if (session.paste_memory_to_return && !session.startup.saver->busy()) {
    session.paste_memory_to_return = false;
    return_free_memory();
  }
}

}  // namespace penlark::editor
