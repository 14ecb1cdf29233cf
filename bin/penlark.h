// The application: start-up, the menu bar, and the life of the one editor window.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bin/editing.h"
#include "bin/find_session.h"
#include "bin/saver.h"
#include "bin/saving.h"
#include "bin/spelling.h"
#include "bin/zoom.h"
#include "os/app.h"
#include "os/menu.h"
#include "os/sparkle.h"
#include "persist/persist.h"
#include "ui/tree.h"
#include "ui/view.h"

namespace penlark::editor {

// Everything start-up makes before the event loop; it lives for the whole run.
struct Startup {
  std::string store_path;
  std::shared_ptr<Persist::Store> store;
  std::optional<os::Sparkle> updater;
  std::shared_ptr<Editing> editing;                      // the undo history and its clock
  std::shared_ptr<const ui::Edit_handler> edit_handler;  // captures `editing`
  std::shared_ptr<Saver> saver;                          // writes the document to the store
  // The template of the window, until it opens (the store does not keep the document).
  ui::View initial_template;
};

// The data directory joined with "v1.data".
std::string store_path(std::string_view support_directory);

// In this order: the store on the path (which reads the file and writes its diagnostic lines),
// the updater, the paragraphs and selections of its document, the window template, the saver. Raises when
// the stored file cannot be read or decoded; the file is then left untouched. The store keeps
// `lock` (the support directory's) and confirms it before every save; a save the lock refuses
// keeps the document in `aside_directory` (when given) instead. A save that fails ends the
// process at once, from the saver's thread, as an error escaping the callback that made the
// change would (see finish_saving).
Startup start_up(std::string_view support_directory, std::shared_ptr<Persist::Directory_lock> lock = nullptr,
                 std::string aside_directory = {}, Saving_policy policy = {});

// The Edit menu's items whose enabling follows the document.
struct Edit_menu_items {
  os::Menu_item undo, redo, cut, copy;
  // What they were last set to: undo, redo, cut and copy.
  std::optional<std::array<bool, 4>> shown;
};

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

struct App_state {
  os::App app;
  std::shared_ptr<Session> session;

  bool window_open() const { return session->window_open; }
  // The tree of the open window, if there is one.
  std::optional<ui::Tree> tree() const;
};

App_state create(os::App app, Startup startup);
// Writes the keyboard-access line, opens the window, builds the menu bar.
void started(App_state &state);
// The application is asked for again while no window shows (a second start): open_window.
void reopen(App_state &state);
// Opens the editor window from the start-up template, once: while it is open, and after it
// closed (the application is ending then), this does nothing.
void open_window(App_state &state);
// Gives the document's text field the keyboard focus (and so the text input).
void focus_document(const ui::Tree &tree);
// The window's close handler: the pending save is finished and the application quits, as
// Linux editors end with their last window.
void on_window_closed(Session &session, const os::App &app);

// The end of a user action (a key, a text input, a mouse event, a command, a paste): when it
// changed the document, the window's state is handed to the saver, once for the whole action.
// A save that failed meanwhile is reported instead (see finish_saving).
void end_action(Session &session);
// The same for a tree held without a window (benchmarks): `root` goes to the saver when the
// document changed since the last hand-over.
void hand_over(Session &session, const ui::Root &root);
// Waits for the pending save, then folds the journal (if any) into the file, so that the file
// alone holds the document. A failed save ends the process as an error escaping the callback
// that made the change would: the guard's report under that callback's name, and status 2.
void finish_saving(Session &session);
// Ends the process with the guard's report when a save failed; nothing otherwise.
void report_failed_save(const Session &session);
void build_menus(const App_state &state);
// Carries out an editing command on the open window's document; nothing without a window.
void perform(Session &session, Edit_command command);
// The zoom gesture: whole steps of it (accumulated from fractions) change the zoom level.
void zoom_by(Session &session, double steps);
// A middle click: the caret goes to the point and the PRIMARY selection is pasted there.
void paste_primary_at(Session &session, Point point);
// After each frame: the selected text is offered as PRIMARY when the selection changed, the
// Edit menu's items are enabled when they have something to do, and after a long paste, once
// its save is written, the memory freed goes back to the system.
void after_frame(Session &session);

// Runs the event loop with this start-up; returns when it ends, once the pending save is
// finished. `on_create` (when given) sees the application state as soon as it exists.
void run_returning(Startup startup, std::function<void(const App_state &)> on_create = {});
// Runs the event loop with the start-up `start_up` makes once the application is set up (on the
// session bus, when there is one) and before its first window; the process exits with status 0
// when the loop ends. Setting up the application may start a process (a bus launcher): done
// before the document is read, the copy of the process it makes is small.
[[noreturn]] void run(std::function<Startup()> start_up);

}  // namespace penlark::editor
