// What the alias index reads of the file base, planned ahead of the stage. Each area's file
// record list is read once for all the names the aliases need from it, most of them side by
// side before the first alias; the aliases then go in stretches, and while the stage takes one,
// whether the next one's files are there is asked and the descriptions it will read are read
// on other threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "bbs/file_records.h"
#include "config/alias_list.h"
#include "index/description.h"
#include "platform/files.h"
#include "platform/executor.h"
#include "text/pstring.h"

namespace timbrel {

struct RunContext;

class AliasPlan {
 public:
  // The list's paths must stay as they are while the plan lives.
  AliasPlan(RunContext& ctx, const BbsSystem& bbs, const FilePathList& filePaths, const AliasList& aliases);
  AliasPlan(const AliasPlan&) = delete;
  AliasPlan& operator=(const AliasPlan&) = delete;
  ~AliasPlan();

  // The aliases the stage takes: the walk ends at the first alias without a real path.
  std::size_t Walked() const { return walked_; }
  // Alias `a`, asked in order from 0 on: whether its file is there.
  bool Found(std::size_t a);
  // Every header that carries the file name of alias `a`, by path in list order and within an
  // area in file order, with its description read into `out` as the file base holds it: the
  // last one decides, and `out` stays as it is when none does. Found(a) comes first.
  void Describe(std::size_t a, Description& out);
  // The description file kept open for the descriptions not read ahead, closed.
  void Close();
  // With --if-changed, notes the file record lists and description files the aliases needed.
  void NoteAreasSeen() const;

 private:
  // A name an alias needs from an area's file record list. Header names have at most 12
  // characters, so a longer name is never needed.
  struct NeededName {
    std::uint16_t area;
    PString<12> name;
    friend bool operator<(const NeededName& a, const NeededName& b) {
      return a.area != b.area ? a.area < b.area : a.name.View() < b.name.View();
    }
    friend bool operator==(const NeededName& a, const NeededName& b) { return a.area == b.area && a.name == b.name; }
  };
  struct PathKey {
    std::uint32_t hash;
    std::uint32_t node;
  };
  // What an alias looks for, taken from its path once: the paths whose directory is its
  // file's, and its file's name and extension joined, at most 12 characters by the cuts of the
  // split.
  struct Look {
    std::span<const PathKey> paths;
    PString<12> fileName;
    bool wildcard = false;
  };
  struct Match {
    std::array<std::uint8_t, FileHeaderRecord::kLeadSize> lead;
    FileHeaderRecord Header() const { return FileHeaderRecord::FromLead(lead); }
    std::string_view Name() const { return FileHeaderRecord::NameIn(lead); }
  };
  class Sieve;
  struct Stretch;

  void IndexPaths();
  Look LookOf(std::string_view aliasPath) const;
  std::span<const PathKey> PathsOf(std::string_view directory) const;
  void CollectNeededNames();
  void SiftAreasAhead();
  std::span<const Match> MatchesOf(std::uint16_t area);
  void ReadMatches(std::uint16_t area);
  template <typename Fn>
  void ForEachMatch(const Look& look, const Fn& fn);
  void Plan(Stretch& stretch, std::size_t first);
  void LookAhead(Stretch& stretch) const;
  void Enter(std::size_t a);
  void ReadMatch(std::uint16_t area, const FileHeaderRecord& header, Description& out);

  RunContext& ctx_;
  const BbsSystem& bbs_;
  const FilePathList& filePaths_;
  const AliasList& aliases_;
  std::vector<PathKey> pathsByDirectory_;
  std::size_t walked_ = 0;
  std::vector<NeededName> needed_;  // sorted, each once
  // Where each needed area's matches lie in matches_.
  struct MatchRun {
    static constexpr std::uint32_t kUnread = UINT32_MAX;
    std::uint32_t first = kUnread, end = 0;
  };
  MatchRun& RunOf(std::uint16_t area);
  std::vector<std::uint16_t> neededAreas_;  // the areas of needed_, each once
  std::vector<MatchRun> runs_;              // of each of them
  std::vector<Match> matches_;  // a run per needed area, where runs_ says
  std::vector<std::uint8_t> headerRun_;
  // The one taken, the one looked at ahead, the one planned.
  std::array<std::unique_ptr<Stretch>, 3> stretches_;
  Stretch* now_ = nullptr;
  Stretch* next_ = nullptr;
  Stretch* after_ = nullptr;
  bool entered_ = false;
  platform::RecordFile descriptionFile_;
  std::uint16_t descriptionArea_ = 0;
  bool descriptionAvailable_ = false;
  std::optional<platform::Task> ahead_;  // last: it ends before what it looks at goes
};

}  // namespace timbrel
