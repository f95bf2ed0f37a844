// PATHBASE and CDPATHINDEX, and the request password include list and path check list.
#pragma once

namespace timbrel {

struct RunContext;

void WritePathDatabases(RunContext& ctx);

}  // namespace timbrel
