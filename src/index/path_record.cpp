// The path records of PATHBASE and CDPATHINDEX, field by field.
#include "index/path_record.h"

namespace timbrel {

std::array<std::uint8_t, PathBaseRecord::kSize> PathBaseRecord::Encode() const {
  // Starts as zeros, so any byte PutText leaves alone has a fixed value, and equal paths give
  // equal records.
  std::array<std::uint8_t, kSize> record{};
  PutText(record, kPath, Path);
  return record;
}

PathBaseRecord PathBaseRecord::Decode(Bytes record) {
  PathBaseRecord r;
  r.Path = GetText<kPath.capacity>(record, kPath);
  return r;
}

std::array<std::uint8_t, CdPathRecord::kSize> CdPathRecord::Encode() const {
  std::array<std::uint8_t, kSize> record{};
  PutText(record, kPath, Path);
  // The label's length byte is at 128, right behind the path's 128 bytes, and its 41 bytes end the
  // record at 169.
  PutText(record, kPathLabel, PathLabel);
  return record;
}

CdPathRecord CdPathRecord::Decode(Bytes record) {
  CdPathRecord r;
  r.Path = GetText<kPath.capacity>(record, kPath);
  r.PathLabel = GetText<kPathLabel.capacity>(record, kPathLabel);
  return r;
}

}  // namespace timbrel
