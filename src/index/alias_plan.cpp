#include "index/alias_plan.h"

#include <algorithm>
#include <string>

#include "frame/exits.h"
#include "frame/run_context.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "index/tuning.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/side_by_side.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// What a look ahead found of an alias file.
constexpr std::uint8_t kAbsent = 0, kThere = 1, kUnknown = 2;

// A path's directory without the copy, for the many comparisons of the lookups.
std::string_view StoredPath(const FilePathNode& node) { return node.record.PathView(); }

std::uint8_t FirstByte(std::string_view name) { return name.empty() ? 0 : static_cast<std::uint8_t>(name[0]); }
std::uint16_t LengthBit(std::string_view name) { return static_cast<std::uint16_t>(1U << name.size()); }

}  // namespace

// Aliases planned together: what each looks for, whether its file is there, and the
// descriptions their matches will read, each area's file opened once for them.
struct AliasPlan::Stretch {
  // A description an alias ahead will read, and where its bytes were put once read.
  struct ReadAhead {
    std::uint16_t area;
    std::array<std::uint8_t, FileHeaderRecord::kLeadSize> lead;  // the header that asks for it
    std::int32_t start;
    std::uint32_t length;
    std::size_t at = 0;
    bool read = false;
  };
  std::size_t first = 0, end = 0;
  std::vector<Look> looks;               // of the aliases from `first` on
  std::vector<std::string_view> paths;   // their files, where the list keeps them
  std::vector<std::uint8_t> found;       // whether each one is there: kThere, kAbsent, kUnknown
  // Whether each alias's reads were planned: not for one that needs an area's list not read
  // when it was planned, whose matches are found when the stage gets to it.
  std::vector<std::uint8_t> planned;
  std::vector<std::uint32_t> readsFrom;  // where each alias's reads begin
  std::vector<ReadAhead> reads;                // in the order the aliases read them
  std::vector<std::uint32_t> order;            // the reads by area
  std::vector<std::size_t> groups;             // where each area's reads begin in `order`, and the end
  std::vector<platform::SpeltName> files;      // each group's description file
  std::size_t room = 0;                        // the bytes its reads take
  std::vector<std::uint8_t> bytes;

  std::span<const ReadAhead> ReadsOf(std::size_t k) const {
    const std::size_t last = k + 1 < readsFrom.size() ? readsFrom[k + 1] : reads.size();
    return std::span(reads).subspan(readsFrom[k], last - readsFrom[k]);
  }
};

// The needed names of one area: by first character, the lengths among them, so that most
// headers are passed over on these two bytes alone; then the names themselves.
class AliasPlan::Sieve {
 public:
  Sieve(const std::vector<NeededName>& needed, std::uint16_t area) {
    const auto names = std::equal_range(needed.begin(), needed.end(), area, AreaOrder{});
    first_ = names.first;
    last_ = names.second;
    for (auto n = first_; n != last_; ++n) lengthsByFirst_[FirstByte(n->name.View())] |= LengthBit(n->name.View());
  }
  void Sift(std::span<const std::uint8_t> run, std::vector<Match>& matches) const {
    for (std::size_t at = 0; at + FileHeaderRecord::kSize <= run.size(); at += FileHeaderRecord::kSize) {
      const std::span<const std::uint8_t> lead = run.subspan(at, FileHeaderRecord::kLeadSize);
      const std::string_view name = FileHeaderRecord::NameIn(lead);
      if ((lengthsByFirst_[FirstByte(name)] & LengthBit(name)) == 0) continue;
      if (!std::binary_search(first_, last_, name, ByName{})) continue;
      Match& match = matches.emplace_back();
      std::copy(lead.begin(), lead.end(), match.lead.begin());
    }
  }

 private:
  struct AreaOrder {
    bool operator()(const NeededName& a, std::uint16_t area) const { return a.area < area; }
    bool operator()(std::uint16_t area, const NeededName& b) const { return area < b.area; }
  };
  struct ByName {
    bool operator()(const NeededName& a, std::string_view name) const { return a.name.View() < name; }
    bool operator()(std::string_view name, const NeededName& b) const { return name < b.name.View(); }
  };
  std::vector<NeededName>::const_iterator first_, last_;
  std::array<std::uint16_t, 256> lengthsByFirst_{};
};

