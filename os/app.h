// The application: running it, its requests to the platform, and the two user directories.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "os/exceptions.h"
#include "os/handle.h"

namespace penlark::os {

class Menu;

// Replaces the third "/"-separated component (the user's name in /Users/NAME/... and
// /home/NAME/...) with "<username>"; a path with fewer components is returned unchanged.
std::string omit_username(std::string_view path);

template <class State>
struct App_handlers {
  std::function<void(State &)> started;
  std::function<void(State &)> reopen;
};

class App {
 public:
  App() = default;
  explicit App(Handle<pl_app> h) : h_(std::move(h)) {}

  // Runs the application: make_state builds the state from the application before the event
  // loop starts; `started` runs once launching has finished and `reopen` when the user asks
  // for the application while no window is visible, each inside the callback guard. When the
  // event loop ends the process exits with status 0.
  template <class State, class Make>
  [[noreturn]] static void run(App_handlers<State> handlers, Make make_state) {
    run_returning(std::move(handlers), std::move(make_state));
    exit_after_run();
  }

  // The same, returning when the event loop ends (for tests and the headless shell).
  template <class State, class Make>
  static void run_returning(App_handlers<State> handlers, Make make_state) {
    run_start([handlers = std::move(handlers), make = std::move(make_state)](App app) mutable {
      auto state = std::make_shared<State>(make(std::move(app)));
      Started s;
      s.started = [h = handlers.started, state] {
        Exceptions::catch_("app started handler", [&] {
          if (h) h(*state);
        });
      };
      s.reopen = [h = handlers.reopen, state] {
        Exceptions::catch_("app reopen handler", [&] {
          if (h) h(*state);
        });
      };
      return s;
    });
  }

  bool is_full_keyboard_access_enabled() const;
  void quit() const;
  void hide() const;
  bool can_hide_others() const;
  void hide_others() const;
  void unhide_others() const;
  void set_main_menu(const Menu &menu) const;
  void set_services_menu(const Menu &menu) const;
  void set_help_menu(const Menu &menu) const;
  void set_windows_menu(const Menu &menu) const;
  void show_about() const;

  static std::string application_support_directory();
  static std::string cache_directory();

  pl_app *raw() const { return h_.get(); }

  // The two callbacks the start closure hands back to the shell.
  struct Started {
    std::function<void()> started;
    std::function<void()> reopen;
  };
  // Calls app_run with a start closure that runs `start`.
  static void run_start(std::function<Started(App)> start);
  [[noreturn]] static void exit_after_run();

 private:
  Handle<pl_app> h_;
};

}  // namespace penlark::os
