// The memory report at the end of a run, and the release of the three lists.
#pragma once

#include "bbs/file_path_list.h"
#include "config/server_config.h"

namespace timbrel {

struct RunContext;

// Reports, then gives back the path list, the alias list and the file path list.
void MemoryReport(RunContext& ctx, ServerConfig& config, FilePathList& filePaths);

}  // namespace timbrel
