// What a run did, gathered as it goes for the quiet line and the report; the stages only count
// into it and never read it, so a normal run's screen and log stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace timbrel {

struct AreaStatistics {
  std::uint16_t number = 0;
  std::string name;  // code page 437
  bool cdRom = false;
  bool taken = false;  // false: left out by the area security check
  std::int32_t stored = 0;
  std::int32_t cdStored = 0;      // of them, into the CD index (a file goes by its own path)
  std::int32_t neverIndexed = 0;  // Attr1 bit 4 or 5
  std::int32_t offline = 0;       // Attr1 bit 2 with EZYALLOWOFFLINE OFF
  std::int32_t pathRefused = 0;   // in a path of its own that the security check refuses
  std::int32_t notBuilt = 0;      // its index is not built in this run
  std::int32_t damaged = 0;       // descriptions that could not be read
  std::int32_t missing = 0;       // files stored with the no-description text
};

// Files added, removed and changed (same name in the same place, another description or path)
// between the databases in place and the ones that replace them.
struct ChangeCounts {
  std::int64_t added = 0, removed = 0, changed = 0;
  bool operator==(const ChangeCounts&) const = default;
};
struct AreaChanges {
  std::uint16_t number = 0;  // 0: the magic names, or files of no area of this run
  std::string name;          // code page 437
  ChangeCounts counts;
};
struct ListedChange {
  char sign = '+';     // '+' added, '-' removed, '~' changed
  std::string index;   // "file", "cd", "alias"
  std::uint16_t area = 0;
  std::string name;    // code page 437
};
struct RunChanges {
  static constexpr std::size_t kListed = 100;
  bool counted = false;  // the run compared its sets with the ones in place
  bool unknown = false;  // a database in place could not be read: no count is given
  ChangeCounts total;
  std::vector<AreaChanges> areas;     // in area order, those with a change
  std::vector<ListedChange> listed;   // the first kListed of them
  std::int64_t unlisted = 0;
};

struct LockWait {
  std::string name;  // DOS name
  std::int32_t waits = 0;  // of 500 ms each
};

struct RunStatistics {
  // Every area in use, in number order, kept only for a report: a run without one holds no
  // more memory than before.
  bool keepAreas = false;
  std::vector<AreaStatistics> areas;
  AreaStatistics current;  // the area being indexed when its counts are not kept
  std::int32_t filesStored = 0, cdFilesStored = 0, areasTaken = 0, damaged = 0, missing = 0;
  std::int32_t aliasesWritten = 0;
  std::vector<std::string> aliasesNotFound;  // their AliasPath
  std::vector<LockWait> waits;
  struct Replaced {
    std::string_view setting;  // "DATABASE"
    std::string name;          // final name
  };
  std::vector<Replaced> replaced;  // the databases put in place, in order
  std::uint8_t taskNumber = 1;     // the task the run works for, once the BBS is read
  RunChanges changes;
  std::string nothingChangedSince;  // a run of --if-changed that had nothing to do

  AreaStatistics& BeginArea(std::uint16_t number, std::string name, bool cdRom, bool taken) {
    AreaStatistics& a = keepAreas ? areas.emplace_back() : (current = {});
    a.number = number;
    a.name = std::move(name);
    a.cdRom = cdRom;
    a.taken = taken;
    areasTaken += taken;
    return a;
  }
  void EndArea(const AreaStatistics& a) {
    filesStored += a.stored;
    damaged += a.damaged;
    missing += a.missing;
    cdFilesStored += a.cdStored;
  }

  void Waited(const std::string& name) {
    if (waits.empty() || waits.back().name != name) waits.push_back({name, 0});
    ++waits.back().waits;
  }
};

}  // namespace timbrel
