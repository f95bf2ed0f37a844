// The file index record of DATABASE and CDINDEX, 23 bytes, no header:
//   0  13  FileName    length byte + up to 12 characters
//  13   2  PathNumber  record of the path in PATHBASE / CDPATHINDEX, 0 for none
//  15   4  DescStart   signed offset in DESCBASE / CDDESCBASE
//  19   4  DescEnd     signed offset just past the description
#pragma once

#include <array>
#include <cstdint>

#include "text/codec.h"
#include "text/pstring.h"

namespace timbrel {

struct IndexRecord {
  static constexpr std::size_t kSize = 23;
  static constexpr TextField kFileName{0, 12};
  PString<12> FileName;
  std::uint16_t PathNumber = 0;
  std::int32_t DescStart = 0;
  std::int32_t DescEnd = 0;

  std::array<std::uint8_t, kSize> Encode() const;
  static IndexRecord Decode(Bytes record);
};

}  // namespace timbrel
