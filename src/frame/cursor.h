// The cursor of the sysop's terminal: hidden while the framed screen is up, given back at
// every end of the run.
#pragma once

namespace timbrel {

struct RunContext;

void SaveCursor(RunContext& ctx);
void HideCursor(RunContext& ctx);
void RestoreCursor(RunContext& ctx);
// RestoreCursor while the screen phase keeps the cursor hidden: for the stops that leave the
// program, so that the sysop's terminal gets its cursor back.
void RestoreHiddenCursor(RunContext& ctx);

}  // namespace timbrel
