// The main sequence: start-up, banner, version gate, usage text, screen, stages, end.
#pragma once

namespace timbrel {

struct RunContext;
struct RunOptions;
struct BbsSystem;

// The whole run. Returns normally after a complete run (level 0); every other end is a Stop.
void RunTimbrel(RunContext& ctx);

// The EzyCom version must be one the program knows: otherwise its line is shown, and the run
// stops with level 1 unless -NOVERCHECK is given.
void VersionGate(RunContext& ctx, const BbsSystem& bbs);
// None of -C, -A, -R, -P, -L asked for.
bool NothingToDo(const RunOptions& o);

}  // namespace timbrel