namespace {

template <typename Match>
void SortByName(std::span<Match> matches) {
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.Name() < b.Name(); });
}

}  // namespace

AliasPlan::AliasPlan(RunContext& ctx, const BbsSystem& bbs, const FilePathList& filePaths, const AliasList& aliases)
    : ctx_(ctx), bbs_(bbs), filePaths_(filePaths), aliases_(aliases) {
  for (auto& s : stretches_) s = std::make_unique<Stretch>();
  now_ = stretches_[0].get();
  next_ = stretches_[1].get();
  after_ = stretches_[2].get();
  IndexPaths();
  CollectNeededNames();
  SiftAreasAhead();
  Plan(*now_, 0);
  now_->bytes.resize(now_->room);
  LookAhead(*now_);
  Plan(*next_, now_->end);
}

AliasPlan::~AliasPlan() = default;

// The nodes of the paths an alias may name, sorted by a hash of the directory exactly as stored
// and then by the directory itself, in list order within one: a lookup compares small numbers
// where the nodes' directories would each be fetched. A path whose directory has the hash of
// no alias's directory is never looked up, and is left out.
void AliasPlan::IndexPaths() {
  while (walked_ < aliases_.size() && aliases_.PathOf(walked_).size() > 2) ++walked_;
  std::vector<std::uint32_t> wanted(walked_);
  for (std::size_t a = 0; a < walked_; ++a) wanted[a] = TextHash(platform::SplitPathView(aliases_.PathOf(a)).directory);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  const auto& nodes = filePaths_.Nodes();
  for (std::uint32_t n = 0; n < nodes.size(); ++n)
    if (const std::uint32_t hash = TextHash(StoredPath(nodes[n])); std::binary_search(wanted.begin(), wanted.end(), hash))
      pathsByDirectory_.push_back({hash, n});
  pathsByDirectory_.shrink_to_fit();
  std::stable_sort(pathsByDirectory_.begin(), pathsByDirectory_.end(), [&](const PathKey& a, const PathKey& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    return StoredPath(nodes[a.node]) < StoredPath(nodes[b.node]);
  });
}

AliasPlan::Look AliasPlan::LookOf(std::string_view aliasPath) const {
  const platform::SplitView split = platform::SplitPathView(aliasPath);
  std::array<char, PString<12>::kCapacity> joined{};
  const auto end = std::copy(split.extension.begin(), split.extension.end(),
                             std::copy(split.name.begin(), split.name.end(), joined.begin()));
  const std::string_view fileName(joined.data(), static_cast<std::size_t>(end - joined.begin()));
  return {PathsOf(split.directory), PString<12>(fileName), fileName.find_first_of("*?") != std::string_view::npos};
}

