// The main sequence: the BBS environment, banner, version gate, switches and usage text, then
// the framed screen and the stages in their fixed order, and the end of the run.
#include "run/run_sequence.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "config/server_config.h"
#include "frame/cursor.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/stop.h"
#include "index/alias_index.h"
#include "index/area_security.h"
#include "index/catalogue.h"
#include "index/file_index.h"
#include "index/files_list.h"
#include "index/path_databases.h"
#include "index/replace.h"
#include "platform/dos_error.h"
#include "platform/executor.h"
#include "run/memory_report.h"
#include "run/run_summary.h"
#include "run/state.h"
#include "run/system_name.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// Drives one run from loading the BBS set-up to restoring the cursor. Start-up shows the banner,
// then may stop at the version gate or at the usage text before the framed screen is built. The
// stages then share one configuration, one file path list and one set of pending databases: alias
// index first, then path databases, then file index. An early end travels as an exception, so the
// closing steps of RunTimbrel run only after a complete run. These are the versions the gate
// accepts, compared as prefixes.
constexpr std::array<std::string_view, 4> kKnownVersions = {"1.10", "1.20", "1.48b", "1.50b"};

constexpr std::array<std::string_view, 12> kUsage = {
    "Command Line Parameters",
    "",
    "eg. TIMBREL <KEM.CFG-Path> [-A{-}] [-C] [-R] [-P<file>] [-L<file>] [-N<Task>] [-?]",
    "",
    "-N<task>    or %TASK% will used",
    "-C          Compile indices",
    "-A          Compile alias index (includet in -C)",
    "-A-         Compile no alias index (to exclude from -C)",
    "-R          Compile index for CD-ROM drives (Switch in EzyCom)",
    "-P<file>    Create RequestPassword List for KEM.CFG",
    "  -F          Only work with -P<file>, add FreePath to List",
    "-L<file>    Create Request PathList for Timbrel",
};

void PrintBanner(RunContext& ctx, const BbsSystem& bbs) {
  platform::Screen& screen = ctx.screen;
  screen.TextColor(3);
  screen.WriteLine("");
  // Screen texts are in code page 437, where \xFE is a small square and \xF2 the greater-or-equal
  // sign. The blank after each code also ends the hex escape, which would otherwise swallow
  // following hex digits.
  screen.WriteLine("\xFE Index Generator " + std::string(kProgramVersion) + " for EzyCom " +
                   bbs.VersionText() + " and kEM " + "\xF2 1.10");
  screen.WriteLine("\xFE " + MakersNotice(ctx.system.Now().year));
  screen.WriteLine("\xFE Running under " + OperatingSystemName(ctx.system));
  screen.WriteLine("\xFE " + NumberText(ctx.system.FreeMemory() / 1024) + "K Memory Available");
  screen.WriteLine("");
}

// The lists and their flags start empty with each stage that returns them.
void ResetRunState(RunContext& ctx, const BbsSystem& bbs) {
  ctx.log.open = false;
  ctx.ColourCodeFlag = BitIsSet(9, bbs.SystemFlags());
}

