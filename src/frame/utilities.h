// Shared file opening and the small text and number routines every stage uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace timbrel {

struct RunContext;

// Opens an existing file under a sharing mode, waiting in 500 ms steps while another task
// holds it; false when the sysop gave up with ESC. A missing file or directory stops the run
// with "■ NAME not found" and level 1; any other failure is the general run-time report.
bool OpenShared(RunContext& ctx, platform::RecordFile& file, std::uint16_t recordSize,
                platform::OpenMode mode, std::string_view name);

// One wait of 500 ms for a file another task holds. The terminal is drawn at a limited rate,
// so the screen is shown as it stands first: the sysop sees what the run waits for.
void WaitForLockedFile(RunContext& ctx);
// True when the sysop pressed ESC since the last look; other keys are read and dropped.
bool EscapePressed(RunContext& ctx);

bool FileExists(RunContext& ctx, std::string_view name);

std::string ZeroPadded(std::int32_t value, std::uint8_t width);
std::string TwoDigits(std::uint16_t value);
std::string NumberText(std::int64_t value);
std::string RightAligned(std::int64_t value, std::size_t width);  // blanks in front, never cut
std::string UpperCase(std::string_view text);  // a to z only
bool SwitchGiven(RunContext& ctx, std::string_view upperSwitch);
std::string SwitchValue(RunContext& ctx, std::string_view upperSwitch);
std::string TrimRight(std::string_view text);  // blanks only
std::string TrimLeft(std::string_view text);
std::string AddBackslash(std::string_view text);
std::int32_t TextToInt(std::string_view text);  // -1 for anything that is not a number

void SaveCursor(RunContext& ctx);
void HideCursor(RunContext& ctx);
void RestoreCursor(RunContext& ctx);
// RestoreCursor while the screen phase keeps the cursor hidden: for the stops that leave the
// program, so that the sysop's terminal gets its cursor back.
void RestoreHiddenCursor(RunContext& ctx);

}  // namespace timbrel
