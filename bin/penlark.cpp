/*
 * Sets up the application around one session and runs its event loop to the last save. The
 * start-up data moves into a session held by shared pointer, so the loop's state and the code
 * after the loop see the same one. The window is opened before the menus are built, and saving is
 * finished once the loop has returned.
 */
#include "bin/penlark.h"

#include <utility>

#include "bin/menu_bar.h"
#include "bin/save_hand_over.h"
#include "bin/window_life.h"
#include "std/diag.h"

namespace penlark::editor {

std::optional<ui::Tree> App_state::tree() const {
  if (!session->window_open) return std::nullopt;
  return session->tree.lock();
}

App_state create(os::App app, Startup startup) {
  auto session = std::make_shared<Session>();
  session->startup = std::move(startup);
  return App_state{std::move(app), std::move(session)};
}

void started(App_state &state) {
  const bool enabled = state.app.is_full_keyboard_access_enabled();
  diag(sexp::list({sexp::atom("keyboard_enabled"), sexp::of_bool(enabled)}));
  open_window(state);
  build_menus(state);
}

void reopen(App_state &state) { open_window(state); }

namespace {

void run_with(std::function<Startup()> start_up, std::function<void(const App_state &)> on_create) {
  os::App_handlers<App_state> handlers{started, reopen};
  // Kept past the loop, whose end may drop the application state: the pending save is
  // finished after it (Quit, a termination signal, the last window closed).
  std::shared_ptr<Session> session;
  os::App::run_returning(std::move(handlers), [start_up = std::move(start_up), on_create = std::move(on_create),
                                               &session](os::App app) mutable {
    App_state state = create(std::move(app), start_up());
    session = state.session;
    if (on_create) on_create(state);
    return state;
  });
  // Null when the loop ended before the state was created.
  if (session) finish_saving(*session);
}

}  // namespace

void run_returning(Startup startup, std::function<void(const App_state &)> on_create) {
  // std::function needs a copyable callable, so the start-up sits behind a shared pointer; it is
  // moved out, so the function serves one call.
  auto held = std::make_shared<Startup>(std::move(startup));
  run_with([held] { return std::move(*held); }, std::move(on_create));
}

void run(std::function<Startup()> start_up) {
  run_with(std::move(start_up), {});
  os::App::exit_after_run();
}

}  // namespace penlark::editor
