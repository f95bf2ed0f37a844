// The EzyCom installation: system directory, task number, and the CONFIG.EZY and CONSTANT.EZY
// records, with the rules that name a task's and an area's files.
//
// CONFIG.EZY (6144 bytes read):   513  length byte + text  FileBasePath
// CONSTANT.EZY (1607 bytes read):   0  length byte + text  VersionText
//                                 161  16-bit              MaxFileAreas
//                                 183  16-bit              SystemFlags (bit 9: colour codes)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/pstring.h"

namespace timbrel {

struct RunContext;

struct BbsSystem {
  static constexpr std::size_t kConfigSize = 6144;
  static constexpr std::size_t kConstantSize = 1607;
  static constexpr std::size_t kFileBasePathOffset = 513;
  static constexpr std::size_t kVersionTextOffset = 0;
  static constexpr std::size_t kMaxFileAreasOffset = 161;
  static constexpr std::size_t kSystemFlagsOffset = 183;

  PString<255> SystemPath;  // full, upper case, ends in a backslash
  std::uint8_t TaskNumber = 1;
  std::array<std::uint8_t, kConfigSize> ConfigRecord{};
  std::array<std::uint8_t, kConstantSize> ConstantRecord{};

  std::string FileBasePath() const;
  std::string VersionText() const;
  std::uint16_t MaxFileAreas() const;
  std::uint16_t SystemFlags() const;
};

// The installation of this task: EZY or the current directory, TASK or -N, the two records.
BbsSystem LoadBbsSystem(RunContext& ctx);
// 1 to 250 from a decimal text; anything else gives 1.
std::uint8_t TaskRule(std::string_view text);
std::string TaskFileName(RunContext& ctx, const BbsSystem& bbs, std::string_view baseName);

// The files of an area, numbered as the BBS numbers them.
enum class AreaFile : std::uint8_t {
  kHeaders = 1,       // FLHnnnnn.BBS, the file header records
  kDescriptions = 2,  // FLTnnnnn.BBS, the description texts
  kListing = 3,       // FLnnnnn.ASC
  kBanner = 4,        // FLnnnnn.BAN
};
// AREAg\FLHnnnnn.BBS and its kin below FileBasePath; "" for a kind outside the four.
std::string AreaFileName(const BbsSystem& bbs, std::uint16_t area, AreaFile kind);
// names[i] becomes AreaFileName(bbs, first + i, kind), for areas up to 65,535.
void AreaFileNames(const BbsSystem& bbs, std::uint16_t first, AreaFile kind, std::span<std::string> names);
inline bool BitIsSet(int bit, std::uint16_t value) { return (value & (1u << bit)) != 0; }

}  // namespace timbrel
