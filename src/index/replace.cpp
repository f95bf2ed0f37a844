// Temporary names, the creation of an output, its replacement of the old database, and the
// check that no two outputs open together share a temporary file.
#include "index/replace.h"

#include "frame/exits.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "text/strings.h"

namespace timbrel {

namespace {

constexpr std::size_t kFinalNameCapacity = 79;
constexpr std::size_t kTemporaryNameCapacity = 67;
constexpr int kMaxWaits = 11;

std::string_view FinalName(std::string_view name) {
  return name.substr(0, kFinalNameCapacity);
}

// The old database: 0 when it could be opened (and is closed again), its DOS code otherwise.
int ProbeOldDatabase(RunContext& ctx, std::string_view finalName) {
  platform::SharedFile probe;
  const int code = probe.Open(ctx.files, finalName, platform::OpenMode::kReadDenyNone);
  probe.Close();
  return code;
}

// The new database reaches the disk before it takes the final name, so that a crash right
// after the rename cannot leave the server an empty or partial file.
void SyncTemporary(RunContext& ctx, std::string_view temporary) {
  platform::SharedFile file;
  Check(ctx, file.Open(ctx.files, temporary, platform::OpenMode::kReadDenyNone));
  Check(ctx, file.Sync());
  file.Close();
}

}  // namespace

std::string TemporaryName(std::string_view finalName, std::string_view stem) {
  const platform::SplitName split = platform::SplitPath(FinalName(finalName));
  std::string name = AddBackslash(split.directory) + std::string(stem) + split.extension;
  if (name.size() > kTemporaryNameCapacity) name.resize(kTemporaryNameCapacity);
  return name;
}

std::string TemporaryName(std::string_view finalName) { return TemporaryName(finalName, "$EM"); }

bool CreateOutput(RunContext& ctx, platform::RecordFile& file, std::string_view finalName,
                  std::uint16_t recordSize) {
  const std::string temporary = TemporaryName(finalName);
  {
    platform::SharedFile empty;
    Check(ctx, empty.Create(ctx.files, temporary));
  }
  return OpenShared(ctx, file, recordSize, platform::OpenMode::kReadWriteDenyAll, temporary);
}

void ReplaceFile(RunContext& ctx, std::string_view finalName) {
  const std::string_view target = FinalName(finalName);
  const std::string temporary = TemporaryName(target);

  int waits = 0;
  int code = ProbeOldDatabase(ctx, target);
  while ((code == dos::kAccessDenied || code == dos::kGeneralFailure) && waits < kMaxWaits) {
    ++waits;
    WaitForLockedFile(ctx);
    code = ProbeOldDatabase(ctx, target);
  }
  if (code != dos::kOk && code != dos::kFileNotFound)
    ExitWithRuntimeError(ctx, static_cast<std::int16_t>(code));
  const bool oldExists = code == dos::kOk;

  SyncTemporary(ctx, temporary);
  // One rename replaces the old database: the final name never goes missing in between.
  if (const int renamed = ctx.files.Rename(temporary, target); renamed != dos::kOk) {
    if (oldExists) WriteLog(ctx, '!', "Could not Delete " + std::string(target));
    RuntimeFailure(ctx, renamed);
  }
  if (ctx.options.DebugMode) {
    if (oldExists)
      WriteLog(ctx, 'D', "Delete " + std::string(target) + " - Request: " + NumberText(waits));
    WriteLog(ctx, 'D', "Rename " + temporary + " to " + std::string(target));
  }
}

void CheckTemporaryNames(RunContext& ctx, std::span<const PendingOutput> outputs) {
  bool collision = false;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string first = ctx.files.FullPath(outputs[i].temporaryName);
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (ctx.files.FullPath(outputs[j].temporaryName) != first) continue;
      const std::string text = std::string(outputs[i].setting) + " and " +
                               std::string(outputs[j].setting) + " share the temporary file " +
                               outputs[i].temporaryName;
      WriteMessage(ctx, colour::kError, text);
      WriteLog(ctx, '!', text);
      collision = true;
    }
  }
  if (collision) ExitWithError(ctx, 1);
}

}  // namespace timbrel
