// What a run changes for the callers: the new file, CD and alias indexes against the ones in
// place, counted by area just before a set is put in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "index/replace.h"

namespace timbrel {

struct RunContext;
struct RunOptions;

// The directories of a run's paths, as the path records store them, each with the first area
// whose files the index took from there: a file's place in the server's databases is its path.
class AreaPlaces {
 public:
  struct Area {
    std::uint16_t number = 0;
    std::string name;
  };
  // Called for every file stored: the files of one path come together, so a path just noted
  // is not looked up again.
  void Note(std::string_view directory, std::uint16_t number, std::string_view name) {
    if (noted_ && directory == last_) return;
    noted_ = true;
    last_ = directory;
    places_.try_emplace(last_, Area{number, std::string(name)});
  }
  const Area* Find(const std::string& directory) const {
    const auto found = places_.find(directory);
    return found == places_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::string, Area> places_;
  std::string last_;
  bool noted_ = false;
};

// The runs that tell what changed: --summary, --report and --if-changed.
bool CountsChanges(const RunOptions& o);

// Adds the changes of the set to the run's statistics: files of the same name in the same
// directory (aliases of the same name) whose description or path differ are changed, the
// others added or removed. A database in place that cannot be read leaves the count unknown.
void CountChanges(RunContext& ctx, const PendingDatabases& pending, OutputSet set, const AreaPlaces& places);

}  // namespace timbrel
