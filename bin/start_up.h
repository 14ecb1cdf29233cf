// Start-up: the store read, the document's window template made, the saver started, all before
// the event loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bin/editing.h"
#include "bin/saver.h"
#include "bin/saving.h"
#include "os/sparkle.h"
#include "persist/persist.h"
#include "ui/view.h"

namespace penlark::editor {

// Everything start-up makes before the event loop; it lives for the whole run.
struct Startup {
  std::string store_path;
  std::shared_ptr<Persist::Store> store;
  std::optional<os::Sparkle> updater;
  std::shared_ptr<Editing> editing;                      // the undo history and its clock
  std::shared_ptr<const ui::Edit_handler> edit_handler;  // captures `editing`
  std::shared_ptr<Saver> saver;                          // writes the document to the store
  // The template of the window, until it opens (the store does not keep the document).
  ui::View initial_template;
};

// The data directory joined with "v1.data".
std::string store_path(std::string_view support_directory);

// In this order: the store on the path (which reads the file and writes its diagnostic lines),
// the updater, the paragraphs and selections of its document, the window template, the saver. Raises when
// the stored file cannot be read or decoded; the file is then left untouched. The store keeps
// `lock` (the support directory's) and confirms it before every save; a save the lock refuses
// keeps the document in `aside_directory` (when given) instead. A save that fails ends the
// process at once, from the saver's thread, as an error escaping the callback that made the
// change would (see finish_saving).
Startup start_up(std::string_view support_directory, std::shared_ptr<Persist::Directory_lock> lock = nullptr,
                 std::string aside_directory = {}, Saving_policy policy = {});

}  // namespace penlark::editor
