// The error exits of the screen phase.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "frame/stop.h"
#include "platform/status.h"

namespace timbrel {

struct RunContext;

// At a safe point: when a signal has asked the run to end, a '!' log record names it, the log
// is closed, the cursor given back, and the run ends with 128 + the signal's number.
// `placed` names what this stage has just put in place, for the line on standard error.
void CheckStopSignal(RunContext& ctx, std::string_view placed = {});

// "Exiting with Error N" in the Messages window, "Errorlevel #N" to the log, cursor restored.
// `reason`, when given, is the stop's.
[[noreturn]] void ExitWithError(RunContext& ctx, std::int16_t level, std::string reason = {});
// "RuntimeError N", the log record, the two tones, then the general run-time failure report
// of the status.
[[noreturn]] void ExitWithRuntimeError(RunContext& ctx, const platform::Status& status, StopWhy why = {},
                                       std::source_location where = std::source_location::current());

}  // namespace timbrel
