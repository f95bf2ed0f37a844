// The path records of PATHBASE (hard disk paths, 128 bytes) and CDPATHINDEX (CD-ROM paths,
// 169 bytes), no header; record n - 1 is the path that PathNumber n of the file index names.
// PATHBASE:
//   0 128  Path       length byte + up to 127 characters
// CDPATHINDEX:
//   0 128  Path       length byte + up to 127 characters
// 128  41  PathLabel  length byte + up to 40 characters
#pragma once

#include <array>
#include <cstdint>

#include "text/codec.h"
#include "text/pstring.h"

namespace timbrel {

struct PathBaseRecord {
  static constexpr std::size_t kSize = 128;
  static constexpr TextField kPath{0, 127};
  PString<127> Path;

  std::array<std::uint8_t, kSize> Encode() const;
  static PathBaseRecord Decode(Bytes record);
};

struct CdPathRecord {
  static constexpr std::size_t kSize = 169;
  static constexpr TextField kPath{0, 127};
  static constexpr TextField kPathLabel{128, 40};
  PString<127> Path;
  PString<40> PathLabel;

  std::array<std::uint8_t, kSize> Encode() const;
  static CdPathRecord Decode(Bytes record);
};

}  // namespace timbrel
