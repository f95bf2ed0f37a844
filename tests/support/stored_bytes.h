// Fields as the databases store them, as byte strings to compare with what a run wrote.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/codec.h"
#include "text/pstring.h"

namespace timbrel::testing {

// A length-prefixed text in a field of `width` bytes, zeros behind it.
inline std::string StoredText(std::string_view text, std::size_t width) {
  std::string field(width, '\0');
  PString<255>(text).Encode(std::span(reinterpret_cast<std::uint8_t*>(field.data()), field.size()));
  return field;
}

// The low `bytes` bytes of a number, least significant first.
inline std::string LittleEndian(std::uint32_t value, std::size_t bytes) {
  std::array<std::uint8_t, 4> field{};
  PutU32(field, 0, value);
  return std::string(reinterpret_cast<const char*>(field.data()), bytes);
}

}  // namespace timbrel::testing
