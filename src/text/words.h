// Taking texts apart into words at one delimiter character. Positions are 1-based; runs of
// delimiters only separate and never make an empty word; a tab is part of a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace timbrel {

// The delimiter set.
std::uint8_t WordCount(char delimiter, std::string_view text);
std::uint8_t WordPosition(std::uint8_t start, std::uint8_t n, char delimiter, std::string_view text);
std::string ExtractWord(std::uint8_t first, std::uint8_t count, char delimiter, std::string_view text);

// The blank set: the same, split at the blank.
std::uint8_t WordCount(std::string_view text);
std::uint8_t WordPosition(std::uint8_t start, std::uint8_t n, std::string_view text);
std::string ExtractWord(std::uint8_t first, std::uint8_t count, std::string_view text);

}  // namespace timbrel
