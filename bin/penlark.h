// The application: its state, and its run from start-up through the one window's life to the
// last save. What each part does is in its own file (start-up, the session, the window's life,
// the menu bar, the clipboards, the commands, the hand-over to the saver).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "bin/session.h"
#include "bin/start_up.h"
#include "os/app.h"
#include "ui/tree.h"

namespace penlark::editor {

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

// Runs the event loop with this start-up; returns when it ends, once the pending save is
// finished. `on_create` (when given) sees the application state as soon as it exists.
void run_returning(Startup startup, std::function<void(const App_state &)> on_create = {});
// Runs the event loop with the start-up `start_up` makes once the application is set up (on the
// session bus, when there is one) and before its first window; the process exits with status 0
// when the loop ends. Setting up the application may start a process (a bus launcher): done
// before the document is read, the copy of the process it makes is small.
[[noreturn]] void run(std::function<Startup()> start_up);

}  // namespace penlark::editor
