/*
 * Turns the arguments into one action plus the printable texts, doing no output or exit itself.
 */
#include "bin/command_line.h"

#ifndef PENLARK_VERSION
// A build's own definition must be a quoted literal, because version_text joins it to its
// neighbours at compile time.
#define PENLARK_VERSION "0"
#endif

namespace penlark::editor {

Command_line parse_command_line(const std::vector<std::string_view> &args) {
  // Every path returns in the first pass, so {"--version", "--bad"} gives version and "--bad" goes
  // unread.
  for (std::string_view arg : args) {
    if (arg == "--help" || arg == "-h") return {Command_line::Action::help, {}};
    if (arg == "--version") return {Command_line::Action::version, {}};
    return {Command_line::Action::usage_error, std::string(arg)};
  }
  // Reached only with no arguments: the defaults mean run.
  return {};
}

std::string usage_text() {
  return "Usage: penlark [--help | --version]\n"
         "A plain-text editor of one document, saved after every edit in\n"
         "$XDG_DATA_HOME/v1.data (by default ~/.local/share/v1.data).\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n";
}

std::string version_text() { return "penlark " PENLARK_VERSION "\n"; }

}  // namespace penlark::editor
