// Databases are written under a temporary name and put in place only when complete, waiting
// while the request server holds the old one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace timbrel {

struct RunContext;

// Directory part, "$EM", extension; cut to 67.
std::string TemporaryName(std::string_view finalName);
// The same rule with a stem of the caller's, for files that must never share a database's
// temporary file.
std::string TemporaryName(std::string_view finalName, std::string_view stem);

// Creates the temporary file of finalName empty and opens it read-write deny-all through
// OpenShared; false when the sysop gave up waiting.
bool CreateOutput(RunContext& ctx, platform::RecordFile& file, std::string_view finalName,
                  std::uint16_t recordSize);

// Puts the temporary file of finalName in place of the old database.
void ReplaceFile(RunContext& ctx, std::string_view finalName);

// An output that is open at the same time as the others it is checked with.
struct PendingOutput {
  std::string_view setting;  // the name the sysop knows it by, e.g. "DATABASE"
  std::string temporaryName;
};
// Two outputs open together on one temporary file would corrupt each other: such a
// configuration is named in the Messages window and the log and the run ends with level 1
// before any output is created.
void CheckTemporaryNames(RunContext& ctx, std::span<const PendingOutput> outputs);

}  // namespace timbrel
