// Opening the files the BBS and the server share: the wait while another task holds one, and
// the sysop's ESC that gives up waiting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace timbrel {

struct RunContext;

// The name as OpenShared opens it: cut to a DOS text's length and in upper case.
std::string SharedName(std::string_view name);

// Opens an existing file under a sharing mode, waiting in 500 ms steps while another task
// holds it; false when the sysop gave up with ESC. Only a sharing conflict is waited for. A
// missing file or directory stops the run with "■ NAME not found" and level 1; any other
// failure is the general run-time report, whose line on standard error names the file and, for
// a refusal that no wait can end, why (a directory, a pipe, a device, the host's permissions).
bool OpenShared(RunContext& ctx, platform::RecordFile& file, std::uint16_t recordSize,
                platform::OpenMode mode, std::string_view name);
// Names a file that is not there, and where it was looked for, on standard error.
void NameMissingFile(RunContext& ctx, std::string_view name);
// The stop of OpenShared for a file that is not there: "■ NAME not found", level 1; the failed
// open, when given, is named on standard error.
[[noreturn]] void StopNotFound(RunContext& ctx, std::string_view upperName, const platform::Status& missing = {});

// One wait of 500 ms for a file another task holds. The terminal is drawn at a limited rate,
// so the screen is shown as it stands first: the sysop sees what the run waits for.
// In plain output the first wait for a name says which file is waited for; `note` is that
// line when the wait is for something else than a program holding the file.
void WaitForLockedFile(RunContext& ctx, std::string_view name, std::string_view note = {});
// True when the sysop pressed ESC since the last look; other keys are read and dropped.
bool EscapePressed(RunContext& ctx);

// A DOS search for the name; a search that fails for another reason than absence ends the run
// through the general run-time failure report.
bool FileExists(RunContext& ctx, std::string_view name);

// Waits while another run works in the directory that holds `name`, then holds that directory
// for this run; false when the sysop gave up with ESC. After the run's --wait-minutes of
// waiting the run ends with level 5, the lock file named on standard error and in a '!' log
// record; a lock file that cannot be trusted (a link, another user's) ends it with level 1.
[[nodiscard]] bool HoldDirectoryForRun(RunContext& ctx, std::string_view name);
// With --if-changed, notes what the run reads or tests by `name` as it is now: the file, or
// the directory for a name with wildcards.
void NoteSeen(RunContext& ctx, std::string_view name);

}  // namespace timbrel
