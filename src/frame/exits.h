// The error exits of the screen phase.
#pragma once

#include <cstdint>
#include <source_location>

namespace timbrel {

struct RunContext;

// "Exiting with Error N" in the Messages window, "Errorlevel #N" to the log, cursor restored.
[[noreturn]] void ExitWithError(RunContext& ctx, std::int16_t level);
// "RuntimeError N", the log record, the two tones, then the general run-time failure report.
[[noreturn]] void ExitWithRuntimeError(RunContext& ctx, std::int16_t code,
                                       std::source_location where = std::source_location::current());

}  // namespace timbrel
