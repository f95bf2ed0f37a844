// The path records of PATHBASE and CDPATHINDEX, field by field.
#include "index/path_record.h"

namespace timbrel {

std::array<std::uint8_t, PathBaseRecord::kSize> PathBaseRecord::Encode() const {
  std::array<std::uint8_t, kSize> record{};
  PutText(record, 0, 128, Path);
  return record;
}

PathBaseRecord PathBaseRecord::Decode(Bytes record) {
  PathBaseRecord r;
  // Offset and width must match those in Encode. The 127 is the width less the length byte.
  r.Path = GetText<127>(record, 0, 128);
  return r;
}

std::array<std::uint8_t, CdPathRecord::kSize> CdPathRecord::Encode() const {
  std::array<std::uint8_t, kSize> record{};
  PutText(record, 0, 128, Path);
  // The label starts where the path field ends, and 128 + 41 fills the 169 bytes exactly. Changing
  // either width means changing kSize and Decode too.
  PutText(record, 128, 41, PathLabel);
  return record;
}

CdPathRecord CdPathRecord::Decode(Bytes record) {
  CdPathRecord r;
  r.Path = GetText<127>(record, 0, 128);
  r.PathLabel = GetText<40>(record, 128, 41);
  return r;
}

}  // namespace timbrel
