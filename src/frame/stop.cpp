// The general run-time failure report: one console line naming the code and the place in the
// program, then the stop with the code as error level.
#include "frame/stop.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "frame/log.h"
#include "frame/run_context.h"
#include "platform/dos_error.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// "file_index.cpp:123": the file without its directories, and the line.
std::string ShortLocation(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (std::size_t slash = file.find_last_of("/\\"); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  return std::string(file) + ":" + NumberText(where.line());
}

// One plain sentence on what the sysop can do about a failed file operation.
std::string Advice(int code) {
  if (code == dos::kWriteFault)
    return "the old databases stay in place; make room on that disk (or raise its quota or size limit) and run again";
  if (code == dos::kTooManyOpenFiles)
    return "the run may open too few files (ulimit -n); raise the limit and run again";
  return {};
}

}  // namespace

Reading::Reading(RunContext& ctx, std::string what)
    : ctx_(ctx), previous_(std::move(ctx.reading)), exceptions_(std::uncaught_exceptions()) {
  ctx_.reading = std::move(what);
}

// A stop passing through keeps the innermost reading for its report.
Reading::~Reading() {
  if (std::uncaught_exceptions() == exceptions_) ctx_.reading = std::move(previous_);
}

void OutOfMemory(RunContext& ctx, std::source_location where) {
  // The lists were given back on the way here, so this line can still be made.
  Warn(ctx, "out of memory while reading " + (ctx.reading.empty() ? std::string("the BBS") : ctx.reading));
  RuntimeFailure(ctx, 203, {}, where);
}

void RuntimeFailure(RunContext& ctx, const platform::Status& status, StopWhy why, std::source_location where) {
  const int code = status.Code();
  // In plain output the report is a line of its own, not the end of a counter or status text.
  ctx.screen.StartPlainLine();
  ctx.screen.WriteLine("Runtime error " + NumberText(code) + " at " + ShortLocation(where) + ".");
  std::string reason;
  if (const platform::FileFailure* failure = status.Failure()) {
    reason = platform::Describe(*failure);
    Warn(ctx, reason);
  }
  if (why.advice.empty()) why.advice = Advice(code);
  if (!why.advice.empty()) Warn(ctx, why.advice);
  if (reason.empty()) reason = "run-time error " + NumberText(code);
  // One reason, from here to the log, --quiet and the report.
  if (why.reason.empty()) why.reason = std::move(reason);
  LogLastRecord(ctx, LogKind::kProblem, "Stopped: " + why.reason);
  throw Stop{code, std::move(why.reason)};
}

}  // namespace timbrel
