// The one way a run ends early: a Stop carries the error level and the reason to main, which
// tells the reason to the host and returns the level.
#pragma once

#include <source_location>
#include <string>

#include "platform/status.h"

namespace timbrel {

struct RunContext;

struct Stop {
  int level;
  std::string reason;  // "" when the stop knows none
};

// What a stop's caller knows beyond its status: why the run stops, where the status alone
// would not say it well (a wait given up, a lock refused), and what the sysop can do about it.
struct StopWhy {
  std::string reason;
  std::string advice;
};

// The end a signal asked for (level 128 + its number): the stages' own temporaries go too.
struct SignalStop : Stop {};

// The general run-time failure report: "Runtime error <code> at <location>." on the console,
// then the run ends with the status's code as its error level. The failure the status carries
// is named on standard error and is the stop's reason, the last record of an open log.
[[noreturn]] void RuntimeFailure(RunContext& ctx, const platform::Status& status, StopWhy why = {},
                                 std::source_location where = std::source_location::current());

// Ends the run through RuntimeFailure unless the status is 0.
inline void Check(RunContext& ctx, const platform::Status& status,
                  std::source_location where = std::source_location::current()) {
  if (!status.Ok()) RuntimeFailure(ctx, status, {}, where);
}

// What the run is reading while the guard lives, for the out-of-memory stop.
class Reading {
 public:
  Reading(RunContext& ctx, std::string what);
  ~Reading();
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

 private:
  RunContext& ctx_;
  std::string previous_;
  int exceptions_;
};

// The out-of-memory stop, level 203, with a line on standard error that says what was being
// read.
[[noreturn]] void OutOfMemory(RunContext& ctx, std::source_location where = std::source_location::current());

}  // namespace timbrel
