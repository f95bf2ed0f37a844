// The alias index: one record per alias whose file exists, with the description of that file
// as the file base knows it. Each area's file record list is read at most once per run, for
// all the names the aliases need from it.
#include "index/alias_index.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_records.h"
#include "frame/exits.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "index/alias_record.h"
#include "index/description.h"
#include "index/replace.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/side_by_side.h"
#include "text/strings.h"

namespace timbrel {

namespace {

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

// The leading bytes of a file header that carries a needed name: the description's start and
// length, the attributes and the name, all that reading and reporting its description looks at.
constexpr std::size_t kHeaderLead = 20;

// The file name of a header where it lies, as FileName() decodes it.
std::string_view NameAt(std::span<const std::uint8_t> lead) {
  return {reinterpret_cast<const char*>(lead.data() + 8), std::min<std::size_t>(lead[7], PString<12>::kCapacity)};
}

struct Match {
  std::array<std::uint8_t, kHeaderLead> lead;
  FileHeaderRecord Header() const {
    FileHeaderRecord header;
    std::copy(lead.begin(), lead.end(), header.bytes.begin());
    return header;
  }
  std::string_view Name() const { return NameAt(lead); }
};

// A path's directory without the copy, for the many comparisons of the lookups.
std::string_view StoredPath(const FilePathNode& node) { return node.record.PathView(); }

struct PathKey {
  std::uint32_t hash;
  std::uint32_t node;
};

// What an alias looks for, taken from its path once: the paths whose directory is its file's,
// and its file's name and extension joined, at most 12 characters by the cuts of the split.
struct AliasLook {
  std::span<const PathKey> paths;
  PString<12> fileName;
  bool wildcard = false;
};

class AliasIndexRun {
 public:
  AliasIndexRun(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                const FilePathList& filePaths, AliasList& aliases)
      : ctx_(ctx), pending_(pending), bbs_(bbs), filePaths_(filePaths), aliasList_(aliases) {}

  void Run() {
    if (!pending_.Create(ctx_, aliases_, "ALIASFILE", kAliasRecordSize)) return;
    // Without its description database the alias index would be empty: the old pair stays.
    if (!pending_.Create(ctx_, descriptions_, "ALIASDESCBASE", 1)) {
      Check(ctx_, aliases_.Close());
      return;
    }

    DefineWindow(ctx_, kStatusWindow);
    ctx_.screen.TextColor(colour::kStatus);
    ctx_.screen.GotoXY(1, 1);
    ctx_.screen.Write("Searching for ALIAS Descriptions...         ");
    WriteLog(ctx_, '.', "Searching for ALIAS Descriptions...");

    IndexPaths();
    CollectNeededNames();
    SiftAreasAhead();
    // Whether the aliases' files are there is asked a few thousand aliases at a time, the
    // looks side by side, a moment before each alias is indexed.
    constexpr std::size_t kBatch = 4096;
    std::vector<std::string> paths(kBatch);  // kept at their size from batch to batch
    for (std::size_t from = 0; from < walked_; from += kBatch) {
      const std::size_t to = std::min(walked_, from + kBatch);
      paths.resize(to - from);
      looks_.clear();
      for (std::size_t i = from; i < to; ++i) {
        const std::string_view path = aliasList_.PathOf(i);
        paths[i - from].assign(path);
        looks_.push_back(LookOf(path));
      }
      found_ = ctx_.files.ExistsEach(paths);
      lookFrom_ = from;
      for (std::size_t i = from; i < to;) {
        // The descriptions of the aliases ahead are read side by side; an alias that needs an
        // area's list not read yet is indexed alone, reading it the usual way.
        const std::size_t end = PlanReadsAhead(i, to);
        FetchReadsAhead();
        for (const std::size_t last = std::max(end, i + 1); i < last; ++i) {
          AliasEntry entry = aliasList_[i];
          IndexAlias(entry, i);
          aliasList_.SetDescription(i, entry.DescStart, entry.DescEnd);
        }
        reads_.clear();
      }
    }
    if (descriptionFile_.IsOpen()) Check(ctx_, descriptionFile_.Close());

    Check(ctx_, descriptions_.Close());
    Check(ctx_, aliases_.Close());
    ShowStatus(ctx_, "Ready!");
    WriteLog(ctx_, '*', "Generated Alias index with " + NumberText(written_) + " Aliases");
    WriteMessage(ctx_, colour::kResult, "Total " + NumberText(written_) + " Aliases counted!");
    if (notFound_ > 0)
      WriteMessage(ctx_, colour::kAliasWarning,
                   "Please check your Alias/Magic list, " + NumberText(notFound_) + " files not found");
    pending_.Replace(ctx_, OutputSet::kAliasIndex);
  }

