// Reading and cleaning one file's description from its area's description file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "bbs/file_records.h"
#include "platform/files.h"

namespace timbrel {

struct RunContext;

inline constexpr std::size_t kDescriptionCapacity = 2048;
inline constexpr std::string_view kNoDescription = ">> No Description found <<";
inline constexpr std::string_view kAliasDescriptionNotFound = ">> Alias Description not found <<";

enum class DescriptionStatus { Read, NoDescription, ReadError };

struct Description {
  std::array<char, kDescriptionCapacity> text{};
  std::size_t length = 0;
  std::string_view View() const { return {text.data(), length}; }
};

// Removes colour codes (when colourCodes), control characters with the character after them,
// and everything from a zero byte on; carriage returns stay.
std::size_t CleanDescription(std::string_view raw, bool colourCodes, Description& out);

// descriptionFile is null when the area's description file is not available.
DescriptionStatus ReadDescription(RunContext& ctx, platform::RecordFile* descriptionFile,
                                  const FileHeaderRecord& header, std::uint16_t area,
                                  Description& out);

}  // namespace timbrel
