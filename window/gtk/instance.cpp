// One editor per document: the data directory's own name on the session bus, the hand-over to
// its running editor when the directory is taken, and the display check done before anything
// else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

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
  // The program's name, which is the window's class on X11 and its application id on Wayland,
  // is the application id, the desktop entry's name: by it the desktop ties the window to the
  // launcher and the icon.
  g_set_prgname(application_id);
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

// The bus name of the directory this process edits, once it holds the directory's lock.
std::string &edited_directory_name() {
  static std::string name;
  return name;
}

// The name of the directory open as `fd`: its device and inode, so that every path naming
// the directory (symbolic links, bind mounts, a rename) gives the same name.
std::string bus_name_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  char name[128];
  std::snprintf(name, sizeof name, "%s.Document_%llx_%llx", application_id, static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name;
}

// Asks the editor that owns `name` on the session bus to show its window, as launching the
// application again asks it (the activation token lets it take the focus). False when there is
// no session bus or nobody owns the name.
bool hand_over_to_running_instance(const std::string &name) {
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  for (auto [variable, key] :
       {std::pair{"XDG_ACTIVATION_TOKEN", "activation-token"}, std::pair{"DESKTOP_STARTUP_ID", "desktop-startup-id"}})
    if (const char *token = g_getenv(variable); token && *token)
      g_variant_builder_add(&platform, "{sv}", key, g_variant_new_string(token));
  GVariant *reply = g_dbus_connection_call_sync(
      bus, name.c_str(), application_object_path, "org.freedesktop.Application", "Activate",
      g_variant_new("(a{sv})", &platform), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
  const bool handed = reply != nullptr;
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  return handed;
}

}  // namespace

std::string bus_name_for_data_dir(const char *dir) {
  int fd = dir ? ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) return {};
  std::string name = bus_name_of(fd);
  ::close(fd);
  return name;
}

void edit_data_dir(const char *dir) { edited_directory_name() = bus_name_for_data_dir(dir); }

namespace {

// The connection the names were claimed on, while they are owned.
GDBusConnection *&claimed_on() {
  static GDBusConnection *bus = nullptr;
  return bus;
}

// Asks the bus daemon to give or take the application id and the edited directory's name.
void call_for_bus_names(GDBusConnection *bus, const char *method, GVariant *(*args)(const char *name)) {
  for (const std::string &name : {std::string(application_id), edited_directory_name()}) {
    if (name.empty()) continue;
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, args(name.c_str()),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
}

}  // namespace

void claim_bus_names(GApplication *app) {
  GDBusConnection *bus = g_application_get_dbus_connection(app);
  if (!bus) return;
  // Not queued: a name already taken stays with its owner (the application id with the first
  // Penlark on the bus; a directory's name only with an editor without the directory's lock, as
  // in tests).
  call_for_bus_names(bus, "RequestName", [](const char *name) {
    constexpr guint32 do_not_queue = 0x4;
    return g_variant_new("(su)", name, do_not_queue);
  });
  claimed_on() = G_DBUS_CONNECTION(g_object_ref(bus));
}

void release_bus_names() {
  // The process keeps its connection to the bus (GLib's, shared) until it exits, and with it
  // every name it owns: an editor whose loop has ended cannot answer a start that reaches it.
  GDBusConnection *bus = std::exchange(claimed_on(), nullptr);
  if (!bus) return;
  call_for_bus_names(bus, "ReleaseName", [](const char *name) { return g_variant_new("(s)", name); });
  g_object_unref(bus);
}

Data_dir_lock hand_over_or_refuse(const char *dir) {
  const std::string name = bus_name_for_data_dir(dir);
  if (!name.empty() && hand_over_to_running_instance(name)) return Data_dir_lock::handed_over;
  std::fprintf(stderr, "penlark: another Penlark is already editing the document in %s; not starting a second one\n",
               dir ? dir : "");
  return Data_dir_lock::refused;
}

}  // namespace penlark::gtk
