// The main sequence: start-up, banner, version gate, switches, screen, stages, end.
#pragma once

#include <string>
#include <vector>

#include "frame/run_options.h"

namespace timbrel {

struct RunContext;

// The switches of the command line, in the order of the switch table.
RunOptions EvaluateSwitches(RunContext& ctx);

// The whole run. Returns normally after a complete run (level 0); every other end is a Stop.
void RunTimbrel(RunContext& ctx);

}  // namespace timbrel
