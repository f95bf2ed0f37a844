// The end of a run told to the host: the one line of --quiet and --summary and the JSON document of --report.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace timbrel {

struct ChangeCounts;
struct RunContext;
struct Stop;

// "+12 -3 ~5 files": added, removed, changed.
std::string ChangesText(const ChangeCounts& counts);

// "timbrel: ok, 63 files in 36 areas, 16 CD files, 7 aliases (1 not found), 3 without
// description, 0.4 s", or "timbrel: error level 5: <what stopped the run>".
// Level 0 with nothing the sysop should hear of: no warning on standard error, no alias file
// missing and no description damaged. --quiet prints nothing then.
bool AllWentWell(const RunContext& ctx, int level);

// `end` is how the run ended: level 0 when it ran through.
std::string QuietLine(const RunContext& ctx, const Stop& end, std::int64_t milliseconds);

// The report of --report: options, databases put in place, areas with their files stored and
// skipped by reason, descriptions, aliases not found, waits for locked files, duration, level.
std::string RunReport(RunContext& ctx, const Stop& end, std::int64_t milliseconds);

}  // namespace timbrel
