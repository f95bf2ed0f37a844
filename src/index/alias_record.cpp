// The 100-byte alias index record, field by field.
#include "index/alias_record.h"

namespace timbrel {

// Converts an alias entry to its fixed-size record and back, with the same offsets both ways, so a
// field moved here must move in the decoder too. Bytes that no Put call writes stay zero.
std::array<std::uint8_t, kAliasRecordSize> EncodeAliasRecord(const AliasEntry& entry) {
  std::array<std::uint8_t, kAliasRecordSize> record{};
  PutText(record, kAliasNameField, entry.AliasName);
  PutText(record, kAliasPathField, entry.AliasPath);
  PutText(record, kAliasOptionField, entry.AliasOption);
  // The option field takes a length byte and 12 characters from 74, so numbers begin at 74 + 13 =
  // 87.
  PutI32(record, 87, entry.DescStart);
  PutI32(record, 91, entry.DescEnd);
  PutU32(record, 95, entry.AliasDate);
  PutU8(record, 99, entry.AliasNumber);
  return record;
}

AliasEntry DecodeAliasRecord(Bytes record) {
  AliasEntry e;
  e.AliasName = GetText<kAliasNameField.capacity>(record, kAliasNameField);
  e.AliasPath = GetText<kAliasPathField.capacity>(record, kAliasPathField);
  e.AliasOption = GetText<kAliasOptionField.capacity>(record, kAliasOptionField);
  e.DescStart = GetI32(record, 87);
  e.DescEnd = GetI32(record, 91);
  e.AliasDate = GetU32(record, 95);
  e.AliasNumber = GetU8(record, 99);
  return e;
}

}  // namespace timbrel
