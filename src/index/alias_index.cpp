// The alias index: one record per alias whose file exists, with the description of that file
// as the file base knows it. Each area's file record list is read at most once per run, for
// all the names the aliases need from it.
#include "index/alias_index.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
#include "index/files_list.h"
#include "index/replace.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/side_by_side.h"
#include "platform/work_ahead.h"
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
                const FilePathList& filePaths, AliasList& aliases, FilesList* list)
      : ctx_(ctx), pending_(pending), bbs_(bbs), filePaths_(filePaths), aliasList_(aliases), list_(list) {}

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
    // The aliases go in stretches. While one is indexed and the one after the next is planned,
    // whether the files of the next one are there is asked and the descriptions it will read
    // are read, side by side.
    Stretch* now = &stretches_[0];
    Stretch* next = &stretches_[1];
    Stretch* after = &stretches_[2];
    Plan(*now, 0);
    now->bytes.resize(now->room);
    LookAhead(*now);
    Plan(*next, now->end);
    while (now->first < now->end) {
      next->bytes.resize(next->room);
      platform::WorkAhead ahead([this, next] { LookAhead(*next); });
      for (std::size_t a = now->first; a < now->end; ++a) {
        AliasEntry entry = aliasList_[a];
        IndexAlias(entry, *now, a - now->first);
        aliasList_.SetDescription(a, entry.DescStart, entry.DescEnd);
      }
      Plan(*after, next->end);
      ahead.Wait();
      std::swap(now, next);
      std::swap(next, after);
      // Two stretches hold bytes at a time: the one indexed gives its room to the one read next.
      std::swap(next->bytes, after->bytes);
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
      pathsByDirectory_[n] = {TextHash(StoredPath(nodes[n])), n};
      lastArea = std::max(lastArea, nodes[n].RecordNumber);
    }
    matchesByArea_.resize(std::size_t{lastArea} + 1);
    std::stable_sort(pathsByDirectory_.begin(), pathsByDirectory_.end(), [&](const PathKey& a, const PathKey& b) {
      if (a.hash != b.hash) return a.hash < b.hash;
      return StoredPath(nodes[a.node]) < StoredPath(nodes[b.node]);
    });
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
        std::equal_range(pathsByDirectory_.begin(), pathsByDirectory_.end(), TextHash(directory), ByHash{});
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
    while (walked_ < list.size() && list.PathOf(walked_).size() > 2) ++walked_;
    // The looks are taken side by side, a batch at a time.
    constexpr std::size_t kBatch = 4096;
    std::vector<AliasLook> looks(std::min(kBatch, walked_));
    for (std::size_t from = 0; from < walked_; from += kBatch) {
      const std::size_t count = std::min(kBatch, walked_ - from);
      platform::SideBySide(
          count,
          [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) looks[i] = LookOf(list.PathOf(from + i));
          },
          256);
      for (std::size_t i = 0; i < count; ++i) {
        if (looks[i].wildcard) continue;
        for (const PathKey& path : looks[i].paths)
          needed_.push_back({filePaths_.Nodes()[path.node].RecordNumber, looks[i].fileName});
      }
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

  // Runs of whole headers, each looked at where it lies; only a match is copied. A run holds
  // a whole list of most areas, and a run for each of a dozen threads weighs little.
  static constexpr std::int64_t kRun = 128;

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
    // An area's list is some thousands of bytes behind an open: a few dozen are worth a thread.
    constexpr std::size_t kAreasForEach = 32;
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
      }, kAreasForEach);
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

  // A description an alias ahead will read, and where its bytes were put once read.
  struct ReadAhead {
    std::uint16_t area;
    std::int32_t start;
    std::uint32_t length;
    std::size_t at = 0;
    bool read = false;
  };

  // Aliases planned together: what each looks for, whether its file is there, and the
  // descriptions their matches will read, each area's file opened once for them.
  struct Stretch {
    std::size_t first = 0, end = 0;
    std::vector<AliasLook> looks;          // of the aliases from `first` on
    std::vector<std::string_view> paths;   // their files, where the list keeps them
    std::vector<std::uint8_t> found;       // whether each one is there
    std::vector<std::uint32_t> readsFrom;  // where each alias's reads begin
    std::vector<ReadAhead> reads;          // in the order the aliases read them
    std::vector<std::uint32_t> order;      // the reads by area
    std::vector<std::size_t> groups;       // where each area's reads begin in `order`, and the end
    std::vector<std::string> files;        // each group's description file, as the host spells it
    std::size_t room = 0;                  // the bytes its reads take
    std::vector<std::uint8_t> bytes;
  };

  // The k-th alias of the stretch.
  void IndexAlias(AliasEntry& entry, const Stretch& stretch, std::size_t k) {
    if (stretch.found[k] == 0) {
      WriteMessage(ctx_, colour::kAliasWarning, "Alias file not found " + entry.AliasPath.Str());
      WriteLog(ctx_, '!', "Alias File not found " + entry.AliasPath.Str());
      ctx_.statistics.aliasesNotFound.push_back(entry.AliasPath.Str());
      ++notFound_;
      return;
    }
    const AliasLook& look = stretch.looks[k];
    description_.Assign(kAliasDescriptionNotFound);

    // Every matching header is read as the file base holds it; the last one decides.
    std::size_t next = stretch.readsFrom[k];
    const std::size_t end = k + 1 < stretch.readsFrom.size() ? stretch.readsFrom[k + 1] : stretch.reads.size();
    if (!look.wildcard)
      ForEachMatch(look, [&](std::uint16_t area, const FileHeaderRecord& header) {
        ReadMatchAhead(area, header, next < end ? &stretch.reads[next++] : nullptr, stretch.bytes);
      });

    entry.DescStart = nextOffset_;
    AppendDescription(ctx_, descriptions_, nextOffset_, description_, "ALIASDESCBASE");
    entry.DescEnd = nextOffset_;
    Check(ctx_, aliases_.Write(static_cast<std::uint32_t>(written_), EncodeAliasRecord(entry)));
    ++written_;
    ++ctx_.statistics.aliasesWritten;
    if (list_ != nullptr) list_->Alias(entry.AliasName, entry.AliasPath);
    ShowCounter(ctx_, kFileCounterWindow, 1, written_);
  }

  struct NameOrder {
    bool operator()(const Match& a, const PString<12>& name) const { return a.Name() < name.View(); }
    bool operator()(const PString<12>& name, const Match& b) const { return name.View() < b.Name(); }
  };

  // The aliases from `first` on, as many as the room for bytes ahead holds, and the matches
  // they will read in the order they will read them. An alias that needs an area's list not
  // read yet plans no read: it reads the list, and its descriptions, the usual way.
  void Plan(Stretch& stretch, std::size_t first) {
    constexpr std::size_t kBytesAhead = 128 * 1024;
    constexpr std::size_t kMostAliases = 4096;
    stretch.first = first;
    stretch.looks.clear();
    stretch.readsFrom.clear();
    stretch.reads.clear();
    std::size_t bytes = 0, a = first;
    for (; a < walked_ && bytes < kBytesAhead && a - first < kMostAliases; ++a) {
      const AliasLook& look = stretch.looks.emplace_back(LookOf(aliasList_.PathOf(a)));
      stretch.readsFrom.push_back(static_cast<std::uint32_t>(stretch.reads.size()));
      const auto unread = [&](const PathKey& path) {
        return matchesByArea_[filePaths_.Nodes()[path.node].RecordNumber].first == MatchRun::kUnread;
      };
      if (look.wildcard || std::any_of(look.paths.begin(), look.paths.end(), unread)) continue;
      ForEachMatch(look, [&](std::uint16_t area, const FileHeaderRecord& header) {
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(header.DescLength(), kDescriptionCapacity));
        stretch.reads.push_back({area, header.DescStart(), length});
        bytes += length;
      });
    }
    stretch.end = a;
    stretch.paths.resize(a - first);
    for (std::size_t k = 0; k < stretch.paths.size(); ++k) stretch.paths[k] = aliasList_.PathOf(first + k);

    // The reads by area, and where the host has each area's file: the names are spelt here,
    // by the one thread that uses the file system's cache.
    stretch.order.resize(stretch.reads.size());
    for (std::uint32_t r = 0; r < stretch.order.size(); ++r) stretch.order[r] = r;
    std::stable_sort(stretch.order.begin(), stretch.order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return stretch.reads[x].area < stretch.reads[y].area; });
    std::size_t room = 0;
    stretch.groups.clear();
    stretch.files.clear();
    for (std::size_t k = 0; k < stretch.order.size(); ++k) {
      ReadAhead& read = stretch.reads[stretch.order[k]];
      read.at = room;
      room += read.length;
      if (k > 0 && stretch.reads[stretch.order[k - 1]].area == read.area) continue;
      stretch.groups.push_back(k);
      stretch.files.push_back(ctx_.files.SpeltPath(AreaFileName(bbs_, read.area, AreaFile::kDescriptions)));
    }
    stretch.groups.push_back(stretch.order.size());
    stretch.room = room;
  }

  // Whether the stretch's files are there, and its planned descriptions, side by side in one
  // go; a description file held, missing or shorter than a description leaves that
  // description to the usual read. It touches nothing but the stretch, and the file system
  // only to look.
  void LookAhead(Stretch& stretch) const {
    const std::size_t aliases = stretch.paths.size();
    stretch.found.assign(aliases, 0);
    platform::SideBySide(
        aliases + stretch.files.size(),
        [&](std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) {
            if (i < aliases) {
              stretch.found[i] = ctx_.files.Exists(stretch.paths[i]) ? 1 : 0;
              continue;
            }
            const std::size_t g = i - aliases;
            platform::LookAheadFile file;
            if (stretch.files[g].empty() || !file.Open(stretch.files[g])) continue;
            for (std::size_t k = stretch.groups[g]; k < stretch.groups[g + 1]; ++k) {
              ReadAhead& read = stretch.reads[stretch.order[k]];
              read.read = file.Read(read.start, std::span(stretch.bytes).subspan(read.at, read.length));
            }
          }
        },
        64);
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

  // A match's description: from what was read ahead for it, or read now.
  void ReadMatchAhead(std::uint16_t area, const FileHeaderRecord& header, const ReadAhead* read,
                      std::span<const std::uint8_t> bytes) {
    if (read != nullptr && read->read && read->area == area && read->start == header.DescStart()) {
      DescriptionOf(ctx_, header, bytes.subspan(read->at, read->length), description_);
      return;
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
  FilesList* list_;
  platform::RecordFile aliases_, descriptions_;
  std::vector<PathKey> pathsByDirectory_;
  std::size_t walked_ = 0;
  std::vector<NeededName> needed_;  // sorted, each once
  // Where each area's matches lie in matches_, by area number.
  struct MatchRun {
    static constexpr std::uint32_t kUnread = UINT32_MAX;
    std::uint32_t first = kUnread, end = 0;
  };
  std::vector<MatchRun> matchesByArea_;
  std::vector<Match> matches_;  // a run per area, in matchesByArea_
  std::vector<std::uint8_t> headerRun_;
  std::array<Stretch, 3> stretches_;  // the one indexed, the one looked at ahead, the one planned
  platform::RecordFile descriptionFile_;
  std::uint16_t descriptionArea_ = 0;
  bool descriptionAvailable_ = false;
  Description description_;
  std::int32_t written_ = 0, notFound_ = 0;
  std::int32_t nextOffset_ = 0;
};

}  // namespace

void BuildAliasIndex(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                     const FilePathList& filePaths, AliasList& aliases, FilesList* list) {
  AliasIndexRun(ctx, pending, bbs, filePaths, aliases, list).Run();
}

}  // namespace timbrel
