// Which areas may enter the file index: by the path list, the EZYDLSEC levels, or EzyCom's
// masterlist flag.
#pragma once

#include <cstdint>
#include <string_view>

#include "bbs/file_path_list.h"
#include "bbs/file_records.h"
#include "config/path_list.h"

namespace timbrel {

struct RunContext;


void AnnounceAreaSecurity(RunContext& ctx);
bool AreaIncluded(const RunContext& ctx, const FilePathNode& node, const FileAreaRecord& area);
bool SecurityListed(std::string_view ezyDlSec, std::uint16_t level);
bool PathListed(const PathList& list, std::string_view directory);

}  // namespace timbrel