 private:
  // Every path's node, sorted by a hash of its directory exactly as stored and then by the
  // directory itself, in list order within one: a lookup compares small numbers where the
  // nodes' directories would each be fetched. Each path's area gets its place for matches.
  void IndexPaths() {
    const auto& nodes = filePaths_.Nodes();
    pathsByDirectory_.resize(nodes.size());
    std::uint16_t lastArea = 0;
    for (std::uint32_t n = 0; n < nodes.size(); ++n) {
      pathsByDirectory_[n] = {DirectoryHash(StoredPath(nodes[n])), n};
      lastArea = std::max(lastArea, nodes[n].RecordNumber);
    }
    matchesByArea_.resize(std::size_t{lastArea} + 1);
    std::stable_sort(pathsByDirectory_.begin(), pathsByDirectory_.end(), [&](const PathKey& a, const PathKey& b) {
      if (a.hash != b.hash) return a.hash < b.hash;
      return StoredPath(nodes[a.node]) < StoredPath(nodes[b.node]);
    });
  }

  static std::uint32_t DirectoryHash(std::string_view directory) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(directory));
  }

  AliasLook LookOf(std::string_view aliasPath) const {
    const platform::SplitView split = platform::SplitPathView(aliasPath);
    std::array<char, PString<12>::kCapacity> joined{};
    const auto end = std::copy(split.extension.begin(), split.extension.end(),
                               std::copy(split.name.begin(), split.name.end(), joined.begin()));
    const std::string_view fileName(joined.data(), static_cast<std::size_t>(end - joined.begin()));
    return {PathsOf(split.directory), PString<12>(fileName), fileName.find_first_of("*?") != std::string_view::npos};
  }

  // The paths whose directory is exactly `directory`, in list order. The hash alone narrows
  // them down to one directory nearly always, so that its text is compared once or twice.
  std::span<const PathKey> PathsOf(std::string_view directory) const {
    struct ByHash {
      bool operator()(const PathKey& k, std::uint32_t hash) const { return k.hash < hash; }
      bool operator()(std::uint32_t hash, const PathKey& k) const { return hash < k.hash; }
    };
    const auto same =
        std::equal_range(pathsByDirectory_.begin(), pathsByDirectory_.end(), DirectoryHash(directory), ByHash{});
    if (same.first == same.second) return {};
    const auto& nodes = filePaths_.Nodes();
    const auto is = [&](const PathKey& k) { return StoredPath(nodes[k.node]) == directory; };
    if (is(*same.first) && (same.second - same.first == 1 || is(*(same.second - 1)))) return {same.first, same.second};
    // Directories that share a hash lie in the order of their texts.
    struct ByDirectory {
      const std::vector<FilePathNode>& nodes;
      bool operator()(const PathKey& k, std::string_view d) const { return StoredPath(nodes[k.node]) < d; }
      bool operator()(std::string_view d, const PathKey& k) const { return d < StoredPath(nodes[k.node]); }
    };
    const auto range = std::equal_range(same.first, same.second, directory, ByDirectory{nodes});
    return {range.first, range.second};
  }

