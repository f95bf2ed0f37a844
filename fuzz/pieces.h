// How one fuzz input stands for several files: the pieces between separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace timbrel::fuzz {

inline constexpr std::string_view kSeparator = "@@NEXT@@";

// The input cut at every kSeparator into exactly `count` pieces; missing pieces are empty and
// the last piece takes the rest.
std::vector<std::string_view> Pieces(const std::uint8_t* data, std::size_t size, std::size_t count);

}  // namespace timbrel::fuzz
