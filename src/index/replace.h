// Databases are written under a temporary name and put in place only when complete, waiting
// while the request server holds the old one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace timbrel {

struct RunContext;

// Directory part, "$EM", extension; cut to 67.
std::string TemporaryName(std::string_view finalName);

// Creates the temporary file of finalName empty and opens it read-write deny-all through
// OpenShared; false when the sysop gave up waiting.
bool CreateOutput(RunContext& ctx, platform::RecordFile& file, std::string_view finalName,
                  std::uint16_t recordSize);

// Puts the temporary file of finalName in place of the old database.
void ReplaceFile(RunContext& ctx, std::string_view finalName);

}  // namespace timbrel
