// The XDG base directories: a relative value is invalid and ignored.
#include <cstdlib>
#include <initializer_list>

#include "window/gtk/gtk_shell.h"

namespace penlark::gtk {

void ignore_relative_base_directories() {
  for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    const char *value = std::getenv(name);
    if (value != nullptr && value[0] != '/') ::unsetenv(name);
  }
}

}  // namespace penlark::gtk
