// EzyCom's file area and file header records, as this program reads them.
//
// FileAreaRecord (FILES.EZY), 128 bytes:  0  31  AreaName          length byte + up to 30
//                                        31   1  flags             bit 7 MasterlistFlag
//                                        41   2  PathRecordNumber  FILEPATH.EZY record
// FileHeaderRecord (AREAn\FLHnnnnn.BBS), 128 bytes:
//                                         0   4  DescStart         signed
//                                         4   2  DescLength
//                                         6   1  Attr1             bit 2 offline, 4 and 5 skip
//                                         7  13  FileName          length byte + up to 12
//                                        20   2  PathRecordNumber  0: the area's own path
//                                        22   4  FileSize          signed
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/codec.h"
#include "text/pstring.h"

namespace timbrel {

struct FileAreaRecord {
  static constexpr std::size_t kSize = 128;
  std::array<std::uint8_t, kSize> bytes{};

  PString<30> AreaName() const { return GetText<30>(bytes, 0, 31); }
  bool MasterlistFlag() const { return (bytes[31] & 0x80) != 0; }
  std::uint16_t PathRecordNumber() const { return GetU16(bytes, 41); }

  // Writers, for the tools that build an installation.
  void SetAreaName(const PString<30>& v) { PutText(bytes, 0, 31, v); }
  void SetMasterlistFlag(bool v) { bytes[31] = static_cast<std::uint8_t>(v ? bytes[31] | 0x80 : bytes[31] & 0x7F); }
  void SetPathRecordNumber(std::uint16_t v) { PutU16(bytes, 41, v); }
};

struct FileHeaderRecord {
  static constexpr std::size_t kSize = 128;
  std::array<std::uint8_t, kSize> bytes{};

  // The leading bytes that hold the description's place, the attributes and the name: all
  // that reading and reporting a file's description looks at.
  static constexpr std::size_t kLeadSize = 20;

  std::int32_t DescStart() const { return GetI32(bytes, 0); }
  std::uint16_t DescLength() const { return GetU16(bytes, 4); }
  std::uint8_t Attr1() const { return bytes[6]; }
  bool Offline() const { return (bytes[6] & 0x04) != 0; }
  bool NeverIndexed() const { return (bytes[6] & 0x30) != 0; }
  PString<12> FileName() const { return GetText<12>(bytes, 7, 13); }
  std::uint16_t PathRecordNumber() const { return GetU16(bytes, 20); }
  std::int32_t FileSize() const { return GetI32(bytes, 22); }
  // FileName() where it lies in a record's bytes, or in its lead alone.
  static std::string_view NameIn(std::span<const std::uint8_t> record) {
    return {reinterpret_cast<const char*>(record.data() + 8), std::min<std::size_t>(record[7], 12)};
  }
  // A record of which only the lead is known; the rest is zero.
  static FileHeaderRecord FromLead(std::span<const std::uint8_t, kLeadSize> lead) {
    FileHeaderRecord header;
    std::copy(lead.begin(), lead.end(), header.bytes.begin());
    return header;
  }

  void SetDescStart(std::int32_t v) { PutI32(bytes, 0, v); }
  void SetDescLength(std::uint16_t v) { PutU16(bytes, 4, v); }
  void SetAttr1(std::uint8_t v) { bytes[6] = v; }
  void SetFileName(const PString<12>& v) { PutText(bytes, 7, 13, v); }
  void SetPathRecordNumber(std::uint16_t v) { PutU16(bytes, 20, v); }
  void SetFileSize(std::int32_t v) { PutI32(bytes, 22, v); }
};

}  // namespace timbrel
