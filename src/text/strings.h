// The small text and number routines of stored texts: case, blanks, backslashes, numbers in and
// out. Texts are bounded by kMaxText, the most a length byte can count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace timbrel {

inline constexpr std::size_t kMaxText = 255;

// The first `capacity` characters of text, a view into it.
inline std::string_view Cut(std::string_view text, std::size_t capacity) { return text.substr(0, capacity); }

// a to z only.
inline char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string UpperCase(std::string_view text);
std::string TrimRight(std::string_view text);  // blanks only
std::string TrimLeft(std::string_view text);
std::string AddBackslash(std::string_view text);
std::int32_t TextToInt(std::string_view text);  // -1 for anything that is not a number

std::string ZeroPadded(std::int32_t value, std::uint8_t width);
std::string TwoDigits(std::uint16_t value);
std::string NumberText(std::int64_t value);
std::string RightAligned(std::int64_t value, std::size_t width);  // blanks in front, never cut
// Letters to insert, delete, change or swap to turn a into b (adjacent swaps count as one): how
// near a misspelt name is to the one meant.
std::size_t EditDistance(std::string_view a, std::string_view b);
// A hash of a text for the tables kept sorted by it, where a lookup compares small numbers
// before it compares the texts.
std::uint32_t TextHash(std::string_view text);
// A 64-bit hash that stays the same from build to build (FNV-1a), for what is stored or compared
// across runs; `seed` chains it over several texts.
std::uint64_t StableHash(std::string_view bytes, std::uint64_t seed = 14695981039346656037ULL);
// The length of the well-formed UTF-8 character that text begins with (shortest form, no
// surrogate, at most U+10FFFF), or 0 when it begins with none.
std::size_t Utf8Length(std::string_view text);

}  // namespace timbrel
