// The program's command line: it edits one fixed document, so the only options are the ones
// every desktop program answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penlark::editor {

struct Command_line {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  std::string unknown;  // the first argument not understood (usage_error)
};

// Reads the arguments after the program's name. "--help" / "-h" and "--version" win over
// anything after them; any other argument is a usage error.
Command_line parse_command_line(const std::vector<std::string_view> &args);

// The text printed for --help (and, after an error line, on a usage error).
std::string usage_text();

// One line: the program's name and the version it was built as.
std::string version_text();

}  // namespace penlark::editor
