// Python-like slicing of strings (by byte) and vectors (by element).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace penlark {

namespace detail {
// Resolves the bounds; throws std::invalid_argument when they fall outside the sequence.
// Returns false for the "stop of exactly 0" shortcut (empty result).
bool slice_bounds(std::optional<std::int64_t> start, std::optional<std::int64_t> stop, std::size_t length,
                  std::size_t &from, std::size_t &count);
}  // namespace detail

std::string slice(std::optional<std::int64_t> start, std::optional<std::int64_t> stop, std::string_view s);

template <class T>
std::vector<T> slice(std::optional<std::int64_t> start, std::optional<std::int64_t> stop, const std::vector<T> &v) {
  std::size_t from = 0, count = 0;
  if (!detail::slice_bounds(start, stop, v.size(), from, count)) return {};
  return std::vector<T>(v.begin() + static_cast<std::ptrdiff_t>(from),
                        v.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}  // namespace penlark
