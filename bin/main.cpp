// The editor program on the GTK shell.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "bin/command_line.h"
#include "bin/penlark.h"
#include "os/app.h"
#include "persist/directory_lock.h"
#include "persist/journal.h"
#include "persist/persist.h"
#include "persist/replace_file.h"
#include "window/gtk/gtk_shell.h"

int main(int argc, char **argv) {
  using namespace penlark;
  // The options are answered before the display and the document are touched.
  const editor::Command_line command = editor::parse_command_line({argv + 1, argv + argc});
  switch (command.action) {
    case editor::Command_line::Action::run:
      break;
    case editor::Command_line::Action::help:
      std::cout << editor::usage_text();
      return 0;
    case editor::Command_line::Action::version:
      std::cout << editor::version_text();
      return 0;
    case editor::Command_line::Action::usage_error:
      std::cerr << "penlark: unknown option " << command.unknown << "\n" << editor::usage_text();
      return 2;
  }

  gtk::ignore_relative_base_directories();
  if (!gtk::open_display_or_explain()) return 1;

  // Only one process may edit the document: take the data directory before reading it.
  const std::string dir = os::App::application_support_directory();
  std::shared_ptr<Persist::Directory_lock> lock;
  try {
    lock = Persist::Directory_lock::take(dir);
  } catch (const std::exception &e) {
    std::cerr << "penlark: cannot take the data directory " << dir << ": " << e.what() << std::endl;
    return 1;
  }
  if (!lock) return gtk::hand_over_or_refuse(dir.c_str()) == gtk::Data_dir_lock::handed_over ? 0 : 1;
  gtk::edit_data_dir(dir.c_str());

  // Saves cut short by a crash or a kill leave temporary files (of the document and of its
  // journal); this process now owns them.
  Persist::remove_leftover_temporaries(editor::store_path(dir));
  Persist::remove_leftover_temporaries(Persist::journal_name(editor::store_path(dir)));

  // The document is read once the application is set up, before its window.
  editor::run([&dir, lock = std::move(lock)]() mutable {
    try {
      // A save the lock refuses (the directory is no longer this editor's) keeps the document
      // in the cache directory, where the report says.
      return editor::start_up(dir, std::move(lock), os::App::cache_directory());
    } catch (const std::exception &e) {
      // An unreadable or damaged document stops the program before any window; the file is
      // left as it is.
      std::cerr << "penlark: cannot open " << editor::store_path(dir) << ": " << e.what() << std::endl;
      std::exit(1);
    }
  });
}
