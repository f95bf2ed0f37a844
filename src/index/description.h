// Reading and cleaning one file's description from its area's description file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "bbs/file_records.h"
#include "platform/files.h"

namespace timbrel {

struct RunContext;
struct BbsSystem;

inline constexpr std::size_t kDescriptionCapacity = 2048;
inline constexpr std::string_view kNoDescription = ">> No Description found <<";
inline constexpr std::string_view kAliasDescriptionNotFound = ">> Alias Description not found <<";

enum class DescriptionStatus { Read, NoDescription, ReadError };

// Only the first `length` characters count; those behind them are left as they were.
struct Description {
  std::array<char, kDescriptionCapacity> text{};
  std::size_t length = 0;
  std::string_view View() const { return {text.data(), length}; }
  // A fixed text in place of the description, cut to the capacity.
  void Assign(std::string_view fixed);
};

// Removes colour codes (when colourCodes), control characters with the character after them,
// and everything from a zero byte on; carriage returns stay.
std::size_t CleanDescription(std::string_view raw, bool colourCodes, Description& out);

// The description of a header from the bytes read for it (its first min(DescLength, 2048)):
// cleaned, or the no-description text for a length below 2.
// Touches nothing but its arguments, so it runs on any thread.
DescriptionStatus DescriptionOf(const FileHeaderRecord& header, std::span<const std::uint8_t> raw, bool colourCodes,
                                Description& out);

// descriptionFile is null when the area's description file is not available.
DescriptionStatus ReadDescription(RunContext& ctx, const BbsSystem& bbs,
                                  platform::RecordFile* descriptionFile,
                                  const FileHeaderRecord& header, std::uint16_t area,
                                  Description& out);

// Writes the description at `offset` of a description database, where the one before it ended,
// and moves offset past it. The server reads the offsets as signed 32-bit numbers: a database
// that would pass 2 GiB stops the run first, with a message naming its `setting`.
void AppendDescription(RunContext& ctx, platform::RecordFile& database, std::int32_t& offset,
                       std::string_view description, std::string_view setting);

}  // namespace timbrel