  // The walk ends at the first alias without a real path; the names each area must yield for
  // the aliases before it are gathered so that each file record list is read once.
  void CollectNeededNames() {
    const AliasList& list = aliasList_;
    while (walked_ < list.size() && list.PathOf(walked_).size() > 2) {
      const AliasLook look = LookOf(list.PathOf(walked_));
      ++walked_;
      if (look.wildcard) continue;
      for (const PathKey& path : look.paths)
        needed_.push_back({filePaths_.Nodes()[path.node].RecordNumber, look.fileName});
    }
    std::sort(needed_.begin(), needed_.end());
    needed_.erase(std::unique(needed_.begin(), needed_.end()), needed_.end());
    needed_.shrink_to_fit();
    // Nearly every needed name is matched once: the matches are gathered without a copy.
    matches_.reserve(needed_.size());
  }

  // Every header of the area that carries one of the needed names, by name, in file order
  // within a name.
  std::span<const Match> MatchesOf(std::uint16_t area) {
    MatchRun& run = matchesByArea_[area];
    if (run.first == MatchRun::kUnread) {
      const auto first = static_cast<std::uint32_t>(matches_.size());
      ReadMatches(area);
      run = {first, static_cast<std::uint32_t>(matches_.size())};
    }
    return std::span<const Match>(matches_).subspan(run.first, run.end - run.first);
  }

  void ReadMatches(std::uint16_t area) {
    const auto names = std::equal_range(needed_.begin(), needed_.end(), area, AreaOrder{});
    platform::RecordFile headers;
    headers.SetReadAhead(FileHeaderRecord::kSize);  // the runs below are read straight into place
    if (!OpenShared(ctx_, headers, FileHeaderRecord::kSize, platform::OpenMode::kReadDenyNone,
                    AreaFileName(bbs_, area, AreaFile::kHeaders)))
      ExitWithError(ctx_, 2);
    const Sieve sieve(names.first, names.second);
    const std::size_t first = matches_.size();
    const std::int64_t records = headers.WholeRecords();
    for (std::int64_t h = 0; h < records; h += kRun) {
      const auto count = static_cast<std::size_t>(std::min(kRun, records - h));
      headerRun_.resize(kRun * FileHeaderRecord::kSize);  // once: a shorter run fills only its part
      Check(ctx_, headers.ReadBytes(h * static_cast<std::int64_t>(FileHeaderRecord::kSize),
                                    std::span(headerRun_).first(count * FileHeaderRecord::kSize)));
      sieve.Sift(std::span(headerRun_).first(count * FileHeaderRecord::kSize), matches_);
    }
    Check(ctx_, headers.Close());
    SortByName(std::span(matches_).subspan(first));
  }

  // Runs of whole headers, each looked at where it lies; only a match is copied.
  static constexpr std::int64_t kRun = 512;

  // The needed names of one area: by first character, the lengths among them, so that most
  // headers are passed over on these two bytes alone; then the names themselves.
  class Sieve {
   public:
    Sieve(std::vector<NeededName>::const_iterator first, std::vector<NeededName>::const_iterator last)
        : first_(first), last_(last) {
      for (auto n = first; n != last; ++n) lengthsByFirst_[FirstByte(n->name.View())] |= LengthBit(n->name.View());
    }
    void Sift(std::span<const std::uint8_t> run, std::vector<Match>& matches) const {
      for (std::size_t at = 0; at + FileHeaderRecord::kSize <= run.size(); at += FileHeaderRecord::kSize) {
        const std::span<const std::uint8_t> lead = run.subspan(at, kHeaderLead);
        const std::string_view name = NameAt(lead);
        if ((lengthsByFirst_[FirstByte(name)] & LengthBit(name)) == 0) continue;
        if (!std::binary_search(first_, last_, name, ByName{})) continue;
        Match& match = matches.emplace_back();
        std::copy(lead.begin(), lead.end(), match.lead.begin());
      }
    }

