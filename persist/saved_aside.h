// A document that may not go where it belongs, kept in a file of its own so that it is not lost.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace penlark::Persist {

// "<name>.<time>.saved-aside", the time in UTC as 20250131T142500Z.
std::string saved_aside_name(std::string_view name, std::time_t time);

// Writes `pieces`, one after the other, to a new file named for `name` and the time now
// (saved_aside_name) in `directory`, which is made when missing (0700). The file is its owner's
// alone (0600) from the moment it exists, and synced. A name already taken is never written
// over: "-2", "-3", ... go before ".saved-aside" until a name is free. Returns the file's path;
// raises the system error (and removes what it wrote) on failure.
std::string save_aside(const std::string &directory, std::string_view name, const std::vector<std::string_view> &pieces);

}  // namespace penlark::Persist
