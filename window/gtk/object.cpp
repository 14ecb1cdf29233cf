// Reference counting shared by every handle of the GTK shell.
#include <cstdlib>

#include "window/gtk/shell_internal.h"

using penlark::gtk::Object;

extern "C" void pl_retain(void *handle) {
  if (handle) ++static_cast<Object *>(handle)->refs;
}

extern "C" void pl_release(void *handle) {
  if (!handle) return;
  auto *object = static_cast<Object *>(handle);
  if (--object->refs == 0) delete object;
}

extern "C" void pl_free(void *p) { std::free(p); }