// False when nothing changed since the last run of --if-changed, and nothing was done.
bool RunStages(RunContext& ctx, const BbsSystem& bbs) {
  const RunOptions& o = ctx.options;
  const bool writesPathDatabases =
      o.CompileIndices || o.CompileCdIndex || o.CreatePasswordList || o.CreatePathCheckList;
  ServerConfig config = ReadServerConfig(ctx, bbs);
  RequireSettings(ctx, config.settings);
  const std::string logName = config.settings.LOGFILE.Str();
  if (o.IfChanged) {
    if (const std::optional<std::string> since = NothingChangedSince(ctx, logName)) {
      WriteLog(ctx, LogKind::kProgress, "Nothing changed since " + *since);
      ctx.statistics.nothingChangedSince = *since;
      ctx.system.Diagnostic("timbrel: nothing changed since " + *since + ", nothing was done");
      return false;
    }
    ForgetState(ctx, logName);
  }
  FilePathList filePaths = LoadFilePathList(ctx, bbs);
  if (o.CreatePasswordList) RefuseUnwritablePasswordBlocks(ctx, bbs, filePaths);
  // Every output's name is checked, and other runs waited for, before the first is touched.
  PendingDatabases pending(o, config.settings);
  pending.Claim(ctx);
  pending.Recover(ctx);
  FilesList list(o.FilesListFile, o.FilesHtmlFile);
  FilesList* const listed = list.Wanted() ? &list : nullptr;
  if (listed != nullptr)
    if (const std::string problem = list.Open(); !problem.empty()) Warn(ctx, problem);
  try {
    // Plain output holds its lines a moment; a stage may be long and quiet at its start.
    ctx.screen.Flush();
    if (o.CompileAliasIndex) {
      const Reading reading(ctx, "the file base for the alias index");
      BuildAliasIndex(ctx, pending, bbs, filePaths, config.aliasList, listed);
      // Nothing reads the aliases after their index: the file index has their room.
      config.aliasList = AliasList{};
    }
    if (writesPathDatabases) WritePathDatabases(ctx, pending, bbs, filePaths);
    if (o.CompileIndices || o.CompileCdIndex) {
      ctx.screen.Flush();
      const Reading reading(ctx, "the file base for the file index");
      AnnounceAreaSecurity(ctx, config);
      if (o.CompileCdIndex) WarnOfUnmountedCdDrives(ctx, filePaths);
      BuildFileIndex(ctx, pending, bbs, config, filePaths, listed);
    }
    // The list goes into place once the index it shows is in place.
    if (listed != nullptr)
      if (const std::string problem = list.Finish(); !problem.empty()) Warn(ctx, problem);
  } catch (...) {
    // However the run ends early, its temporaries go: a full disk needs the room back, and
    // the next run should not find six stale files beside the databases.
    pending.RemoveCreatedTemporaries(ctx.files);
    throw;
  }
  // FilePathListLoaded holds from the moment LoadFilePathList returns: the report always comes.
  MemoryReport(ctx, config, filePaths);
  if (o.IfChanged) KeepState(ctx, logName, pending);
  return true;
}

}  // namespace

void VersionGate(RunContext& ctx, const BbsSystem& bbs) {
  const std::string version = bbs.VersionText();
  for (std::string_view known : kKnownVersions)
    if (version.starts_with(known)) return;
  ctx.screen.WriteLine("! This version does not work with EzyCom v" + version +
                       " ONLY for up to EzyCom v1.50b0");
  if (ctx.options.NoVersionCheck) return;
  throw Stop{1, "EzyCom version " + version + " is not supported"};
}

bool NothingToDo(const RunOptions& o) {
  // AddFreePath and DebugMode are left out because they only modify other work.
  return !o.CompileIndices && !o.CompileAliasIndex && !o.CompileCdIndex && !o.CreatePasswordList &&
         !o.CreatePathCheckList;
}

void RunTimbrel(RunContext& ctx) {
  // The file base's area files are looked at side by side right after the BBS's records.
  platform::Executor::Shared().MakeThreadsAhead();
  const BbsSystem bbs = LoadBbsSystem(ctx);
  ctx.StartMemory = static_cast<std::int32_t>(
      std::min<std::int64_t>(ctx.system.FreeMemory(), std::numeric_limits<std::int32_t>::max()));
  PrintBanner(ctx, bbs);
  ctx.screen.TextColor(colour::kNormal);
  VersionGate(ctx, bbs);

  if (ctx.options.ShowUsage || NothingToDo(ctx.options)) {
    for (std::string_view line : kUsage) ctx.screen.WriteLine(line);
    ctx.screen.WriteLine("");
    throw Stop{1, "no work given, the usage text was shown"};
  }

  ResetRunState(ctx, bbs);
  SaveCursor(ctx);
  HideCursor(ctx);
  ctx.MessageLine = 1;
  BuildScreen(ctx, bbs.VersionText());

  const bool worked = RunStages(ctx, bbs);

  ctx.screen.TextColor(colour::kNormal);
  // Every set is in place: a stop now would undo nothing, so the run ends as usual.
  if (const int signal = ctx.system.StopSignal(); signal != 0)
    Warn(ctx, platform::SignalName(signal) + " came after the work was complete; the run ended as usual");
  if (ctx.log.open) {
    if (worked) WriteLog(ctx, LogKind::kEnd, "End of process");
    WriteLogEmptyLine(ctx);
    if (platform::Status closed = CloseLog(ctx); !closed.Ok()) RuntimeFailure(ctx, std::move(closed).AsWriteFault());
  }
  RestoreCursor(ctx);
  DefineWindow(ctx, kWholeScreen);
  ctx.screen.GotoXY(1, 25);
}

}  // namespace timbrel
