// A settings portal for the end-to-end tests: owns org.freedesktop.portal.Desktop on the session
// bus and answers org.freedesktop.portal.Settings for org.freedesktop.appearance color-scheme.
// Its arguments are the values it goes through: it starts with the first, and each SIGUSR1 moves
// to the next one and signals SettingChanged. It prints "ready" once it owns the name.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Serves one setting over D-Bus from a GLib main loop. main fills the list of values, registers
// the object described by this XML, requests the bus name and then runs the loop, which calls the
// other functions. Method calls read the current value and SIGUSR1 advances it. Since these
// callbacks run on the loop's one thread, they share the globals without a lock.
constexpr const char *introspection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

std::vector<guint32> values;
// Index into values, below values.size() whenever a callback runs: main leaves at least one value,
// and on_signal stops at the last.
std::size_t current = 0;
GDBusConnection *connection = nullptr;

void on_call(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method, GVariant *parameters,
             GDBusMethodInvocation *invocation, gpointer) {
  const gchar *ns = nullptr, *key = nullptr;
  // The & in the format borrows the strings from parameters, so they are not freed here.
  g_variant_get(parameters, "(&s&s)", &ns, &key);
  if (g_strcmp0(ns, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
    return;
  }
  GVariant *value = g_variant_new_uint32(values[current]);
  // Read wraps the value in one variant more than ReadOne, as the portal does.
  if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);
  // With the value 1, ReadOne returns (<uint32 1>) and Read returns (<<uint32 1>>). g_variant_new
  // takes over the floating reference, so nothing is left to release.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant *on_property(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GError **,
                      gpointer) {
  return g_variant_new_uint32(2);
}

gboolean on_signal(gpointer) {
  // With arguments 0 1, the first signal moves to 1; later ones stay there but still announce 1.
  if (current + 1 < values.size()) ++current;
  g_dbus_connection_emit_signal(
      connection, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(values[current])),
      nullptr);
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

void on_acquired(GDBusConnection *, const gchar *, gpointer) {
  std::puts("ready");
  // Stdout into a pipe is block-buffered, so without the flush a waiting reader would not see the
  // line.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) values.push_back(static_cast<guint32>(std::atoi(argv[i])));
  if (values.empty()) values.push_back(0);
  GError *error = nullptr;
  connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
  // Registered before the name is requested, so a client that sees the name finds the object.
  g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  g_bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired,
                               nullptr, nullptr, nullptr);
  // GLib runs on_signal from the loop, not in signal context, so it may make D-Bus calls. Until
  // this line SIGUSR1 would kill the process; "ready" comes later, from the loop.
  g_unix_signal_add(SIGUSR1, on_signal, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
