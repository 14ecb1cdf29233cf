// Replacing a file whole, in one step that a crash cannot split, and clearing up after
// replacements that were killed midway.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlark::Persist {

// Where the random part of a temporary file's name comes from: the system's random source
// unless a test gives its own.
using Random_source = std::function<std::uint64_t()>;

// Replaces the entry `name` of the directory open as `dir` with a regular file holding
// `pieces` one after the other, so that it holds the complete old or the complete new contents
// at every moment, a crash included: a temporary file beside it is written, synced and renamed
// over it, then the directory is synced. Every step is taken relative to `dir`, so the file
// lands in that very directory whatever its path names meanwhile (`dir_path` names it in
// errors only).
//
// The temporary file is made with the final permission bits (the replaced file's, or 0666 less
// the process's file-creation mask for a new file), so at no instant is it more open than the
// file. Its name is "<name>.tmp.<random number>"; a name that is taken, by whatever and
// whoever, is passed over for another. A file whose permission bits forbid this process to
// write it is refused ("Permission denied"); for root that is a file with no write bit at all.
// Raises the system error on failure; the old file is then left as it was and the temporary
// file removed. With `mode`, the new file gets those permission bits instead (the bits of the
// file it belongs beside, say).
void replace_file(int dir, std::string_view dir_path, const std::string &name, const std::vector<std::string_view> &pieces,
                  const Random_source &random = {}, std::optional<mode_t> mode = std::nullopt);

// Raises "Permission denied" (op access) when the entry `name` of `dir` is a regular file whose
// permission bits forbid this process to write it (for root: a file with no write bit at all),
// as replace_file does. Returns the file's permission bits; none when there is no such file.
std::optional<mode_t> writable_mode(int dir, std::string_view dir_path, const std::string &name);

// Deletes what replacements killed midway left beside the file at `path`: entries named
// "<file name>.tmp.<digits>" that are files or links (a link is removed, not followed).
// Anything else in the directory is left alone, and so are failures to delete. Only for a
// process that knows no other process replaces the same file (it holds the directory's lock).
void remove_leftover_temporaries(const std::string &path);

}  // namespace penlark::Persist