// The paths whose directory is exactly `directory`, in list order. The hash alone narrows
// them down to one directory nearly always, so that its text is compared once or twice.
std::span<const AliasPlan::PathKey> AliasPlan::PathsOf(std::string_view directory) const {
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

// The names each area must yield for the aliases walked are gathered so that each file record
// list is read once.
void AliasPlan::CollectNeededNames() {
  std::vector<Look> looks(std::min(tuning::kLookBatch, walked_));
  for (std::size_t from = 0; from < walked_; from += tuning::kLookBatch) {
    const std::size_t count = std::min(tuning::kLookBatch, walked_ - from);
    platform::SideBySide(
        count,
        [&](std::size_t first, std::size_t last) {
          for (std::size_t i = first; i < last; ++i) looks[i] = LookOf(aliases_.PathOf(from + i));
        },
        tuning::kLooksForEach);
    for (std::size_t i = 0; i < count; ++i) {
      if (looks[i].wildcard) continue;
      for (const PathKey& path : looks[i].paths)
        needed_.push_back({filePaths_.Nodes()[path.node].RecordNumber, looks[i].fileName});
    }
  }
  std::sort(needed_.begin(), needed_.end());
  needed_.erase(std::unique(needed_.begin(), needed_.end()), needed_.end());
  needed_.shrink_to_fit();
  for (const NeededName& n : needed_)
    if (neededAreas_.empty() || neededAreas_.back() != n.area) neededAreas_.push_back(n.area);
  neededAreas_.shrink_to_fit();
  runs_.resize(neededAreas_.size());
  // Nearly every needed name is matched once: the matches are gathered without a copy.
  matches_.reserve(needed_.size());
}

// Every area the aliases walked may look in is one of the needed areas.
AliasPlan::MatchRun& AliasPlan::RunOf(std::uint16_t area) {
  return runs_[static_cast<std::size_t>(std::lower_bound(neededAreas_.begin(), neededAreas_.end(), area) -
                                        neededAreas_.begin())];
}

// Every header of the area that carries one of the needed names, by name, in file order
// within a name.
std::span<const AliasPlan::Match> AliasPlan::MatchesOf(std::uint16_t area) {
  MatchRun& run = RunOf(area);
  if (run.first == MatchRun::kUnread) {
    const auto first = static_cast<std::uint32_t>(matches_.size());
    ReadMatches(area);
    run = {first, static_cast<std::uint32_t>(matches_.size())};
  }
  return std::span<const Match>(matches_).subspan(run.first, run.end - run.first);
}

void AliasPlan::ReadMatches(std::uint16_t area) {
  platform::RecordFile headers;
  headers.SetReadAhead(FileHeaderRecord::kSize);  // the runs below are read straight into place
  if (!OpenShared(ctx_, headers, FileHeaderRecord::kSize, platform::OpenMode::kReadDenyNone,
                  AreaFileName(bbs_, area, AreaFile::kHeaders)))
    ExitWithError(ctx_, 2);
  const Sieve sieve(needed_, area);
  const std::size_t first = matches_.size();
  const std::int64_t records = headers.WholeRecords();
  constexpr std::int64_t kRun = tuning::kHeaderRun;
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

// The needed areas' record lists, read and sifted side by side before the aliases are
// walked. A list another program holds, one that is missing or changes while it is read,
// is left for the first alias that needs it, which reads it the usual way.
void AliasPlan::SiftAreasAhead() {
  const std::vector<std::uint16_t>& areas = neededAreas_;
  std::vector<platform::SpeltName> names;
  std::vector<std::vector<Match>> found;
  std::vector<std::uint8_t> read;
  for (std::size_t from = 0; from < areas.size(); from += tuning::kSiftBatch) {
    const std::size_t count = std::min(tuning::kSiftBatch, areas.size() - from);
    names.clear();
    for (std::size_t i = 0; i < count; ++i)
      names.push_back(ctx_.files.SpellAhead(AreaFileName(bbs_, areas[from + i], AreaFile::kHeaders)));
    found.assign(count, {});
    read.assign(count, 0);
    platform::SideBySide(
        count,
        [&](std::size_t first, std::size_t last) {
          constexpr std::int64_t kRun = tuning::kHeaderRun;
          std::vector<std::uint8_t> run(kRun * FileHeaderRecord::kSize);
          for (std::size_t i = first; i < last; ++i) {
            platform::LookAheadFile file;
            if (!file.Open(names[i])) continue;
            const Sieve sieve(needed_, areas[from + i]);
            const std::int64_t records = file.Size() / FileHeaderRecord::kSize;
            bool whole = true;
            for (std::int64_t h = 0; h < records && whole; h += kRun) {
              const auto bytes = static_cast<std::size_t>(std::min(kRun, records - h)) * FileHeaderRecord::kSize;
              whole = file.Read(h * static_cast<std::int64_t>(FileHeaderRecord::kSize), std::span(run).first(bytes));
              if (whole) sieve.Sift(std::span(run).first(bytes), found[i]);
            }
            if (!whole) continue;
            SortByName(std::span(found[i]));
            read[i] = 1;
          }
        },
        tuning::kSiftsForEach);
    for (std::size_t i = 0; i < count; ++i) {
      if (read[i] == 0) continue;
      const auto first = static_cast<std::uint32_t>(matches_.size());
      matches_.insert(matches_.end(), found[i].begin(), found[i].end());
      runs_[from + i] = {first, static_cast<std::uint32_t>(matches_.size())};
    }
  }
}

// The one walk of the matching rule: fn(area, header) for each header that carries the
// look's file name, by path in list order, within an area in file order.
template <typename Fn>
void AliasPlan::ForEachMatch(const Look& look, const Fn& fn) {
  if (look.wildcard) return;
  for (const PathKey& path : look.paths) {
    const std::uint16_t area = filePaths_.Nodes()[path.node].RecordNumber;
    const std::span<const Match> matches = MatchesOf(area);
    struct NameOrder {
      bool operator()(const Match& a, const PString<12>& name) const { return a.Name() < name.View(); }
      bool operator()(const PString<12>& name, const Match& b) const { return name.View() < b.Name(); }
    };
    const auto same = std::equal_range(matches.begin(), matches.end(), look.fileName, NameOrder{});
    for (auto m = same.first; m != same.second; ++m) fn(area, *m);
  }
}

// The aliases from `first` on, as many as the room for bytes ahead holds, and the matches
// they will read in the order they will read them. An alias that needs an area's list not
// read yet plans nothing: its matches are found, reading the list, when the stage gets to it.
void AliasPlan::Plan(Stretch& stretch, std::size_t first) {
  stretch.first = first;
  stretch.looks.clear();
  stretch.readsFrom.clear();
  stretch.planned.clear();
  stretch.reads.clear();
  std::size_t bytes = 0, a = first;
  for (; a < walked_ && bytes < tuning::kBytesAhead && a - first < tuning::kMostAliases; ++a) {
    const Look& look = stretch.looks.emplace_back(LookOf(aliases_.PathOf(a)));
    const auto unread = [&](const PathKey& path) {
      return RunOf(filePaths_.Nodes()[path.node].RecordNumber).first == MatchRun::kUnread;
    };
    stretch.readsFrom.push_back(static_cast<std::uint32_t>(stretch.reads.size()));
    const bool planned = look.wildcard || std::none_of(look.paths.begin(), look.paths.end(), unread);
    stretch.planned.push_back(planned ? 1 : 0);
    if (!planned) continue;
    ForEachMatch(look, [&](std::uint16_t area, const Match& match) {
      const FileHeaderRecord header = match.Header();
      const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(header.DescLength(), kDescriptionCapacity));
      stretch.reads.push_back({area, match.lead, header.DescStart(), length});
      bytes += length;
    });
  }
  stretch.end = a;
  stretch.paths.resize(a - first);
  for (std::size_t k = 0; k < stretch.paths.size(); ++k) stretch.paths[k] = aliases_.PathOf(first + k);

  // The reads by area, and each area's file: the names are spelt here, by the one thread that
  // uses the file system's cache.
  stretch.order.resize(stretch.reads.size());
  for (std::uint32_t r = 0; r < stretch.order.size(); ++r) stretch.order[r] = r;
  std::stable_sort(stretch.order.begin(), stretch.order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return stretch.reads[x].area < stretch.reads[y].area; });
  std::size_t room = 0;
  stretch.groups.clear();
  stretch.files.clear();
  for (std::size_t k = 0; k < stretch.order.size(); ++k) {
    Stretch::ReadAhead& read = stretch.reads[stretch.order[k]];
    read.at = room;
    room += read.length;
    if (k > 0 && stretch.reads[stretch.order[k - 1]].area == read.area) continue;
    stretch.groups.push_back(k);
    stretch.files.push_back(ctx_.files.SpellAhead(AreaFileName(bbs_, read.area, AreaFile::kDescriptions)));
  }
  stretch.groups.push_back(stretch.order.size());
  stretch.room = room;
}