   private:
    std::vector<NeededName>::const_iterator first_, last_;
    std::array<std::uint16_t, 256> lengthsByFirst_{};
  };

  static void SortByName(std::span<Match> matches) {
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.Name() < b.Name(); });
  }

  // The needed areas' record lists, read and sifted side by side before the aliases are
  // walked. A list another program holds, one that is missing or changes while it is read,
  // is left for the first alias that needs it, which reads it the usual way.
  void SiftAreasAhead() {
    std::vector<std::uint16_t> areas;
    for (const NeededName& n : needed_)
      if (areas.empty() || areas.back() != n.area) areas.push_back(n.area);
    constexpr std::size_t kBatch = 2048;  // the names of more would be held for nothing
    std::vector<std::string> paths;
    std::vector<std::vector<Match>> found;
    std::vector<std::uint8_t> read;
    for (std::size_t from = 0; from < areas.size(); from += kBatch) {
      const std::size_t count = std::min(kBatch, areas.size() - from);
      paths.clear();
      for (std::size_t i = 0; i < count; ++i)
        paths.push_back(ctx_.files.SpeltPath(AreaFileName(bbs_, areas[from + i], AreaFile::kHeaders)));
      found.assign(count, {});
      read.assign(count, 0);
      platform::SideBySide(count, [&](std::size_t first, std::size_t last) {
        std::vector<std::uint8_t> run(kRun * FileHeaderRecord::kSize);
        for (std::size_t i = first; i < last; ++i) {
          platform::LookAheadFile file;
          if (paths[i].empty() || !file.Open(paths[i])) continue;
          const auto names = std::equal_range(needed_.begin(), needed_.end(), areas[from + i], AreaOrder{});
          const Sieve sieve(names.first, names.second);
          const std::int64_t records = file.Size() / FileHeaderRecord::kSize;
          bool whole = true;
          for (std::int64_t h = 0; h < records && whole; h += kRun) {
            const auto bytes = static_cast<std::size_t>(std::min(kRun, records - h)) * FileHeaderRecord::kSize;
            whole = file.Read(h * static_cast<std::int64_t>(FileHeaderRecord::kSize), std::span(run).first(bytes));
            if (whole) sieve.Sift(std::span(run).first(bytes), found[i]);
          }
          if (!whole) continue;
          SortByName(found[i]);
          read[i] = 1;
        }
      });
      for (std::size_t i = 0; i < count; ++i) {
        if (read[i] == 0) continue;
        const auto first = static_cast<std::uint32_t>(matches_.size());
        matches_.insert(matches_.end(), found[i].begin(), found[i].end());
        matchesByArea_[areas[from + i]] = {first, static_cast<std::uint32_t>(matches_.size())};
      }
    }
  }

  static std::uint8_t FirstByte(std::string_view name) {
    return name.empty() ? 0 : static_cast<std::uint8_t>(name[0]);
  }
  static std::uint16_t LengthBit(std::string_view name) { return static_cast<std::uint16_t>(1U << name.size()); }

  // The needed names of one area, by name.
  struct ByName {
    bool operator()(const NeededName& a, std::string_view name) const { return a.name.View() < name; }
    bool operator()(std::string_view name, const NeededName& b) const { return name < b.name.View(); }
  };

  struct AreaOrder {
    bool operator()(const NeededName& a, std::uint16_t area) const { return a.area < area; }
    bool operator()(std::uint16_t area, const NeededName& b) const { return area < b.area; }
  };

  // Alias i of the batch whose looks are at hand.
  const AliasLook& LookAt(std::size_t i) const { return looks_[i - lookFrom_]; }
  bool Found(std::size_t i) const { return found_[i - lookFrom_] != 0; }

  void IndexAlias(AliasEntry& entry, std::size_t i) {
    if (!Found(i)) {
      WriteMessage(ctx_, colour::kAliasWarning, "Alias file not found " + entry.AliasPath.Str());
      WriteLog(ctx_, '!', "Alias File not found " + entry.AliasPath.Str());
      ctx_.statistics.aliasesNotFound.push_back(entry.AliasPath.Str());
      ++notFound_;
      return;
    }
    const AliasLook& look = LookAt(i);
    description_.Assign(kAliasDescriptionNotFound);

    // Every matching header is read as the file base holds it; the last one decides.
    if (!look.wildcard)
      ForEachMatch(look, [&](std::uint16_t area, const FileHeaderRecord& header) { ReadMatchAhead(area, header); });

    entry.DescStart = nextOffset_;
    AppendDescription(ctx_, descriptions_, nextOffset_, description_, "ALIASDESCBASE");
    entry.DescEnd = nextOffset_;
    Check(ctx_, aliases_.Write(static_cast<std::uint32_t>(written_), EncodeAliasRecord(entry)));
    ++written_;
    ++ctx_.statistics.aliasesWritten;
    ShowCounter(ctx_, kFileCounterWindow, 1, written_);
  }

  struct NameOrder {
    bool operator()(const Match& a, const PString<12>& name) const { return a.Name() < name.View(); }
    bool operator()(const PString<12>& name, const Match& b) const { return name.View() < b.Name(); }
  };

  // A description an alias ahead will read, and where its bytes were put once read.
  struct ReadAhead {
    std::uint16_t area;
    std::int32_t start;
    std::uint32_t length;
    std::size_t at = 0;
    bool read = false;
  };

  // The matches the aliases from `first` on will read, in the order they will read them, for
  // as many aliases as fit in the room for bytes ahead; planning stops before an alias that
  // needs an area's list not read yet. Returns the end of the aliases planned.
  std::size_t PlanReadsAhead(std::size_t first, std::size_t to) {
    constexpr std::size_t kBytesAhead = 256 * 1024;
    std::size_t bytes = 0, a = first;
    reads_.clear();
    for (; a < to && bytes < kBytesAhead; ++a) {
      if (!Found(a)) continue;
      const AliasLook& look = LookAt(a);
      if (look.wildcard) continue;
      const auto unread = [&](const PathKey& path) {
        return matchesByArea_[filePaths_.Nodes()[path.node].RecordNumber].first == MatchRun::kUnread;
      };
      if (std::any_of(look.paths.begin(), look.paths.end(), unread)) break;
      ForEachMatch(look, [&](std::uint16_t area, const FileHeaderRecord& header) {
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(header.DescLength(), kDescriptionCapacity));
        reads_.push_back({area, header.DescStart(), length});
        bytes += length;
      });
    }
    return a;
  }

  // fn(area, header) for each header that carries the target's name, in the order the alias
  // reads them: by path in list order, within an area in file order.
  template <typename Fn>
  void ForEachMatch(const AliasLook& look, const Fn& fn) {
    for (const PathKey& path : look.paths) {
      const std::uint16_t area = filePaths_.Nodes()[path.node].RecordNumber;
      const std::span<const Match> matches = MatchesOf(area);
      const auto same = std::equal_range(matches.begin(), matches.end(), look.fileName, NameOrder{});
      for (auto m = same.first; m != same.second; ++m) fn(area, m->Header());
    }
  }

  // The planned descriptions read side by side, each area's file opened once. A file held,
  // missing or shorter than a description leaves that description to the usual read.
  void FetchReadsAhead() {
    nextRead_ = 0;
    if (reads_.empty()) return;
    std::vector<std::uint32_t> order(reads_.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) { return reads_[x].area < reads_[y].area; });
    std::size_t room = 0;
    std::vector<std::size_t> groups;  // where each area's reads begin in `order`
    for (std::size_t k = 0; k < order.size(); ++k) {
      ReadAhead& read = reads_[order[k]];
      read.at = room;
      room += read.length;
      if (k == 0 || reads_[order[k - 1]].area != read.area) groups.push_back(k);
    }
    groups.push_back(order.size());
    readBytes_.resize(room);
    std::vector<std::string> paths;
    for (std::size_t g = 0; g + 1 < groups.size(); ++g)
      paths.push_back(ctx_.files.SpeltPath(AreaFileName(bbs_, reads_[order[groups[g]]].area, AreaFile::kDescriptions)));
    platform::SideBySide(
        paths.size(),
        [&](std::size_t from, std::size_t to) {
          for (std::size_t g = from; g < to; ++g) {
            platform::LookAheadFile file;
            if (paths[g].empty() || !file.Open(paths[g])) continue;
            for (std::size_t k = groups[g]; k < groups[g + 1]; ++k) {
              ReadAhead& read = reads_[order[k]];
              read.read = file.Read(read.start, std::span(readBytes_).subspan(read.at, read.length));
            }
          }
        },
        64);
  }

  // A match's description: from what was read ahead for it, or read now.
  void ReadMatchAhead(std::uint16_t area, const FileHeaderRecord& header) {
    if (nextRead_ < reads_.size()) {
      const ReadAhead& read = reads_[nextRead_++];
      if (read.read && read.area == area && read.start == header.DescStart()) {
        DescriptionOf(ctx_, header, std::span(readBytes_).subspan(read.at, read.length), description_);
        return;
      }
    }
    ReadMatch(area, header);
  }

  // The area's description file stays open while the aliases go on reading from it.
  void ReadMatch(std::uint16_t area, const FileHeaderRecord& header) {
    if (descriptionArea_ != area || !descriptionFile_.IsOpen()) {
      if (descriptionFile_.IsOpen()) Check(ctx_, descriptionFile_.Close());
      descriptionFile_.SetReadAhead(kDescriptionCapacity);  // one description is what a match reads
      descriptionAvailable_ = OpenShared(ctx_, descriptionFile_, 1, platform::OpenMode::kReadDenyNone,
                                         AreaFileName(bbs_, area, AreaFile::kDescriptions));
      descriptionArea_ = area;
    }
    ReadDescription(ctx_, bbs_, descriptionAvailable_ ? &descriptionFile_ : nullptr, header, area, description_);
  }

  RunContext& ctx_;
  PendingDatabases& pending_;
  const BbsSystem& bbs_;
  const FilePathList& filePaths_;
  AliasList& aliasList_;
  platform::RecordFile aliases_, descriptions_;
  std::vector<PathKey> pathsByDirectory_;
  std::size_t walked_ = 0;
  std::vector<AliasLook> looks_;      // of the batch of aliases from lookFrom_ on
  std::vector<std::uint8_t> found_;  // whether each one's file is there
  std::size_t lookFrom_ = 0;
  std::vector<NeededName> needed_;  // sorted, each once
  // Where each area's matches lie in matches_, by area number.
  struct MatchRun {
    static constexpr std::uint32_t kUnread = UINT32_MAX;
    std::uint32_t first = kUnread, end = 0;
  };
  std::vector<MatchRun> matchesByArea_;
  std::vector<Match> matches_;  // a run per area, in matchesByArea_
  std::vector<std::uint8_t> headerRun_;
  std::vector<ReadAhead> reads_;  // in the order the aliases read them
  std::size_t nextRead_ = 0;
  std::vector<std::uint8_t> readBytes_;
  platform::RecordFile descriptionFile_;
  std::uint16_t descriptionArea_ = 0;
  bool descriptionAvailable_ = false;
  Description description_;
  std::int32_t written_ = 0, notFound_ = 0;
  std::int32_t nextOffset_ = 0;
};

}  // namespace

void BuildAliasIndex(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                     const FilePathList& filePaths, AliasList& aliases) {
  AliasIndexRun(ctx, pending, bbs, filePaths, aliases).Run();
}

}  // namespace timbrel
