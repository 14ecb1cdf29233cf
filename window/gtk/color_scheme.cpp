// The desktop's colour scheme, followed live: the settings portal's color-scheme (read as
// libadwaita's style manager reads it: org.freedesktop.portal.Settings, namespace
// org.freedesktop.appearance), $GTK_THEME with a dark variant ("Adwaita:dark"), a dark theme,
// and GTK's gtk-application-prefer-dark-theme. A dark portal also asks GTK for its theme's dark
// variant, so that menus, the scrollbar and the entries go dark with the page.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "window/gtk/shell_internal.h"

namespace penlark::gtk {

namespace {

constexpr const char *portal_name = "org.freedesktop.portal.Desktop";
constexpr const char *portal_path = "/org/freedesktop/portal/desktop";
constexpr const char *settings_interface = "org.freedesktop.portal.Settings";
constexpr const char *appearance = "org.freedesktop.appearance";

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// A theme name that is a dark theme of its own.
bool dark_theme(std::string_view name) {
  return ends_with(name, "-dark") || ends_with(name, "-Dark") || name == "HighContrastInverse";
}

struct Follower {
  bool watching = false;
  std::optional<std::uint32_t> portal;
  bool desktop_prefer_dark = false;  // the setting as the desktop gave it, before we asked
  bool asking = false;               // the setting is being changed by us
  int scheme = PL_SCHEME_LIGHT;
  std::vector<pl_window *> windows;  // not retained: each removes itself when it goes
};

Follower &follower() {
  static Follower f;
  return f;
}

Scheme_inputs inputs() {
  Follower &f = follower();
  Scheme_inputs in;
  in.portal = f.portal;
  if (const char *env = std::getenv("GTK_THEME")) in.gtk_theme_variable = env;
  if (GtkSettings *settings = gtk_settings_get_default()) {
    gchar *name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    if (name) in.theme_name = name;
    g_free(name);
  }
  in.prefer_dark = f.desktop_prefer_dark;
  return in;
}

// GTK's widgets take the dark variant while the portal prefers dark, and what the desktop set
// otherwise.
void ask_gtk_for_variant() {
  Follower &f = follower();
  GtkSettings *settings = gtk_settings_get_default();
  if (!settings) return;
  const gboolean wanted = f.desktop_prefer_dark || f.portal == 1u;
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  if (now == wanted) return;
  f.asking = true;
  g_object_set(settings, "gtk-application-prefer-dark-theme", wanted, nullptr);
  f.asking = false;
}

void update() {
  Follower &f = follower();
  ask_gtk_for_variant();
  const int now = scheme_of(inputs());
  if (now == f.scheme) return;
  f.scheme = now;
  const std::vector<pl_window *> windows = f.windows;
  for (pl_window *w : windows) window_send_color_scheme(w, now);
}

// The portal's value: a variant holding (perhaps another variant holding) a uint32.
std::optional<std::uint32_t> scheme_value(GVariant *value) {
  GVariant *v = g_variant_ref(value);
  while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant *inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  std::optional<std::uint32_t> out;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(v);
  g_variant_unref(v);
  return out;
}

void on_setting_changed(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                        GVariant *parameters, gpointer) {
  const gchar *ns = nullptr, *key = nullptr;
  GVariant *value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (std::string_view(ns) == appearance && std::string_view(key) == "color-scheme") {
    follower().portal = scheme_value(value);
    update();
  }
  g_variant_unref(value);
}

void on_prefer_dark(GObject *settings, GParamSpec *, gpointer) {
  Follower &f = follower();
  if (f.asking) return;
  gboolean on = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &on, nullptr);
  f.desktop_prefer_dark = on;
  update();
}

void on_theme_name(GObject *, GParamSpec *, gpointer) { update(); }

}  // namespace

int scheme_of(const Scheme_inputs &in) {
  const std::string_view variable = in.gtk_theme_variable;
  const std::size_t colon = variable.find(':');
  const std::string_view name = variable.substr(0, colon);
  if (colon != std::string_view::npos && variable.substr(colon + 1) == "dark") return PL_SCHEME_DARK;
  if (dark_theme(name) || (name.empty() && dark_theme(in.theme_name))) return PL_SCHEME_DARK;
  if (in.portal == 1u || in.prefer_dark) return PL_SCHEME_DARK;
  return PL_SCHEME_LIGHT;
}

void color_scheme_watch(GDBusConnection *bus) {
  Follower &f = follower();
  if (f.watching) return;
  f.watching = true;
  if (GtkSettings *settings = gtk_settings_get_default()) {
    gboolean on = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &on, nullptr);
    f.desktop_prefer_dark = on;
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_prefer_dark), nullptr);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_name), nullptr);
  }
  if (bus) {
    g_dbus_connection_signal_subscribe(bus, portal_name, settings_interface, "SettingChanged", portal_path, appearance,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
    // Read once before the first window draws, so that it opens in the scheme: a running portal
    // answers at once; one that is not running is not started for this.
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, portal_name, portal_path, settings_interface, "Read", g_variant_new("(ss)", appearance, "color-scheme"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
    if (reply) {
      GVariant *value = g_variant_get_child_value(reply, 0);
      f.portal = scheme_value(value);
      g_variant_unref(value);
      g_variant_unref(reply);
    }
    g_clear_error(&error);
  }
  update();
}

int desktop_color_scheme() { return follower().scheme; }

void color_scheme_add_window(pl_window *window) {
  Follower &f = follower();
  if (!f.watching) {
    pl_app *app = current_app();
    GtkApplication *gtk = app ? app_gtk(app) : nullptr;
    color_scheme_watch(gtk ? g_application_get_dbus_connection(G_APPLICATION(gtk)) : nullptr);
  }
  f.windows.push_back(window);
  window_send_color_scheme(window, f.scheme);
}

void color_scheme_remove_window(pl_window *window) {
  std::vector<pl_window *> &w = follower().windows;
  w.erase(std::remove(w.begin(), w.end(), window), w.end());
}

}  // namespace penlark::gtk