// Whether the stretch's files are there, and its planned descriptions, side by side in one
// go; a description file held, missing or shorter than a description leaves that
// description to the usual read. It touches nothing but the stretch, and the file system
// only to look.
void AliasPlan::LookAhead(Stretch& stretch) const {
  const std::size_t aliases = stretch.paths.size();
  stretch.found.assign(aliases, kAbsent);
  platform::SideBySide(
      aliases + stretch.files.size(),
      [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          if (i < aliases) {
            platform::Status why;
            stretch.found[i] = ctx_.files.Exists(stretch.paths[i], &why) ? kThere
                               : why == dos::kFileNotFound || why == dos::kPathNotFound ? kAbsent
                                                                                         : kUnknown;
            continue;
          }
          const std::size_t g = i - aliases;
          platform::LookAheadFile file;
          if (!file.Open(stretch.files[g])) continue;
          for (std::size_t k = stretch.groups[g]; k < stretch.groups[g + 1]; ++k) {
            Stretch::ReadAhead& read = stretch.reads[stretch.order[k]];
            read.read = file.Read(read.start, std::span(stretch.bytes).subspan(read.at, read.length));
          }
        }
      },
      tuning::kLooksAheadForEach);
}

// Into the stretch that holds alias `a`. While one stretch is taken and the one after the
// next is planned, the next one is looked at ahead.
void AliasPlan::Enter(std::size_t a) {
  if (entered_ && a < now_->end) return;
  if (entered_) {
    Plan(*after_, next_->end);
    ahead_->Wait();
    ahead_.reset();
    std::swap(now_, next_);
    std::swap(next_, after_);
    // Two stretches hold bytes at a time: the one taken gives its room to the one read next.
    std::swap(next_->bytes, after_->bytes);
  }
  entered_ = true;
  next_->bytes.resize(next_->room);
  ahead_.emplace([this, next = next_] { LookAhead(*next); });
}

