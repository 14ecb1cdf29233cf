#include "bin/free_memory.h"

#include <malloc.h>

// tcmalloc's C entry point, present when the program is linked with it.
extern "C" void MallocExtension_ReleaseFreeMemory() __attribute__((weak));

namespace penlark::editor {

void return_free_memory() {
  if (MallocExtension_ReleaseFreeMemory != nullptr)
    MallocExtension_ReleaseFreeMemory();
  else
    malloc_trim(0);
}

}  // namespace penlark::editor
