// The server's records: each field at its offset, zero filled, and decoded back as written.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "index/alias_record.h"
#include "index/path_record.h"
#include "support/stored_bytes.h"

namespace timbrel {
namespace {

// This is a packed DOS stamp. The high word 0x205D holds year 16 after 1980, month 2 and day 29;
// the low word 0xBF60 holds hour 23, minute 59 and second 0.
constexpr std::uint32_t kStamp = 0x205DBF60;  // 29 Feb 1996 23:59:00

// The length is passed along, so the zero bytes of the filling stay in the string and are compared
// too.
std::string AsText(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(AliasRecord, EncodesAtItsOffsetsZeroFilledAndDecodesBack) {
  AliasEntry e;
  e.AliasName = "NL";
  e.AliasPath = "C:\\NL.ZIP";
  e.AliasOption = "XYZ";
  // Four different bytes show the byte order: the record must hold 04 03 02 01, low byte first.
  // The -2 below shows the sign kept as FE FF FF FF.
  e.DescStart = 0x01020304;
  e.DescEnd = -2;
  e.AliasDate = kStamp;
  e.AliasNumber = 200;
  const std::array<std::uint8_t, kAliasRecordSize> r = EncodeAliasRecord(e);

  // The array starts as zeros, so every byte not set below, such as the rest of a text field, must
  // be zero in the record.
  std::array<std::uint8_t, 100> expected{};
  expected[0] = 2, expected[1] = 'N', expected[2] = 'L';
  const std::string path = "C:\\NL.ZIP";
  // Each text starts with its length. The fields begin at 0, 13 and 74 and the numbers at 87,
  // where 4 + 4 + 4 + 1 bytes end the record at 100.
  expected[13] = static_cast<std::uint8_t>(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) expected[14 + i] = static_cast<std::uint8_t>(path[i]);
  expected[74] = 3, expected[75] = 'X', expected[76] = 'Y', expected[77] = 'Z';
  const std::uint8_t numbers[] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                  0x60, 0xBF, 0x5D, 0x20, 200};
  for (std::size_t i = 0; i < sizeof numbers; ++i) expected[87 + i] = numbers[i];
  EXPECT_EQ(r, expected);

  const AliasEntry back = DecodeAliasRecord(r);
  EXPECT_EQ(back.AliasName.Str(), "NL");
  EXPECT_EQ(back.AliasPath.Str(), "C:\\NL.ZIP");
  EXPECT_EQ(back.AliasOption.Str(), "XYZ");
  EXPECT_EQ(back.DescStart, 0x01020304);
  EXPECT_EQ(back.DescEnd, -2);
  EXPECT_EQ(back.AliasDate, kStamp);
  EXPECT_EQ(back.AliasNumber, 200);
}

TEST(PathRecords, EncodeAtTheirOffsetsZeroFilledAndDecodeBack) {
  const PathBaseRecord path{"C:\\FILES\\A\\"};
  const auto pathBytes = path.Encode();
  EXPECT_EQ(AsText(pathBytes), testing::StoredText("C:\\FILES\\A\\", 128));
  EXPECT_EQ(PathBaseRecord::Decode(pathBytes).Path, path.Path);

  // Both texts fill their fields to the last character, 127 and 40, so the label must start right
  // at byte 128 with nothing in between.
  const CdPathRecord cd{PString<127>(std::string(127, 'P')), PString<40>(std::string(40, 'L'))};
  const auto cdBytes = cd.Encode();
  EXPECT_EQ(AsText(cdBytes), testing::StoredText(std::string(127, 'P'), 128) + testing::StoredText(std::string(40, 'L'), 41));
  const CdPathRecord back = CdPathRecord::Decode(cdBytes);
  EXPECT_EQ(back.Path, cd.Path);
  EXPECT_EQ(back.PathLabel, cd.PathLabel);
}

}  // namespace
}  // namespace timbrel
