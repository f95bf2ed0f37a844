// The state of the last complete run with --if-changed, kept beside the log: the switches and
// environment it ran with, every file and directory it read or tested and every output it
// wrote, as they were then, and what it changed for the callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/run_statistics.h"
#include "platform/file_system.h"

namespace timbrel {

struct RunContext;
class PendingDatabases;

struct StateEntry {
  // kMissing: a name that was not there, with the stamp of the directory that kept it missing
  // (DosFileSystem::AbsenceOf); while that holds, the name need not be looked for.
  enum Kind : char { kSeen = 's', kMissing = 'm', kOutput = 'o', kHostOutput = 'h' };
  Kind kind = kSeen;
  std::string name;  // a DOS name, a host path for kHostOutput
  std::optional<platform::FileStamp> stamp;
  std::size_t directoryLength = 0;  // kMissing: the directory is the name's first characters
};

struct RunState {
  std::string written;  // "2027-01-03 22:15:00", local time
  std::uint64_t arguments = 0, environment = 0;
  std::vector<StateEntry> entries;
  RunChanges changes;
};

// The state file beside the log `logName` (its extension .STA); empty when the log is NUL.
std::string StateFileName(std::string_view logName);
std::string EncodeState(const RunState& state);
std::optional<RunState> DecodeState(std::string_view text);

// The time the state was written, when it holds for this run: the same switches and
// environment, every entry as it is now.
std::optional<std::string> NothingChangedSince(RunContext& ctx, std::string_view logName);
// A run that works may leave things half done: its state goes first, and comes again at its end.
void ForgetState(RunContext& ctx, std::string_view logName);
void KeepState(RunContext& ctx, std::string_view logName, const PendingDatabases& pending);

}  // namespace timbrel
