// What every stage needs for its input and output: the machine, the drives, the screen, the
// log and the run's options. What a stage reads from the BBS or the server's configuration it
// takes as arguments, and what it produces it returns, so that a test can run one stage alone
// on a context of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frame/log.h"
#include "frame/read_files.h"
#include "frame/run_options.h"
#include "frame/run_statistics.h"
#include "platform/file_system.h"
#include "platform/run_locks.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace timbrel {

// A file or directory the run read or tested, as it was then; none when it was not there.
struct SeenFile {
  std::string name;  // DOS name
  std::optional<platform::FileStamp> stamp;
};

struct RunContext {
  RunContext(platform::System& machine, platform::DosFileSystem& fileSystem, platform::Screen& console,
             RunOptions runOptions)
      : system(machine), files(fileSystem), screen(console), options(std::move(runOptions)) {}

  platform::System& system;
  platform::DosFileSystem& files;
  platform::Screen& screen;
  RunOptions options;

  ReadFiles readFiles;  // no output may be one of them
  NotedStamps notedStamps;  // only for --if-changed, until its state is checked
  std::string reading;  // the list or stage at work, for the out-of-memory stop

  // Run-wide values, set by the main sequence once it has read the BBS.
  std::int32_t StartMemory = 0;
  bool ColourCodeFlag = false;

  std::uint8_t MessageLine = 1;
  std::string announcedWait;  // the file the last wait was announced for
  std::uint8_t savedCursorStart = 0, savedCursorEnd = 0;
  LogState log;
  RunStatistics statistics;
  std::vector<SeenFile> seen;  // only for --if-changed
  std::unordered_set<std::string> seenNames;
  std::vector<std::string> warnings;  // what Warn told standard error, in order
  platform::RunLocks runLocks;  // the directories this run writes into, held from the log's open on
  // With --check: the messages shown in other colours than the error one, which tell how the
  // run goes and are no reason why it stops.
  std::vector<std::string> progressShown;
};

}  // namespace timbrel
