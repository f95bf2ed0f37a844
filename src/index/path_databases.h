// PATHBASE and CDPATHINDEX, and the request password include list and path check list.
#pragma once

#include <vector>

#include "index/replace.h"

namespace timbrel {

struct RunContext;

// The six databases of the path and file index stages and the two lists, as this run writes
// them: all are held until the end of the file index stage.
std::vector<PendingOutput> PathDatabaseOutputs(const RunContext& ctx);

void WritePathDatabases(RunContext& ctx);

}  // namespace timbrel
