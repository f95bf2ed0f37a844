// The alias index and its description database.
#pragma once

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "config/alias_list.h"

namespace timbrel {

struct RunContext;
class PendingDatabases;
class FilesList;

// Writes ALIASFILE and ALIASDESCBASE and puts the pair in place. Each entry written is given
// the span of its description in ALIASDESCBASE, and goes into `list` as well.
void BuildAliasIndex(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                     const FilePathList& filePaths, AliasList& aliases, FilesList* list = nullptr);

}  // namespace timbrel
