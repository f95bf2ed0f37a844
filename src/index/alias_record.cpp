// The 100-byte alias index record, field by field.
#include "index/alias_record.h"

namespace timbrel {

// Converts an alias entry to its fixed-size image and back; both directions spell out the same
// offsets, so a change in one must be matched in the other.
std::array<std::uint8_t, kAliasRecordSize> EncodeAliasRecord(const AliasEntry& entry) {
  std::array<std::uint8_t, kAliasRecordSize> record{};
  PutText(record, 0, 13, entry.AliasName);
  PutText(record, 13, 61, entry.AliasPath);
  PutText(record, 74, 13, entry.AliasOption);
  PutI32(record, 87, entry.DescStart);
  PutI32(record, 91, entry.DescEnd);
  PutU32(record, 95, entry.AliasDate);
  PutU8(record, 99, entry.AliasNumber);
  return record;
}

AliasEntry DecodeAliasRecord(Bytes record) {
  AliasEntry e;
  // The template argument is the field width less its length byte: 13 - 1 = 12 here, 61 - 1 = 60
  // for the path.
  e.AliasName = GetText<12>(record, 0, 13);
  e.AliasPath = GetText<60>(record, 13, 61);
  e.AliasOption = GetText<12>(record, 74, 13);
  e.DescStart = GetI32(record, 87);
  e.DescEnd = GetI32(record, 91);
  e.AliasDate = GetU32(record, 95);
  e.AliasNumber = GetU8(record, 99);
  return e;
}

}  // namespace timbrel
