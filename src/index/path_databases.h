// PATHBASE and CDPATHINDEX, and the request password include list and path check list.
#pragma once

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"

namespace timbrel {

struct RunContext;
class PendingDatabases;

// PATHBASE and CDPATHINDEX under their temporary names, which the file index stage puts in
// place with its own databases; the two lists in place at once.
void WritePathDatabases(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                        const FilePathList& filePaths);

}  // namespace timbrel
