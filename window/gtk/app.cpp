// The application: a GtkApplication that ends with its window, its launch and activation
// callbacks, the menubar, the About dialog and the directories.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "window/gtk/gtk_shell.h"
#include "window/gtk/shell_internal.h"

#ifndef PENLARK_VERSION
#define PENLARK_VERSION "0"
#endif
#ifndef PENLARK_LICENSE
#define PENLARK_LICENSE "LicenseRef-proprietary"
#endif

// The program's built-in resources (the icon), compiled by glib-compile-resources.
extern "C" void penlark_register_resource(void);

struct pl_app final : penlark::gtk::Object {
  GtkApplication *gtk = nullptr;  // null once app_run has returned
  penlark::gtk::Owned<pl_closure> started;
  penlark::gtk::Owned<pl_closure> reopen;
  bool launched = false;
  penlark::gtk::Ref<pl_menu> main_menu;
  GMenu *menubar = nullptr;          // the application's one menubar model, refilled in place
  std::vector<std::string> actions;  // actions of the installed menubar
  guint rebuild_source = 0;
  GtkWidget *about = nullptr;      // the About dialog while it exists
  GtkWindow *shortcuts = nullptr;  // the Keyboard Shortcuts window while it exists
  penlark::gtk::Ref<pl_menu> services_menu, windows_menu, help_menu;
};

