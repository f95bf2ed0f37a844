// PATHBASE and CDPATHINDEX, and the request password include list and path check list.
#pragma once

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"

namespace timbrel {

struct RunContext;
class PendingDatabases;

// With -P: stops the run with level 1, naming the record and the field, when the path or the
// password of a record that gives a password block holds a control character. Such a block
// cannot be written as it is, and left out it would serve the path's files without their
// password; called before anything is written, so the old list stays.
void RefuseUnwritablePasswordBlocks(RunContext& ctx, const BbsSystem& bbs, const FilePathList& filePaths);

// PATHBASE and CDPATHINDEX under their temporary names, which the file index stage puts in
// place with its own databases; the two lists in place at once.
void WritePathDatabases(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                        const FilePathList& filePaths);

}  // namespace timbrel
