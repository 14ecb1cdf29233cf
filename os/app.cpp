/*
 * Passes the application's requests to the platform's C functions and converts C++ callables and
 * strings at that border. Starting goes through run_start, which hands app_run a boxed callable;
 * when called, it receives the application and gives back the two closures for later events.
 */
#include "os/app.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "os/closure.h"
#include "os/menu.h"

namespace penlark::os {

// The leading slash makes an empty first part: /Users/ann/x splits into "", Users, ann and x, so
// index 2 is the name. Empty parts are kept, so joining restores every slash.
std::string omit_username(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (true) {
    std::size_t slash = path.find('/', from);
    parts.push_back(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  if (parts.size() > 2) parts[2] = "<username>";
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

void App::run_start(std::function<Started(App)> start) {
  using Start = std::function<Started(App)>;
  // The lambda captures nothing, so the callable travels through the data pointer, boxed on the
  // heap together with the function that destroys it.
  pl_start_closure closure{[](void *data, pl_app *app, pl_closure *started, pl_closure *reopen) {
                             Started s = (*static_cast<Start *>(data))(App(Handle<pl_app>::retain(app)));
                             *started = make_closure(std::move(s.started));
                             *reopen = make_closure(std::move(s.reopen));
                           },
                           new Start(std::move(start)), &destroy_boxed<Start>};
  app_run(closure);
}

void App::exit_after_run() {
  // std::exit does not unwind the stack, so locals of the callers are not destroyed.
  std::cout.flush();
  std::exit(0);
}

bool App::is_full_keyboard_access_enabled() const { return app_is_full_keyboard_access_enabled(raw()); }
void App::quit() const { app_quit(raw()); }
void App::hide() const { app_hide(raw()); }
bool App::can_hide_others() const { return app_can_hide_others(raw()); }
void App::hide_others() const { app_hide_others(raw()); }
void App::unhide_others() const { app_unhide_others(raw()); }
void App::set_main_menu(const Menu &menu) const { app_set_main_menu(raw(), menu.raw()); }
void App::set_services_menu(const Menu &menu) const { app_set_services_menu(raw(), menu.raw()); }
void App::set_help_menu(const Menu &menu) const { app_set_help_menu(raw(), menu.raw()); }
void App::set_windows_menu(const Menu &menu) const { app_set_windows_menu(raw(), menu.raw()); }
void App::show_about() const { app_show_about(raw()); }

namespace {
// Takes over p: the text is copied before pl_free releases it, and null gives an empty string.
std::string take_string(char *p) {
  std::string s = p == nullptr ? std::string() : std::string(p);
  pl_free(p);
  return s;
}
}  // namespace

std::string App::application_support_directory() { return take_string(::application_support_directory()); }
std::string App::cache_directory() { return take_string(::cache_directory()); }

}  // namespace penlark::os
