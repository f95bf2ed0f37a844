// The cursor shape saved before the screen phase hides it, and given back.
#include "frame/cursor.h"

#include <cstdint>

#include "frame/run_context.h"

namespace timbrel {

namespace {

constexpr std::uint8_t kHiddenCursorStart = 0x20;

}  // namespace

void SaveCursor(RunContext& ctx) {
  ctx.savedCursorStart = ctx.screen.CursorStart();
  ctx.savedCursorEnd = ctx.screen.CursorEnd();
}

void HideCursor(RunContext& ctx) { ctx.screen.SetCursorShape(kHiddenCursorStart, 0); }

void RestoreCursor(RunContext& ctx) { ctx.screen.SetCursorShape(ctx.savedCursorStart, ctx.savedCursorEnd); }

void RestoreHiddenCursor(RunContext& ctx) {
  if ((ctx.screen.CursorStart() & kHiddenCursorStart) != 0) RestoreCursor(ctx);
}

}  // namespace timbrel
