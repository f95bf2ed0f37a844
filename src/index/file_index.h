// The file index and CD index with their description databases.
#pragma once

#include <cstdint>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "config/server_config.h"

namespace timbrel {

struct RunContext;
class PendingDatabases;
class FilesList;

// Kilobytes of a file size, rounded to the nearest whole number, halves to even.
std::int32_t RoundedKilobytes(std::int32_t fileSize);

// Writes DATABASE, DESCBASE (-C), CDINDEX, CDDESCBASE (-R) and puts them in place together
// with the path databases written before. Each file stored goes into `list` as well.
void BuildFileIndex(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                    const ServerConfig& config, const FilePathList& filePaths, FilesList* list = nullptr);

}  // namespace timbrel
