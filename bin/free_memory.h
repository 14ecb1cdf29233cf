// Giving memory the program has freed back to the system.
#pragma once

namespace penlark::editor {

// Returns the allocator's free pages to the system. Start-up frees far more than it keeps (the
// file's bytes, the decoded message, the printed document line); without this the process
// would go on holding them.
void return_free_memory();

}  // namespace penlark::editor
