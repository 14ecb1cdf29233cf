/*
 * Turns optional, possibly negative bounds into an offset and a count, which the string slice
 * hands to substr.
 */
#include "std/slice.h"

namespace penlark {
namespace detail {

bool slice_bounds(std::optional<std::int64_t> start, std::optional<std::int64_t> stop, std::size_t length,
                  std::size_t &from, std::size_t &count) {
  const auto len = static_cast<std::int64_t>(length);
  std::int64_t a = start.value_or(0);
  std::int64_t b = stop.value_or(len);
  // Comes before the range check, so a stop of 0 gives an empty result whatever the start.
  if (b == 0) return false;
  // For length 5, start -3 and stop -1 become 2 and 4, so from is 2 and count is 2.
  if (a < 0) a += len;
  if (b < 0) b += len;
  if (a < 0 || b > len || a > b) throw std::invalid_argument("slice: index out of bounds");
  from = static_cast<std::size_t>(a);
  count = static_cast<std::size_t>(b - a);
  return true;
}

}  // namespace detail

std::string slice(std::optional<std::int64_t> start, std::optional<std::int64_t> stop, std::string_view s) {
  std::size_t from = 0, count = 0;
  if (!detail::slice_bounds(start, stop, s.size(), from, count)) return {};
  return std::string(s.substr(from, count));
}

}  // namespace penlark
