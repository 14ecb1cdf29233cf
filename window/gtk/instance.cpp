// One editor per document: the id of the data directory on the session bus, the hand-over to
// its running editor when the directory is taken, and the display check done before anything
// else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "window/gtk/gtk_shell.h"
#include "window/gtk/shell_internal.h"

namespace penlark::gtk {

bool open_display_or_explain() {
  // Accessibility reaches its bus through the session bus; without one GTK only prints a
  // warning at every start, so it is switched off then.
  if (!g_getenv("GTK_A11Y")) {
    if (GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
      g_object_unref(bus);
    else
      g_setenv("GTK_A11Y", "none", TRUE);
  }
  if (gtk_init_check()) return true;
  const char *display = g_getenv("WAYLAND_DISPLAY");
  if (!display || !*display) display = g_getenv("DISPLAY");
  if (display && *display)
    std::fprintf(stderr, "penlark: cannot open a display (cannot connect to \"%s\")\n", display);
  else
    std::fprintf(stderr, "penlark: cannot open a display (neither WAYLAND_DISPLAY nor DISPLAY is set)\n");
  return false;
}

namespace {

// The id of the directory this process edits, once it holds the directory's lock.
std::string &locked_directory_id() {
  static std::string id;
  return id;
}

// The id of the directory open as `fd`: its device and inode, so that every path naming
// the directory (symbolic links, bind mounts, a rename) gives the same id.
std::string application_id_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return application_id;
  char id[128];
  std::snprintf(id, sizeof id, "%s.Document_%llx_%llx", application_id, static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return id;
}

// Asks the primary instance editing the document with this id to show its window. False
// when there is no session bus or no such instance on it.
bool hand_over_to_running_instance(const std::string &id) {
  GApplication *probe = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  bool handed = false;
  if (g_application_register(probe, nullptr, nullptr) && g_application_get_is_remote(probe)) {
    g_application_activate(probe);
    GDBusConnection *bus = g_application_get_dbus_connection(probe);
    if (bus) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    handed = true;
  }
  g_object_unref(probe);
  return handed;
}

}  // namespace

std::string application_id_for_data_dir(const char *dir) {
  int fd = dir ? ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) return {};
  std::string id = application_id_of(fd);
  ::close(fd);
  return id;
}

std::string running_application_id() {
  const std::string &id = locked_directory_id();
  return id.empty() ? application_id : id;
}

void edit_data_dir(const char *dir) { locked_directory_id() = application_id_for_data_dir(dir); }

Data_dir_lock hand_over_or_refuse(const char *dir) {
  const std::string id = application_id_for_data_dir(dir);
  if (!id.empty() && hand_over_to_running_instance(id)) return Data_dir_lock::handed_over;
  std::fprintf(stderr, "penlark: another Penlark is already editing the document in %s; not starting a second one\n",
               dir ? dir : "");
  return Data_dir_lock::refused;
}

}  // namespace penlark::gtk
