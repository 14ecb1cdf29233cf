// The system calls the store makes, as errors of the program's own type: a failed call raises
// the system's message with the operation and the path it was about.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "std/error.h"

namespace penlark::Persist {

// ("<strerror>" (op OP) (path PATH))
Error system_error(int err, std::string_view op, std::string_view path);
[[noreturn]] void raise_system(int err, std::string_view op, std::string_view path);
// Both errors as one.
Error combined(const Error &first, const Error &second);

// Closes `fd`; when `pending` holds an error already, raises it (together with a close error).
void close_then_raise(int fd, std::string_view path, const std::optional<Error> &pending);
// All of `bytes`, however many calls it takes.
void write_all(int fd, std::string_view bytes, std::string_view path);
// Makes the entries of the open directory `fd` durable. Some file systems cannot sync a
// directory (EINVAL); what was done there stands anyway.
void sync_directory(int fd, std::string_view path);
// mkdir -p, 0700 for every directory made.
void make_directories(const std::string &dir);
// The directory of `path`: "." for a bare name, "/" for a name at the root.
std::string parent_directory(const std::string &path);
// The last component of `path`.
std::string file_name(const std::string &path);
// `dir_path` "/" `name`.
std::string joined_path(std::string_view dir_path, std::string_view name);

}  // namespace penlark::Persist
