// --check: everything a run with these switches would read and decide, with nothing written
// and no lock taken: the drives, the files found or missing, the area security method and each
// area taken or left out and why, the outputs and their temporary names, the collisions and
// the warnings. Plain text, or one JSON document with --json.
#pragma once

#include <ostream>
#include <sstream>

namespace timbrel {

struct RunContext;

// `shown` receives the run's screen as plain lines (the stages' own messages are what the
// check reports for a stop). The level: 0 when a run could complete, 1 with each problem named.
int RunCheck(RunContext& ctx, const std::ostringstream& shown, std::ostream& out);

}  // namespace timbrel
