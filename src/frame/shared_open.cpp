// Shared file opening with the wait for locked files.
#include "frame/shared_open.h"

#include <cstdint>
#include <string>
#include <utility>

#include "frame/cursor.h"
#include "frame/exits.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/run_locks.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// Opens files that other programs may hold, and takes the lock that keeps two runs apart, retrying
// in steps of half a second. OpenShared and HoldDirectoryForRun both wait through
// WaitForLockedFile and return false when Escape is pressed during a wait. A file that OpenShared
// cannot find ends the run through StopNotFound, which throws. Along the way NoteSeen records what
// was looked at, with its stamp, for --if-changed.
constexpr int kEsc = 27;
constexpr int kLockWaitMs = 500;

}  // namespace

// Polls without blocking: a key is read only when one is waiting. Any key other than Escape is
// consumed and dropped.
bool EscapePressed(RunContext& ctx) {
  if (!ctx.system.KeyPressed()) return false;
  int key = ctx.system.ReadKey();
  // Leaving the second code unread would let the next poll take it for a key of its own.
  if (key == 0) key = ctx.system.ReadKey();  // an extended key: its second code counts
  return key == kEsc;
}

void WaitForLockedFile(RunContext& ctx, std::string_view name, std::string_view note) {
  // Callers come here once per retry, so the name last announced is kept and the note appears once
  // per wait, not every half second. Another name in between makes the first one be announced
  // again.
  if (name != ctx.announcedWait) {
    ctx.announcedWait = name;
    ctx.screen.PlainNote(note.empty() ? "Waiting for " + std::string(name) + ", which another program holds"
                                      : std::string(note));
  }
  // Pending output has to go out before the pause, or the note could stay unseen while the run
  // stands still.
  ctx.screen.Flush();
  ctx.system.Delay(kLockWaitMs);
  CheckStopSignal(ctx);
}

std::string SharedName(std::string_view name) { return UpperCase(Cut(name, kMaxText)); }

// Retries for as long as the refusal is a sharing one; unlike HoldDirectoryForRun it has no time
// limit, so only Escape or a stop signal ends the wait early. Other failures are not retried.
bool OpenShared(RunContext& ctx, platform::RecordFile& file, std::uint16_t recordSize,
                platform::OpenMode mode, std::string_view name) {
  const std::string upper = SharedName(name);
  for (;;) {
    const platform::Status opened = file.Open(ctx.files, upper, mode, recordSize);
    if (opened.Ok()) {
      // Only files opened for shared reading count as input of the run; names opened in other
      // modes are not recorded here.
      if (mode == platform::OpenMode::kReadDenyNone) NoteSeen(ctx, upper);
      return true;
    }
    if (opened.Refused() == platform::Refusal::kSharing) {
      // Counted before the pause, so a round that Escape cuts short is in the statistics too.
      ctx.statistics.Waited(upper);
      WaitForLockedFile(ctx, upper);
      if (EscapePressed(ctx)) return false;
      continue;
    }
    if (opened == dos::kFileNotFound || opened == dos::kPathNotFound) StopNotFound(ctx, upper, opened);
    RuntimeFailure(ctx, opened);
  }
}

void StopNotFound(RunContext& ctx, std::string_view upperName, const platform::Status& missing) {
  RestoreHiddenCursor(ctx);
  ctx.screen.WriteLine("\xFE " + std::string(upperName) + " not found");
  // Failure() can be null, so it is tested before the status is compared here and before it is
  // dereferenced below.
  const bool directoryMissing = missing.Failure() != nullptr && missing == dos::kPathNotFound;
  if (missing.Failure() != nullptr && (missing == dos::kFileNotFound || directoryMissing))
    Warn(ctx, platform::Describe(*missing.Failure()));
  std::string reason = std::string(upperName) + " not found";
  LogLastRecord(ctx, LogKind::kProblem, "Stopped: " + reason);
  const std::string directory = platform::SplitPath(ctx.files.FullPath(upperName)).directory;
  Warn(ctx, directoryMissing ? "the directory " + directory +
                                   " does not exist: check the setting that names it (EZY, EzyCom's file base path, or the KEM.CFG key)"
                             : "the file is missing: check that EzyCom's file base is complete and the name is right");
  // Databases are replaced one after another, so a stop in between leaves a mixture, which the
  // user has to be told.
  if (!ctx.statistics.replaced.empty())
    Warn(ctx, "the sets put in place before the stop stay new, the others old");
  // The reason is moved out here, so the log record above must be written first.
  throw Stop{1, std::move(reason)};
}

