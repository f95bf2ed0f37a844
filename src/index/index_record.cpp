// The 23-byte index record of DATABASE and CDINDEX, field by field.
#include "index/index_record.h"

namespace timbrel {

std::array<std::uint8_t, IndexRecord::kSize> IndexRecord::Encode() const {
  std::array<std::uint8_t, kSize> record{};
  PutText(record, kFileName, FileName);
  PutU16(record, 13, PathNumber);
  PutI32(record, 15, DescStart);
  PutI32(record, 19, DescEnd);
  return record;
}

IndexRecord IndexRecord::Decode(Bytes record) {
  IndexRecord r;
  r.FileName = GetText<kFileName.capacity>(record, kFileName);
  r.PathNumber = GetU16(record, 13);
  r.DescStart = GetI32(record, 15);
  r.DescEnd = GetI32(record, 19);
  return r;
}

}  // namespace timbrel
