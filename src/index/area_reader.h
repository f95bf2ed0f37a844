// The file base read area by area for the file index: a prefetching reader that opens the
// next few areas' record lists and description files, and reads their first bytes, on the
// pool's threads while the caller works through the area it was handed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "bbs/file_records.h"
#include "platform/files.h"
#include "platform/files_ahead.h"

namespace timbrel {

struct RunContext;

class AreaReader {
 public:
  struct Area {
    std::uint16_t number = 0;
    FileAreaRecord record;
    const FilePathNode* node = nullptr;  // null for an area without a name
    bool taken = false;                  // its files are read
  };
  // Whether a named area's files are read; asked in area order, a few areas before the area
  // is handed out.
  using Admit = std::function<bool(const FilePathNode& node, const FileAreaRecord& area)>;

  // Opens FILES.EZY; a run that cannot ends with level 2.
  AreaReader(RunContext& ctx, const BbsSystem& bbs, const FilePathList& filePaths, Admit admit);
  AreaReader(const AreaReader&) = delete;
  AreaReader& operator=(const AreaReader&) = delete;

  // The next area in order, false after the last. A record of FILES.EZY that cannot be read
  // stops the run when its turn comes.
  bool Next();
  const Area& Current() const { return current_.area; }

  // The current area's files, for a taken area: its record list must open (or the run ends
  // with level 2), its description file may be missing.
  void OpenFiles();
  // The area's file headers in file order; false after the last.
  bool NextHeader(FileHeaderRecord& header);
  // Null when the area's description file is not available.
  platform::RecordFile* Descriptions() { return descriptionsAvailable_ ? &descriptions_ : nullptr; }
  void CloseFiles();

  void Close();  // FILES.EZY

 private:
  struct Ahead {
    Area area;
    bool recordRead = false;
    std::string headers, descriptions;  // the names of its two files, as OpenShared takes them
  };
  void Ask(Ahead& a);
  bool Open(platform::RecordFile& file, std::uint16_t recordSize, const std::string& name);

  RunContext& ctx_;
  const BbsSystem& bbs_;
  const FilePathList& filePaths_;
  const Admit admit_;
  platform::RecordFile areas_;
  const std::uint16_t count_;
  std::uint32_t asked_ = 0, handed_ = 0;
  bool askMore_ = true;  // false after a record that could not be read, until its turn
  std::deque<Ahead> next_;
  Ahead current_;
  platform::RecordFile headers_, descriptions_;
  bool descriptionsAvailable_ = false;
  std::int64_t headerCount_ = 0, headerAt_ = 0;
  platform::FilesAhead ahead_;  // last: what it still looks at ends first
};

}  // namespace timbrel