bool AliasPlan::Found(std::size_t a) {
  Enter(a);
  const std::uint8_t found = now_->found[a - now_->first];
  // A look that failed is asked again here, where its failure can end the run.
  return found == kThere || (found == kUnknown && FileExists(ctx_, aliases_[a].AliasPath));
}

void AliasPlan::Describe(std::size_t a, Description& out) {
  const Stretch& stretch = *now_;
  const std::size_t k = a - stretch.first;
  if (stretch.planned[k] == 0) {
    ForEachMatch(stretch.looks[k], [&](std::uint16_t area, const Match& match) { ReadMatch(area, match.Header(), out); });
    return;
  }
  for (const Stretch::ReadAhead& read : stretch.ReadsOf(k)) {
    const FileHeaderRecord header = FileHeaderRecord::FromLead(read.lead);
    if (read.read)
      DescriptionOf(header, std::span(stretch.bytes).subspan(read.at, read.length), ctx_.ColourCodeFlag, out);
    else
      ReadMatch(read.area, header, out);
  }
}

// The area's description file stays open while the aliases go on reading from it.
void AliasPlan::ReadMatch(std::uint16_t area, const FileHeaderRecord& header, Description& out) {
  if (descriptionArea_ != area || !descriptionFile_.IsOpen()) {
    if (descriptionFile_.IsOpen()) Check(ctx_, descriptionFile_.Close());
    descriptionFile_.SetReadAhead(kDescriptionCapacity);  // one description is what a match reads
    descriptionAvailable_ = OpenShared(ctx_, descriptionFile_, 1, platform::OpenMode::kReadDenyNone,
                                       AreaFileName(bbs_, area, AreaFile::kDescriptions));
    descriptionArea_ = area;
  }
  ReadDescription(ctx_, bbs_, descriptionAvailable_ ? &descriptionFile_ : nullptr, header, area, out);
}

void AliasPlan::NoteAreasSeen() const {
  if (!ctx_.options.IfChanged) return;
  for (std::size_t i = 0; i < needed_.size(); ++i) {
    if (i > 0 && needed_[i].area == needed_[i - 1].area) continue;
    NoteSeen(ctx_, AreaFileName(bbs_, needed_[i].area, AreaFile::kHeaders));
    NoteSeen(ctx_, AreaFileName(bbs_, needed_[i].area, AreaFile::kDescriptions));
  }
}

void AliasPlan::Close() {
  if (ahead_) {
    ahead_->Wait();
    ahead_.reset();
  }
  if (descriptionFile_.IsOpen()) Check(ctx_, descriptionFile_.Close());
}

}  // namespace timbrel
