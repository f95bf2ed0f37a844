// The main sequence: start-up, banner, version gate, usage text, screen, stages, end.
#pragma once

namespace timbrel {

struct RunContext;

// The whole run. Returns normally after a complete run (level 0); every other end is a Stop.
void RunTimbrel(RunContext& ctx);

}  // namespace timbrel
