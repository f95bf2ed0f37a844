// The error exits of the screen phase: a red line in the Messages window, the log's last
// record, the cursor given back, then the stop.
#include "frame/exits.h"

#include <string>
#include <string_view>

#include "frame/cursor.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/stop.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// The line goes on row MessageLine, which stays where it is: nothing follows it.
void ShowExitLine(RunContext& ctx, std::string_view text) {
  DefineWindow(ctx, kMessageWindow);
  ctx.screen.TextColor(colour::kError);
  ctx.screen.GotoXY(1, ctx.MessageLine);
  ctx.screen.WriteLine(text);
}

}  // namespace

void CheckStopSignal(RunContext& ctx, std::string_view placed) {
  const int signal = ctx.system.StopSignal();
  if (signal == 0) return;
  const std::string name = platform::SignalName(signal);
  LogLastRecord(ctx, LogKind::kProblem, "Ended by " + name);
  Warn(ctx, "ended by " + name + (placed.empty() ? std::string("; no database was replaced by this stage")
                                                 : "; " + std::string(placed) + " went into place first, the later outputs stay old"));
  RestoreCursor(ctx);
  throw SignalStop{{128 + signal, "ended by " + name}};
}

void ExitWithError(RunContext& ctx, std::int16_t level, std::string reason) {
  ShowExitLine(ctx, "Exiting with Error " + NumberText(level));
  // Level 2 is the sysop's ESC at a wait: what was waited for is the reason.
  if (level == 2 && reason.empty() && !ctx.announcedWait.empty()) {
    reason = "ESC pressed while waiting for " + ctx.announcedWait;
    WriteLog(ctx, LogKind::kProblem, "Stopped: " + reason);
    Warn(ctx, "gave up at ESC; " + ctx.announcedWait + " stayed held: run again when it is free");
  }
  LogLastRecord(ctx, LogKind::kErrorExit, "Errorlevel #" + NumberText(level));
  RestoreCursor(ctx);
  throw Stop{level, std::move(reason)};
}

void ExitWithRuntimeError(RunContext& ctx, const platform::Status& status, StopWhy why, std::source_location where) {
  const int code = status.Code();
  ShowExitLine(ctx, "RuntimeError " + NumberText(code));
  // The reason goes before the record of the code, which alone names no file.
  if (why.reason.empty())
    if (const platform::FileFailure* failure = status.Failure()) why.reason = platform::Describe(*failure);
  if (!why.reason.empty()) WriteLog(ctx, LogKind::kProblem, "Stopped: " + why.reason);
  LogLastRecord(ctx, LogKind::kProblem, "RuntimeError #" + NumberText(code));
  // Each tone ends by itself after its time: the silence follows.
  ctx.system.Tone(4000, 250);
  ctx.system.Tone(8001, 250);
  RestoreCursor(ctx);
  RuntimeFailure(ctx, status, std::move(why), where);
}

}  // namespace timbrel
