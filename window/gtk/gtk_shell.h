// What the editor program calls on the GTK shell besides the platform seam (os/platform.h).
//
// Start-up order in the program:
//   0. penlark::gtk::ignore_relative_base_directories();
//        before GLib or GTK read them.
//   1. if (!penlark::gtk::open_display_or_explain()) return 1;
//        one line on standard error when there is no display, instead of a GTK trace.
//   2. dir = application_support_directory();
//      lock = Persist::Directory_lock::take(dir);
//      with the lock: penlark::gtk::edit_data_dir(dir);   // the bus name app_run owns
//      without (another process holds it):
//      switch (penlark::gtk::hand_over_or_refuse(dir)) {
//        case Data_dir_lock::handed_over: return 0;    // the running editor was brought forward
//        case Data_dir_lock::refused: return 1;        // one line says why; nothing was written
//      }
//   3. open the store on dir + "/v1.data" with the lock, then app_run(...).
// The lock lasts until the process ends.
#pragma once

#include <string>

namespace penlark::gtk {

// The application id (also the name of the .desktop entry and of the icon), under which app_run
// registers on the session bus: the desktop and a Wayland compositor tie the window to the
// launcher and the icon by it.
inline constexpr const char *application_id = "org.penlark.Penlark";
// Where the application is exported on the bus (derived from the id).
inline constexpr const char *application_object_path = "/org/penlark/Penlark";

// The name under which the editor of the document in `dir` is reached on the session bus: the
// application id followed by the directory's device and inode, so that a second start hands
// over only to the editor of the same directory. Empty when `dir` cannot be opened (it does
// not exist yet: nobody edits it).
std::string bus_name_for_data_dir(const char *dir);

// This process holds the lock on `dir` and edits the document there: app_run owns the
// directory's bus name beside the application id, so that a second start for it hands over to
// this process. Editors of other directories run beside it, each with a name of its own.
void edit_data_dir(const char *dir);

// Removes XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME from the environment where they
// are relative paths, which the base-directory rules make invalid: GLib and GTK then use the
// defaults under $HOME instead of a directory relative to wherever the program started. GLib
// keeps what it read first, so this comes before anything else.
void ignore_relative_base_directories();

// Initialises GTK on the default display. Without one, writes one line to standard error
// ("penlark: cannot open a display ...") and answers false.
bool open_display_or_explain();

enum class Data_dir_lock {
  acquired,     // this process owns the data directory
  handed_over,  // another Penlark owns it and was asked to show its window
  refused,      // another Penlark owns it and cannot be reached; a line on standard error says so
};

// Another process holds the lock on the data directory `dir`: the Penlark that owns this
// directory's bus name (bus_name_for_data_dir) is asked over the session bus to show its window
// (`handed_over`); without a session bus or such a Penlark on it that is impossible, and one
// line on standard error says that no second one starts (`refused`).
Data_dir_lock hand_over_or_refuse(const char *dir);

}  // namespace penlark::gtk