// Only warns and returns, unlike StopNotFound. An empty host path after resolving means that the
// drive letter has no mapping.
void NameMissingFile(RunContext& ctx, std::string_view name) {
  const std::string full = ctx.files.FullPath(name);
  const platform::DosFileSystem::Resolved where = ctx.files.Resolve(full);
  Warn(ctx, platform::Describe({"open", full, where.hostPath,
                                where.hostPath.empty() ? "its drive is not mapped" : "No such file or directory"}));
}

bool FileExists(RunContext& ctx, std::string_view name) {
  // Noted before the look, so that a name found absent is recorded as well and its later
  // appearance can count as a change.
  NoteSeen(ctx, name);
  platform::Status why;
  if (ctx.files.Exists(name, &why)) return true;
  if (why == dos::kFileNotFound || why == dos::kPathNotFound) return false;
  // A look that failed (no descriptor left, a directory not to be searched) says nothing of
  // the file: taken for absent, it would quietly change what is written.
  RuntimeFailure(ctx, why);
}

void NoteSeen(RunContext& ctx, std::string_view name) {
  if (!ctx.options.IfChanged) return;
  std::string looked(name);
  // A wildcard matches what its directory holds: adding or removing a file changes that.
  if (looked.find_first_of("*?") != std::string::npos) {
    // Reduces the pattern to its directory: C:\FILES\*.ZIP becomes C:\FILES, and *.ZIP alone
    // becomes the current directory. C:\*.* keeps its backslash, because C: without it means the
    // current directory of that drive.
    const std::size_t cut = looked.find_last_of("\\:");
    looked = cut == std::string::npos ? "." : looked.substr(0, cut + 1);
    if (looked.size() > 1 && looked.back() == '\\' && looked[looked.size() - 2] != ':') looked.pop_back();
  }
  // The first stamp of a name stays; later looks add nothing. Two patterns in one directory share
  // an entry, since the reduced name is compared.
  if (!ctx.seenNames.insert(looked).second) return;
  ctx.seen.push_back({looked, ctx.files.Stamp(looked)});
}

bool HoldDirectoryForRun(RunContext& ctx, std::string_view name) {
  // What goes to NUL meets no other run.
  if (platform::IsNullDevice(name)) return true;
  // The limit is a number of pauses: 15 minutes give 15 * 60 * 1000 / 500 = 1800. With 0 minutes
  // the first attempt that finds the lock held gives up at once.
  const std::int64_t limit = std::int64_t{ctx.options.WaitMinutes} * 60 * 1000 / kLockWaitMs;
  const std::string dosName = platform::SplitPath(ctx.files.FullPath(name)).directory + std::string(platform::kRunLockName);
  std::string why;
  for (std::int64_t waits = 0;; ++waits) {
    const platform::LockState state = ctx.runLocks.Take(ctx.files, name, why);
    // kMissing lets the run go on just as a taken lock does.
    if (state == platform::LockState::kTaken || state == platform::LockState::kMissing) return true;
    const std::string hostName = platform::RunLocks::LockFileOf(ctx.files, name);
    // A refused lock file is an error of its own and not a sign of another run, so waiting would
    // not help. The warning names the host path, the log the DOS name.
    if (state == platform::LockState::kRefused) {
      Warn(ctx, "the lock file " + hostName + " " + why + "; runs over this tree cannot tell whether another is at work");
      WriteLog(ctx, LogKind::kProblem, "Lock file " + dosName + " " + why);
      ExitWithError(ctx, 1, "the lock file " + dosName + " " + why);
    }
    // Tested after the attempt and before the pause, so the lock is tried once more after the last
    // wait.
    if (waits == limit) {
      const std::string minutes = NumberText(ctx.options.WaitMinutes) + (ctx.options.WaitMinutes == 1 ? " minute" : " minutes");
      Warn(ctx, "gave up after " + minutes + " waiting for another run, which holds " + hostName);
      WriteLog(ctx, LogKind::kProblem, "Gave up after " + minutes + " waiting for another run at " + dosName);
      ExitWithRuntimeError(ctx, dos::kAccessDenied, {"another run held " + dosName + " for " + minutes, {}});
    }
    ctx.statistics.Waited(dosName);
    WaitForLockedFile(ctx, dosName, "Waiting for another run, which holds " + dosName);
    if (EscapePressed(ctx)) return false;
  }
}

}  // namespace timbrel
