// Everything a run shares between its stages, passed to each stage so that a test can run one
// stage alone on a context of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "config/alias_list.h"
#include "config/path_list.h"
#include "config/server_settings.h"
#include "frame/log.h"
#include "frame/read_files.h"
#include "frame/run_options.h"
#include "frame/run_statistics.h"
#include "platform/file_system.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace timbrel {

struct RunContext {
  RunContext(platform::System& machine, platform::DosFileSystem& fileSystem, platform::Screen& console,
             RunOptions runOptions)
      : system(machine), files(fileSystem), screen(console), options(std::move(runOptions)) {}

  platform::System& system;
  platform::DosFileSystem& files;
  platform::Screen& screen;
  RunOptions options;

  BbsSystem bbs;
  ServerSettings settings;

  PathList pathList;
  bool PathListLoaded = false;
  AliasList aliasList;
  bool AliasListLoaded = false;
  FilePathList filePaths;
  bool FilePathListLoaded = false;

  ReadFiles readFiles;  // no output may be one of them

  std::uint8_t MessageLine = 1;
  std::string announcedWait;  // the file the last wait was announced for
  std::uint8_t savedCursorStart = 0, savedCursorEnd = 0;
  LogState log;
  RunStatistics statistics;
};

}  // namespace timbrel
