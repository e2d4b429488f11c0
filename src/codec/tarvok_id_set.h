// Membership in a set of element IDs, as fast as the comparisons written
// out: the element table's sets are constants, met on the way of every
// element in a live recording.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tarvok {

// Whether id is one of set's.
template <std::size_t N>
constexpr bool isOneOf(const std::array<std::uint64_t, N>& set, std::uint64_t id) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) { return ((id == set[I]) || ...); }
  (std::make_index_sequence<N>{});
}

}  // namespace tarvok