namespace penlark::gtk {

namespace {

pl_app *running = nullptr;

void call(const Owned<pl_closure> &c) {
  if (c.has() && c.get().fn) c.get().fn(c.get().data);
}

std::vector<GtkWindow *> app_windows(GtkApplication *gtk) {
  std::vector<GtkWindow *> out;
  for (GList *l = gtk_application_get_windows(gtk); l; l = l->next) out.push_back(GTK_WINDOW(l->data));
  return out;
}

std::vector<pl_window *> shell_windows(GtkApplication *gtk) {
  std::vector<pl_window *> out;
  for (GtkWindow *w : app_windows(gtk))
    if (auto *pw = static_cast<pl_window *>(g_object_get_data(G_OBJECT(w), "penlark-window"))) out.push_back(pw);
  return out;
}

void rebuild_menubar(pl_app *app) {
  if (!app->gtk || !app->main_menu) return;
  for (const std::string &name : app->actions) {
    std::string detailed = "app." + name;
    const char *none[] = {nullptr};
    gtk_application_set_accels_for_action(app->gtk, detailed.c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(app->gtk), name.c_str());
  }
  app->actions.clear();
  // Windows take the application's menubar model when they are realized and follow changes
  // of its content only, so the one model is refilled rather than replaced.
  const Platform_menus platform{app->services_menu.get(), app->windows_menu.get(), app->help_menu.get()};
  GMenu *bar = menubar_model(app->main_menu.get(), app->gtk, app->actions, platform);
  g_menu_remove_all(app->menubar);
  int n = g_menu_model_get_n_items(G_MENU_MODEL(bar));
  for (int i = 0; i < n; ++i) {
    GMenuItem *item = g_menu_item_new_from_model(G_MENU_MODEL(bar), i);
    g_menu_append_item(app->menubar, item);
    g_object_unref(item);
  }
  g_object_unref(bar);
  for (pl_window *w : shell_windows(app->gtk)) window_menubar_changed(w);
}

gboolean rebuild_later(gpointer data) {
  auto *app = static_cast<pl_app *>(data);
  app->rebuild_source = 0;
  rebuild_menubar(app);
  return G_SOURCE_REMOVE;
}

// Brings the visible window forward, or asks the core to open one; false when there was none.
bool present_visible_window(pl_app *app) {
  for (GtkWindow *w : app_windows(app->gtk)) {
    if (gtk_widget_get_visible(GTK_WIDGET(w))) {
      gtk_window_present(w);
      return true;
    }
  }
  return false;
}

// First activation: launching has finished. Later ones come from launching the program again
// while it runs: a visible window is brought forward, otherwise the core reopens one.
void on_activate(GApplication *, gpointer data) {
  auto *app = static_cast<pl_app *>(data);
  Ref<pl_app> keep = Ref<pl_app>::retain(app);
  if (!app->launched) {
    app->launched = true;
    call(app->started);
    return;
  }
  if (!present_visible_window(app)) call(app->reopen);
}

// ---- The platform's menu items ----

void on_minimise(GSimpleAction *, GVariant *, gpointer data) {
  auto *app = static_cast<pl_app *>(data);
  if (GtkWindow *w = gtk_application_get_active_window(app->gtk)) gtk_window_minimize(w);
}

void on_show_window(GSimpleAction *, GVariant *, gpointer data) {
  auto *app = static_cast<pl_app *>(data);
  Ref<pl_app> keep = Ref<pl_app>::retain(app);
  if (!present_visible_window(app)) call(app->reopen);
}

void shortcuts_destroyed(GtkWidget *, gpointer data) { static_cast<pl_app *>(data)->shortcuts = nullptr; }

void on_keyboard_shortcuts(GSimpleAction *, GVariant *, gpointer data) {
  auto *app = static_cast<pl_app *>(data);
  if (!app->shortcuts) {
    // Menu keys first, with the keys the platform menus add; then the editing keys.
    std::vector<Shortcut_group> groups = menu_shortcut_groups(app->main_menu.get());
    groups.push_back({"Window", {{"Minimise", {minimise_accelerator}}}});
    groups.push_back({"Help", {{"Keyboard Shortcuts", {shortcuts_accelerator}}}});
    for (Shortcut_group &g : editing_shortcut_groups()) groups.push_back(std::move(g));
    app->shortcuts = shortcuts_window_new(groups);
    if (GtkWindow *active = gtk_application_get_active_window(app->gtk))
      gtk_window_set_transient_for(app->shortcuts, active);
    g_signal_connect(app->shortcuts, "destroy", G_CALLBACK(shortcuts_destroyed), app);
  }
  gtk_window_present(app->shortcuts);
}

void add_platform_actions(pl_app *app) {
  const GActionEntry entries[] = {
      {minimise_action, on_minimise, nullptr, nullptr, nullptr, {}},
      {show_window_action, on_show_window, nullptr, nullptr, nullptr, {}},
      {shortcuts_action, on_keyboard_shortcuts, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(app->gtk), entries, G_N_ELEMENTS(entries), app);
  GSimpleAction *inert = g_simple_action_new(inert_action, nullptr);
  g_simple_action_set_enabled(inert, FALSE);
  g_action_map_add_action(G_ACTION_MAP(app->gtk), G_ACTION(inert));
  g_object_unref(inert);
  for (auto [action, accel] :
       {std::pair{minimise_action, minimise_accelerator}, std::pair{shortcuts_action, shortcuts_accelerator}}) {
    const std::string detailed = std::string("app.") + action;
    const char *accels[] = {accel, nullptr};
    gtk_application_set_accels_for_action(app->gtk, detailed.c_str(), accels);
  }
}

void register_resources() {
  static bool done = false;
  if (done) return;
  done = true;
  penlark_register_resource();
}

}  // namespace

pl_app *current_app() { return running; }

GtkApplication *app_gtk(pl_app *app) { return app ? app->gtk : nullptr; }

void menus_changed() {
  pl_app *app = running;
  if (app && app->main_menu && !app->rebuild_source) app->rebuild_source = g_idle_add(rebuild_later, app);
}

}  // namespace penlark::gtk

using namespace penlark::gtk;

namespace {

// SIGTERM, SIGINT and SIGHUP end the program as Quit does: the loop ends, and the program
// finishes what it was doing (the pending save) before it exits. GLib delivers the signal in
// the loop, not in a signal handler.
gboolean on_termination_signal(gpointer data) {
  g_application_quit(G_APPLICATION(data));
  return G_SOURCE_CONTINUE;
}

// Once the loop has ended, the program finishes the pending save and exits: a further
// termination signal must not cut the save short (only SIGKILL ends it then).
gboolean absorb_termination_signal(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

extern "C" void app_run(pl_start_closure start) {
  Owned<pl_start_closure> start_closure(start);
  if (!open_display_or_explain()) std::exit(1);

  register_resources();
  gtk_window_set_default_icon_name(application_id);
  auto *app = new pl_app;
  // Every Penlark registers under the application id, by which the desktop knows its window.
  // GApplication's own uniqueness would hand every start to the first Penlark on the session
  // bus, whatever its data directory: each runs on its own instead, and owns its data
  // directory's name, by which a second start for that directory reaches it (edit_data_dir);
  // the first also owns the id.
  // (Its resources, the icon among them, are under the id's path, /org/penlark/Penlark.)
  GtkApplication *gtk = gtk_application_new(application_id, G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(gtk), nullptr, nullptr);
  claim_bus_names(G_APPLICATION(gtk));
  // Nothing holds the application: it ends when its window closes, once the pending save is
  // finished, as other Linux editors do.
  app->gtk = gtk;
  add_platform_actions(app);
  app->menubar = g_menu_new();
  gtk_application_set_menubar(gtk, G_MENU_MODEL(app->menubar));
  running = app;
  g_signal_connect(gtk, "activate", G_CALLBACK(on_activate), app);

  pl_closure started{}, reopen{};
  if (start.fn) start.fn(start.data, app, &started, &reopen);
  start_closure.reset();
  app->started.reset(started);
  app->reopen.reset(reopen);

  guint signal_sources[3];
  int n = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    signal_sources[n++] = g_unix_signal_add(signal, on_termination_signal, gtk);

  g_application_run(G_APPLICATION(gtk), 0, nullptr);
  release_bus_names();

  // Sources that do nothing take the signals over until the process ends. They come first:
  // GLib puts a signal's default action (the end of the process) back when its last source
  // goes, and no instant may be left in which a signal ends the program before the save.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, absorb_termination_signal, nullptr);
  for (guint id : signal_sources) g_source_remove(id);

  // The loop has ended (Quit): close what is left without running the close callbacks.
  for (GtkWindow *w : app_windows(gtk)) gtk_window_destroy(w);
  if (app->rebuild_source) g_source_remove(app->rebuild_source);
  app->rebuild_source = 0;
  if (app->about) gtk_window_destroy(GTK_WINDOW(app->about));
  if (app->shortcuts) gtk_window_destroy(app->shortcuts);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  running = nullptr;
  app->started.reset();
  app->reopen.reset();
  app->main_menu = {};
  app->services_menu = {};
  app->windows_menu = {};
  app->help_menu = {};
  app->gtk = nullptr;
  g_object_unref(gtk);
  g_object_unref(app->menubar);
  app->menubar = nullptr;
  pl_release(app);
}

extern "C" bool app_is_full_keyboard_access_enabled(pl_app *) {
  // The closest GTK setting: keyboard caret navigation everywhere (an accessibility option).
  GtkSettings *settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean caret = FALSE;
  g_object_get(settings, "gtk-keynav-use-caret", &caret, nullptr);
  return caret;
}

extern "C" void app_quit(pl_app *app) {
  if (app && app->gtk) g_application_quit(G_APPLICATION(app->gtk));
}

extern "C" void app_hide(pl_app *app) {
  if (!app || !app->gtk) return;
  for (GtkWindow *w : app_windows(app->gtk)) gtk_window_minimize(w);
}

// Hiding and showing other applications is not something a Linux application may do: X11 and
// Wayland desktops leave other programs' windows to the user and the window manager.
extern "C" bool app_can_hide_others(pl_app *) { return false; }
extern "C" void app_hide_others(pl_app *) {}
extern "C" void app_unhide_others(pl_app *) {}

extern "C" void app_set_main_menu(pl_app *app, pl_menu *menu) {
  if (!app) return;
  app->main_menu = Ref<pl_menu>::retain(menu);
  rebuild_menubar(app);
}

// The platform's menus: the services menu is shown greyed (there are no services here), the
// windows menu gets Minimise and the window, the help menu Keyboard Shortcuts.
namespace {
void set_platform_menu(pl_app *app, Ref<pl_menu> &slot, pl_menu *menu) {
  if (!app) return;
  slot = Ref<pl_menu>::retain(menu);
  menus_changed();
}
}  // namespace
extern "C" void app_set_services_menu(pl_app *app, pl_menu *menu) { set_platform_menu(app, app->services_menu, menu); }
extern "C" void app_set_help_menu(pl_app *app, pl_menu *menu) { set_platform_menu(app, app->help_menu, menu); }
extern "C" void app_set_windows_menu(pl_app *app, pl_menu *menu) { set_platform_menu(app, app->windows_menu, menu); }

namespace {
void about_destroyed(GtkWidget *, gpointer data) { static_cast<pl_app *>(data)->about = nullptr; }
}  // namespace

namespace {

// The licence named by its SPDX id, as GTK shows it: one of the texts GTK knows, or a line
// of the program's own.
void set_license(GtkAboutDialog *d, std::string_view spdx) {
  static const std::pair<std::string_view, GtkLicense> known[] = {
      {"MIT", GTK_LICENSE_MIT_X11},
      {"Apache-2.0", GTK_LICENSE_APACHE_2_0},
      {"BSD-3-Clause", GTK_LICENSE_BSD_3},
      {"MPL-2.0", GTK_LICENSE_MPL_2_0},
      {"GPL-2.0-or-later", GTK_LICENSE_GPL_2_0},
      {"GPL-3.0-or-later", GTK_LICENSE_GPL_3_0},
      {"LGPL-2.1-or-later", GTK_LICENSE_LGPL_2_1},
      {"LGPL-3.0-or-later", GTK_LICENSE_LGPL_3_0},
  };
  for (const auto &[id, license] : known)
    if (id == spdx) {
      gtk_about_dialog_set_license_type(d, license);
      return;
    }
  if (spdx == "LicenseRef-proprietary")
    gtk_about_dialog_set_license(d,
                                 "All rights reserved: no licence to copy, change or distribute this program "
                                 "has been granted.");
  else
    gtk_about_dialog_set_license(d, ("Distributed under the licence " + std::string(spdx) + ".").c_str());
}

}  // namespace

extern "C" void app_show_about(pl_app *app) {
  if (!app || !app->gtk) return;
  if (!app->about) {
    GtkWidget *about = gtk_about_dialog_new();
    GtkAboutDialog *d = GTK_ABOUT_DIALOG(about);
    gtk_about_dialog_set_program_name(d, "Penlark");
    gtk_about_dialog_set_version(d, PENLARK_VERSION);
    gtk_about_dialog_set_comments(d, "A plain-text editor that keeps one document and saves it after every edit");
    // The icon built into the program (found through the application's resource path).
    gtk_about_dialog_set_logo_icon_name(d, application_id);
    set_license(d, PENLARK_LICENSE);
    // A licence of the program's own is one long line: wrapped, it stays inside the dialog.
    gtk_about_dialog_set_wrap_license(d, TRUE);
    // The project has no website: the field stays empty and is not shown.
    gtk_window_set_hide_on_close(GTK_WINDOW(about), TRUE);
    if (GtkWindow *active = gtk_application_get_active_window(app->gtk))
      gtk_window_set_transient_for(GTK_WINDOW(about), active);
    g_signal_connect(about, "destroy", G_CALLBACK(about_destroyed), app);
    app->about = about;
  }
  gtk_window_present(GTK_WINDOW(app->about));
}

extern "C" char *application_support_directory(void) { return strdup(g_get_user_data_dir()); }

extern "C" char *cache_directory(void) { return strdup(g_get_user_cache_dir()); }

// There is no software-update framework on this platform.
extern "C" pl_updater *sparkle_create(void) { return nullptr; }
extern "C" void sparkle_check_for_updates(pl_updater *) {}
