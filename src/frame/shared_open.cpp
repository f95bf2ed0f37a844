// Shared file opening with the wait for locked files.
#include "frame/shared_open.h"

#include <string>

#include "frame/cursor.h"
#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/dos_error.h"
#include "text/strings.h"

namespace timbrel {

namespace {

constexpr int kEsc = 27;
constexpr int kLockWaitMs = 500;

}  // namespace

bool EscapePressed(RunContext& ctx) {
  if (!ctx.system.KeyPressed()) return false;
  int key = ctx.system.ReadKey();
  if (key == 0) key = ctx.system.ReadKey();  // an extended key: its second code counts
  return key == kEsc;
}

void WaitForLockedFile(RunContext& ctx) {
  ctx.screen.Flush();
  ctx.system.Delay(kLockWaitMs);
}

bool OpenShared(RunContext& ctx, platform::RecordFile& file, std::uint16_t recordSize,
                platform::OpenMode mode, std::string_view name) {
  const std::string upper = UpperCase(Cut(name, kMaxText));
  for (;;) {
    const int code = file.Open(ctx.files, upper, mode, recordSize);
    if (code == dos::kOk) return true;
    if (code == dos::kAccessDenied) {
      ctx.statistics.Waited(upper);
      WaitForLockedFile(ctx);
      if (EscapePressed(ctx)) return false;
      continue;
    }
    if (code == dos::kFileNotFound || code == dos::kPathNotFound) StopNotFound(ctx, upper);
    RuntimeFailure(ctx, code);
  }
}

void StopNotFound(RunContext& ctx, std::string_view upperName) {
  RestoreHiddenCursor(ctx);
  ctx.screen.WriteLine("\xFE " + std::string(upperName) + " not found");
  throw Stop{1};
}

bool FileExists(RunContext& ctx, std::string_view name) { return ctx.files.Exists(name); }

}  // namespace timbrel
