// The session: what the application holds for its run beside the platform's application (what
// start-up made, the window's tree and what works in it), shared with the window's handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bin/find_session.h"
#include "bin/menu_bar.h"
#include "bin/spelling.h"
#include "bin/start_up.h"
#include "bin/zoom.h"
#include "ui/tree.h"
#include "ui/view.h"

namespace penlark::editor {

// What the application state shares with the window's close handler.
struct Session : std::enable_shared_from_this<Session> {
  Startup startup;
  bool window_open = false;
  bool startup_memory_returned = false;  // after the first frame
  ui::Tree::Weak tree;                   // the open window's tree
  std::optional<Edit_menu_items> edit_menu;
  // Find and replace in the open window.
  std::shared_ptr<Find_session> find;
  // Spell checking in the open window.
  std::shared_ptr<Spelling> spelling;
  // The spans last offered as the PRIMARY selection, and the selections they were found in
  // (held, so that the same map is known by its address).
  std::vector<std::pair<ui::Index, ui::Index>> offered_primary;
  std::optional<ui::Shared_selection_map> spans_found_in;
  // A long paste freed its text (and the saver the message it wrote): the memory goes back to
  // the system once the saver is done.
  bool paste_memory_to_return = false;
  // The zoom level (bin/zoom.h), for the session only.
  int zoom_level = zoom::default_level;
  // The zoom gesture's steps not yet taken (a smooth scroll gives fractions of one).
  double zoom_steps = 0;
  // The window's own drag of text, while it lasts: the span it was taken from, the document
  // then, and the count of its edits then (the text is no longer there once it changed).
  struct Dragged {
    ui::Index lo = 0, hi = 0;
    ui::Root from;
    std::uint64_t edits = 0;
  };
  std::optional<Dragged> dragged;
};

}  // namespace penlark::editor
