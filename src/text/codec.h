// Little-endian field codecs for the fixed-size records of the BBS and the server. Records are
// byte arrays; fields are read and written at explicit offsets, never by casting structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "text/pstring.h"

namespace timbrel {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

inline std::uint8_t GetU8(Bytes r, std::size_t off) { return r[off]; }
inline std::uint16_t GetU16(Bytes r, std::size_t off) {
  return static_cast<std::uint16_t>(r[off] | (r[off + 1] << 8));
}
inline std::uint32_t GetU32(Bytes r, std::size_t off) {
  return static_cast<std::uint32_t>(r[off]) | (static_cast<std::uint32_t>(r[off + 1]) << 8) |
         (static_cast<std::uint32_t>(r[off + 2]) << 16) |
         (static_cast<std::uint32_t>(r[off + 3]) << 24);
}
inline std::int16_t GetI16(Bytes r, std::size_t off) { return static_cast<std::int16_t>(GetU16(r, off)); }
inline std::int32_t GetI32(Bytes r, std::size_t off) { return static_cast<std::int32_t>(GetU32(r, off)); }

inline void PutU8(MutableBytes r, std::size_t off, std::uint8_t v) { r[off] = v; }
inline void PutU16(MutableBytes r, std::size_t off, std::uint16_t v) {
  r[off] = static_cast<std::uint8_t>(v);
  r[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(MutableBytes r, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) r[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutI32(MutableBytes r, std::size_t off, std::int32_t v) {
  PutU32(r, off, static_cast<std::uint32_t>(v));
}

// A length-prefixed text field of `width` bytes (length byte included) at `off`.
template <std::size_t N>
PString<N> GetText(Bytes r, std::size_t off, std::size_t width) {
  return PString<N>::Decode(r.subspan(off, width));
}
template <std::size_t N>
void PutText(MutableBytes r, std::size_t off, std::size_t width, const PString<N>& text) {
  text.Encode(r.subspan(off, width));
}

// Where a text field lies in a record; kemdump reads its stored length byte, which decoding
// cuts to the capacity silently.
struct TextField {
  std::size_t offset;
  std::size_t capacity;  // characters after the length byte
  constexpr std::size_t Width() const { return capacity + 1; }
};
template <std::size_t N>
PString<N> GetText(Bytes r, TextField f) {
  return GetText<N>(r, f.offset, f.Width());
}
template <std::size_t N>
void PutText(MutableBytes r, TextField f, const PString<N>& text) {
  PutText(r, f.offset, f.Width(), text);
}

}  // namespace timbrel
