// The memory report at the end of a run, and the release of the three lists.
#pragma once

namespace timbrel {

struct RunContext;

void MemoryReport(RunContext& ctx);

}  // namespace timbrel
