// The application binding driven through the headless shell: run order, guards, menus,
// directories and the updater.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "os/app.h"
#include "os/menu.h"
#include "os/sparkle.h"
#include "os/window.h"
#include "tests/support/child_process.h"
#include "window/headless/headless.h"

namespace penlark::os {
namespace {

// Drives the application binding through the headless shell and then reads what the shell
// recorded. A test posts events or installs menus, lets App::run_returning work through the loop,
// and checks the log, the counters or the menu tree left behind. The shell's state is shared by
// the whole process, so the fixture resets it before and after each test. Cases that end the
// process run in a child and are judged by its exit status and output.
class App_test : public ::testing::Test {
 protected:
  void SetUp() override { headless::reset(); }
  void TearDown() override { headless::reset(); }
};

// The state given to the handlers. It is returned out of the builder, so it holds only a pointer
// to the log, and the test's vector has to outlive it.
struct Program {
  App app;
  std::vector<std::string> *log;
};

// The event is posted before the run yet must be logged last, which shows that queued events wait
// until the state is built and the started handler has returned.
TEST_F(App_test, StateIsBuiltBeforeTheLoopThenStartedThenEvents) {
  std::vector<std::string> log;
  headless::post([&] { log.push_back("event"); });
  App::run_returning(App_handlers<Program>{[](Program &p) { p.log->push_back("started"); },
                                           [](Program &p) { p.log->push_back("reopen"); }},
                     [&](App app) {
                       log.push_back("make state");
                       EXPECT_EQ(app.raw(), headless::app());
                       return Program{std::move(app), &log};
                     });
  EXPECT_EQ(log, (std::vector<std::string>{"make state", "started", "event"}));
  // The handlers and the Program stay reachable after run_returning has returned, so the log must
  // still be in scope at this point.
  EXPECT_TRUE(headless::reopen());  // no window: the reopen handler runs
  EXPECT_EQ(log.back(), "reopen");
}

// The result of reopen tells whether the handler was due: false with the window open, leaving the
// count at 0, then true once it is closed, giving 1.
TEST_F(App_test, ReopenOnlyWithoutAVisibleWindow) {
  int reopened = 0;
  App::run_returning(App_handlers<App>{[](App &) {}, [&](App &) { ++reopened; }}, [](App app) { return app; });
  Window w =
      Window::create(Window_handlers<int>{}, App(Handle<pl_app>::retain(headless::app())), [](Window) { return 0; });
  EXPECT_FALSE(headless::reopen());
  headless::close_window(w.raw());
  EXPECT_TRUE(headless::reopen());
  EXPECT_EQ(reopened, 1);
}

// Both events are queued before the loop starts. The second must never run, because quit stops the
// loop at once instead of letting the queue drain.
TEST_F(App_test, QuitEndsTheLoop) {
  int later = 0;
  headless::post([] { App(Handle<pl_app>::retain(headless::app())).quit(); });
  headless::post([&] { ++later; });
  App::run_returning(App_handlers<int>{}, [](App) { return 0; });
  EXPECT_EQ(later, 0);
  EXPECT_EQ(headless::app_record().quit, 1);
}

TEST_F(App_test, RunExitsWithStatusZeroWhenTheLoopEnds) {
  auto r = testing::run_in_child([] {
    headless::reset();
    App::run(App_handlers<int>{[](int &) { std::fputs("started\n", stdout); }, {}}, [](App) { return 0; });
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "started\n");
}

// Only the first line is compared, since an Error's report also carries a backtrace whose text
// varies.
TEST_F(App_test, StartedHandlerIsGuarded) {
  auto r = testing::run_in_child([] {
    headless::reset();
    App::run_returning(App_handlers<int>{[](int &) { throw Error("boom"); }, {}}, [](App) { return 0; });
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output.substr(0, r.output.find('\n')), "Uncaught exception in app started handler:");
}

TEST_F(App_test, RequestsReachThePlatform) {
  App app(Handle<pl_app>::retain(headless::app()));
  app.hide();
  app.hide_others();
  app.unhide_others();
  app.show_about();
  const auto &r = headless::app_record();
  EXPECT_EQ((std::vector<int>{r.hide, r.hide_others, r.unhide_others, r.show_about}), (std::vector<int>{1, 1, 1, 1}));
  // The same App object answers false and then true, so the setting has to be asked for each time
  // and not kept from construction.
  EXPECT_FALSE(app.is_full_keyboard_access_enabled());
  headless::set_full_keyboard_access(true);
  EXPECT_TRUE(app.is_full_keyboard_access_enabled());
}

TEST_F(App_test, MenusAsATree) {
  App app(Handle<pl_app>::retain(headless::app()));
  int about = 0;
  Menu bar = Menu::create();
  Menu app_menu = Menu::create("Penlark");
  app_menu.add_item(Menu_item::create("About Penlark...", [&] { ++about; }));
  app_menu.add_separator();
  app_menu.add_item(Menu_item::create("Automatic updates disabled", nullptr));
  Menu_item quit = Menu_item::create(
      "Quit", [&] { app.quit(); }, "q");
  quit.set_state(true);
  app_menu.add_item(quit);
  Menu::Item holder = Menu::Item::create_blank();
  holder.add_submenu(app_menu);
  bar.add_item(holder);
  app.set_main_menu(bar);

  // Each menu prints its title, or () when it has none, and then its items. An item created with
  // nullptr shows no (action), and set_state(true) appears as (state on).
  EXPECT_EQ(headless::to_sexp(headless::menu_tree(headless::app_record().main_menu)).to_string(),
            "(() (blank (submenu (Penlark (item \"About Penlark...\" (action)) separator "
            "(item \"Automatic updates disabled\") (item Quit (key q) (action) (state on))))))");
  // Items are looked up by title down through submenus, and an unknown title gives false.
  EXPECT_TRUE(headless::activate_menu_item("About Penlark..."));
  EXPECT_EQ(about, 1);
  EXPECT_TRUE(headless::activate_menu_item("Quit"));
  EXPECT_TRUE(headless::quit_requested());
  EXPECT_FALSE(headless::activate_menu_item("Nothing"));
}

TEST_F(App_test, MenuItemCallbackDiesWithTheItem) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    Menu m = Menu::create();
    // The token is moved in, so the callback holds the only strong reference. A copy would keep
    // the watch alive after the menu is gone.
    m.add_item(Menu_item::create("x", [t = std::move(token)] { (void)t; }));
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

TEST_F(App_test, DirectoriesFollowXdgThenHome) {
  std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char *data = std::getenv("XDG_DATA_HOME");
  const char *cache = std::getenv("XDG_CACHE_HOME");
  // The values are copied into strings because the setenv and unsetenv calls below may invalidate
  // the pointers from getenv.
  std::string saved_data = data ? data : "", saved_cache = cache ? cache : "";
  // An unset variable and an empty one both save as an empty string, so these flags decide between
  // setting and unsetting at the end.
  bool had_data = data != nullptr, had_cache = cache != nullptr;

  setenv("HOME", "/home/someone", 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(App::application_support_directory(), "/home/someone/.local/share");
  EXPECT_EQ(App::cache_directory(), "/home/someone/.cache");
  setenv("XDG_DATA_HOME", "/tmp/data", 1);
  // A relative path is not accepted, so the cache directory stays the default under HOME.
  setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  EXPECT_EQ(App::application_support_directory(), "/tmp/data");
  EXPECT_EQ(App::cache_directory(), "/home/someone/.cache");

  setenv("HOME", saved_home.c_str(), 1);
  if (had_data)
    setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  if (had_cache)
    setenv("XDG_CACHE_HOME", saved_cache.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

// Splitting at slashes makes the empty text before the first slash component one, so in /home/x
// the name is the third. With fewer components, as in /home, the path comes back unchanged.
TEST(Omit_username, ReplacesTheThirdComponent) {
  EXPECT_EQ(omit_username("/Users/x/Library/Application Support"), "/Users/<username>/Library/Application Support");
  EXPECT_EQ(omit_username("/Users/jane.doe/Library/Caches"), "/Users/<username>/Library/Caches");
  EXPECT_EQ(omit_username("/home/x/.local/share"), "/home/<username>/.local/share");
  EXPECT_EQ(omit_username("/home/x"), "/home/<username>");
  EXPECT_EQ(omit_username("/home"), "/home");
  EXPECT_EQ(omit_username(""), "");
}

TEST(Sparkle, AbsentWithoutAnUpdateFramework) { EXPECT_FALSE(Sparkle::create().has_value()); }

}  // namespace
}  // namespace penlark::os
