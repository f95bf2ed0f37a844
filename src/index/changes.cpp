// The comparison holds a few numbers per file, not the files: a key (index, directory, name)
// and a value (the description, the alias's file) as hashes, and the record for the name.
#include "index/changes.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "frame/run_context.h"
#include "frame/run_options.h"
#include "index/alias_record.h"
#include "index/catalogue.h"
#include "index/index_record.h"
#include "index/path_record.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// A database read front to back through a window, as the server's sets are laid out; a read
// elsewhere moves the window.
class DatabaseReader {
 public:
  // Not there: an empty database. nullopt: there, but it cannot be read.
  static std::optional<DatabaseReader> Open(RunContext& ctx, const std::string& name) {
    DatabaseReader reader;
    const platform::Status opened = reader.file_.Open(ctx.files, name, platform::OpenMode::kReadDenyNone);
    // A missing file leaves size_ at 0, so the bounds checks in At and Read turn down any record
    // before the unopened file is touched. A first run thus compares against nothing, and its
    // records all count as added.
    if (opened == dos::kFileNotFound) return reader;
    if (!opened.Ok()) return std::nullopt;
    reader.size_ = reader.file_.Size();
    return reader;
  }
  std::int64_t Size() const { return size_; }
  // The bytes at [pos, pos + n); nullopt when they are not all there.
  std::optional<std::string_view> At(std::int64_t pos, std::size_t n) {
    if (pos < 0 || pos + static_cast<std::int64_t>(n) > size_) return std::nullopt;
    if (pos < start_ || pos + static_cast<std::int64_t>(n) > start_ + static_cast<std::int64_t>(window_.size())) {
      // A request longer than kWindow, such as a very long description, widens the window to fit
      // it.
      window_.resize(std::max<std::size_t>(n, kWindow));
      std::size_t got = 0;
      if (file_.ReadAt(pos, window_.data(), window_.size(), got) != dos::kOk || got < n) return std::nullopt;
      // Near the end of the file fewer bytes arrive than were asked for. The window shrinks to
      // them, so that its size tells which positions it really holds.
      window_.resize(got);
      start_ = pos;
    }
    return std::string_view(window_.data() + (pos - start_), n);
  }
  // The same read alone, for a look at one record here and there.
  std::optional<std::string> Read(std::int64_t pos, std::size_t n) {
    if (pos < 0 || pos + static_cast<std::int64_t>(n) > size_) return std::nullopt;
    std::string bytes(n, '\0');
    std::size_t got = 0;
    if (file_.ReadAt(pos, bytes.data(), n, got) != dos::kOk || got < n) return std::nullopt;
    return bytes;
  }

 private:
  static constexpr std::size_t kWindow = 1 << 20;
  platform::SharedFile file_;
  std::int64_t size_ = 0;
  std::vector<char> window_;
  std::int64_t start_ = 0;
};

struct Entry {
  std::uint64_t key;
  std::uint64_t value;
  std::uint32_t record;
  std::uint16_t path;  // the record's path number, 0 for an alias
  std::uint8_t side;   // 0 the old database, 1 the new
  friend bool operator<(const Entry& a, const Entry& b) {
    // CountChanges depends on this order: equal keys lie together, within them equal values, and
    // within those the old side comes before the new.
    return a.key != b.key ? a.key < b.key : a.value != b.value ? a.value < b.value : a.side < b.side;
  }
};

// Hashed in place of a description whose range is reversed or runs outside its file. Such a record
// still gets an entry, and one that is unreadable on both sides compares as unchanged.
constexpr std::string_view kUnreadable = "\xFF(unreadable)";


// One side of an index: its path database's directories and an entry per record.
bool ReadIndexSide(RunContext& ctx, const std::string& indexName, const std::string& descriptionsName,
                   const std::string& pathsName, std::size_t pathRecordSize, std::uint8_t side,
                   std::vector<std::string>& directories, std::vector<Entry>& entries) {
  // Both sides append to the same entries, while directories is filled afresh for each side, since
  // path numbers have meaning only within their own path database. On false the entries may be
  // half filled, and the caller drops them.
  std::optional<DatabaseReader> paths = DatabaseReader::Open(ctx, pathsName);
  std::optional<DatabaseReader> index = DatabaseReader::Open(ctx, indexName);
  std::optional<DatabaseReader> descriptions = DatabaseReader::Open(ctx, descriptionsName);
  if (!paths || !index || !descriptions) return false;
  directories.clear();
  for (std::int64_t at = 0; at + static_cast<std::int64_t>(pathRecordSize) <= paths->Size();
       at += static_cast<std::int64_t>(pathRecordSize)) {
    const std::optional<std::string_view> bytes = paths->At(at, pathRecordSize);
    if (!bytes) return false;
    // pathRecordSize is only the stride. Either kind of path record is decoded from its first
    // PathBaseRecord::kSize bytes, so a CD path record must begin with that same layout.
    directories.push_back(PathBaseRecord::Decode(Bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                                       PathBaseRecord::kSize)).Path.Str());
  }
  // The division drops an incomplete record at the end, as the path loop's condition does.
  const std::int64_t records = index->Size() / static_cast<std::int64_t>(IndexRecord::kSize);
  for (std::int64_t k = 0; k < records; ++k) {
    const std::optional<std::string_view> bytes = index->At(k * static_cast<std::int64_t>(IndexRecord::kSize), IndexRecord::kSize);
    if (!bytes) return false;
    const IndexRecord r =
        IndexRecord::Decode(Bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), IndexRecord::kSize));
    // Path numbers count from 1, so number 1 is directories[0]. Zero or a number past the end
    // gives an empty directory, and the record is still compared.
    const std::string_view directory =
        r.PathNumber >= 1 && r.PathNumber <= directories.size() ? std::string_view(directories[r.PathNumber - 1u]) : "";
    std::optional<std::string_view> text;
    if (r.DescEnd >= r.DescStart) text = descriptions->At(r.DescStart, static_cast<std::size_t>(r.DescEnd - r.DescStart));
    // The path counts as part of the key's place and of the value: a file that moves from one
    // path to another of the same directory text is the same file.
    entries.push_back({StableHash(r.FileName.View(), StableHash(directory, StableHash("\x01"))),
                       StableHash(text.value_or(kUnreadable)), static_cast<std::uint32_t>(k), r.PathNumber, side});
  }
  return true;
}

bool ReadAliasSide(RunContext& ctx, const std::string& aliasName, const std::string& descriptionsName,
                   std::uint8_t side, std::vector<Entry>& entries) {
  // An alias is keyed by its name alone. Its path, option and description are all folded into the
  // value, so a difference in any of them makes it changed rather than removed and added.
  std::optional<DatabaseReader> aliases = DatabaseReader::Open(ctx, aliasName);
  std::optional<DatabaseReader> descriptions = DatabaseReader::Open(ctx, descriptionsName);
  if (!aliases || !descriptions) return false;
  const std::int64_t records = aliases->Size() / static_cast<std::int64_t>(kAliasRecordSize);
  for (std::int64_t k = 0; k < records; ++k) {
    const std::optional<std::string_view> bytes = aliases->At(k * static_cast<std::int64_t>(kAliasRecordSize), kAliasRecordSize);
    if (!bytes) return false;
    const AliasEntry a =
        DecodeAliasRecord(Bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), kAliasRecordSize));
    std::optional<std::string_view> text;
    if (a.DescEnd >= a.DescStart) text = descriptions->At(a.DescStart, static_cast<std::size_t>(a.DescEnd - a.DescStart));
    const std::uint64_t value = StableHash(text.value_or(kUnreadable), StableHash(a.AliasPath.View(), StableHash(a.AliasOption.View())));
    // Path 0 matches no directory, so the changes of aliases are counted under area 0.
    entries.push_back({StableHash(a.AliasName.View(), StableHash("\x02")), value, static_cast<std::uint32_t>(k), 0, side});
  }
  return true;
}

// The name of record k of an index or alias database, for the list of changes.
std::string NameOf(std::optional<DatabaseReader>& reader, std::uint32_t k, Record record) {
  // A name that cannot be read comes back empty; the change has been counted by then and is still
  // listed.
  if (!reader) return {};
  const std::size_t size = RecordSize(record);
  const std::optional<std::string> bytes = reader->Read(static_cast<std::int64_t>(k) * static_cast<std::int64_t>(size), size);
  if (!bytes) return {};
  const Bytes r(reinterpret_cast<const std::uint8_t*>(bytes->data()), size);
  return record == Record::kAlias ? DecodeAliasRecord(r).AliasName.Str() : IndexRecord::Decode(r).FileName.Str();
}

// Returns nullptr when the run has no pending output for the setting, and CountChanges then passes
// over that index.
const PendingOutput* OutputOf(const PendingDatabases& pending, std::string_view setting) {
  for (const PendingOutput& out : pending.Outputs())
    if (out.entry->setting == setting) return &out;
  return nullptr;
}

void Count(RunChanges& changes, std::uint16_t area, std::string_view areaName, char sign) {
  // The areas stay sorted by number, which the binary search needs, so a new one is inserted at
  // its place. The pointer to its counts is taken only after the insertion, which may move the
  // elements.
  auto at = std::lower_bound(changes.areas.begin(), changes.areas.end(), area,
                             [](const AreaChanges& a, std::uint16_t n) { return a.number < n; });
  if (at == changes.areas.end() || at->number != area) at = changes.areas.insert(at, {area, std::string(areaName), {}});
  ChangeCounts* counts[] = {&changes.total, &at->counts};
  for (ChangeCounts* c : counts) {
    if (sign == '+') ++c->added;
    else if (sign == '-') ++c->removed;
    else ++c->changed;
  }
}

}  // namespace

bool CountsChanges(const RunOptions& o) { return o.Summary || o.IfChanged || !o.ReportFile.empty(); }

void CountChanges(RunContext& ctx, const PendingDatabases& pending, OutputSet set, const AreaPlaces& places) {
  // Work goes on in a copy, so the counts of sets handled earlier are added to and nothing half
  // done reaches the statistics. An unknown left by an earlier set is carried along too.
  RunChanges found = ctx.statistics.changes;
  for (const ServerIndex kind : {ServerIndex::kAlias, ServerIndex::kFile, ServerIndex::kCd}) {
    const Output* records = CatalogueEntry(kind, Part::kRecords);
    // The file set covers two indexes, kFile and kCd, and the alias set one.
    if (records->set != set) continue;
    const Output* pathsEntry = CatalogueEntry(kind, Part::kPaths);  // none for the aliases
    const PendingOutput* index = OutputOf(pending, records->setting);
    const PendingOutput* descriptions = OutputOf(pending, CatalogueEntry(kind, Part::kDescriptions)->setting);
    const PendingOutput* paths = pathsEntry == nullptr ? nullptr : OutputOf(pending, pathsEntry->setting);
    if (index == nullptr || descriptions == nullptr || (pathsEntry != nullptr && paths == nullptr)) continue;

    std::vector<Entry> entries;
    std::vector<std::string> directories[2];
    for (std::uint8_t side = 0; side < 2; ++side) {
      // The old side is read under the final names and the new one under the temporary names, so
      // this must run before the set is put in place.
      auto name = [side](const PendingOutput* out) { return side == 0 ? out->finalName : out->temporaryName; };
      const bool read = paths == nullptr ? ReadAliasSide(ctx, name(index), name(descriptions), side, entries)
                                         : ReadIndexSide(ctx, name(index), name(descriptions), name(paths),
                                                         RecordSize(pathsEntry->record), side, directories[side], entries);
      if (!read) {
        // One unreadable database discards the counts of earlier sets as well, since a partial
        // total would pass for a whole one.
        ctx.statistics.changes = {};
        ctx.statistics.changes.unknown = true;
        return;
      }
    }
    std::sort(entries.begin(), entries.end());
    // The databases the listed names are read from, each opened once.
    std::optional<DatabaseReader> named[2];
    // Kept apart from named, because a failed open also leaves that empty; the flag stops a new
    // attempt for every listed change.
    bool opened[2] = {false, false};

    // Within one key, records that stayed as they were pair off first; the rest pair as changes.
    for (std::size_t first = 0; first < entries.size();) {
      std::size_t end = first;
      while (end < entries.size() && entries[end].key == entries[first].key) ++end;
      // These point into entries, which must not grow or be sorted again while they are in use.
      std::vector<const Entry*> olds, news;
      // Equal values lie together, the old ones first.
      for (std::size_t i = first; i < end;) {
        // Example for one key: old values A, A, B and new values A, C, hashes sorting in that
        // order. The run of A has two old and one new, so one pair is kept and one old A is left
        // over. B joins it in olds and C goes to news, which gives one changed and one removed.
        std::size_t same = i, oldCount = 0;
        while (same < end && entries[same].value == entries[i].value) oldCount += entries[same++].side == 0;
        const std::size_t newCount = same - i - oldCount, kept = std::min(oldCount, newCount);
        for (std::size_t j = i + kept; j < i + oldCount; ++j) olds.push_back(&entries[j]);
        for (std::size_t j = i + oldCount + kept; j < same; ++j) news.push_back(&entries[j]);
        i = same;
      }
      const std::size_t paired = std::min(olds.size(), news.size());
      auto note = [&](const Entry& e, char sign) {
        std::uint16_t area = 0;
        std::string_view areaName;
        const std::vector<std::string>& dirs = directories[e.side];
        // The path number is looked up among the directories of the entry's own side. A directory
        // from which this run took no files, as when a whole area has gone, is not in places, and
        // its changes fall to area 0 without a name.
        if (e.path >= 1 && e.path <= dirs.size())
          if (const AreaPlaces::Area* a = places.Find(dirs[e.path - 1u])) {
            area = a->number;
            areaName = a->name;
          }
        // Counting comes before the limit on the list, so the totals stay complete when further
        // changes only raise unlisted.
        Count(found, area, areaName, sign);
        if (found.listed.size() >= RunChanges::kListed) {
          ++found.unlisted;
          return;
        }
        if (!opened[e.side]) {
          named[e.side] = DatabaseReader::Open(ctx, e.side == 0 ? index->finalName : index->temporaryName);
          opened[e.side] = true;
        }
        found.listed.push_back({sign, std::string(IndexName(kind)), area, NameOf(named[e.side], e.record, records->record)});
      };
      // A changed file is noted through its new entry, so its area and name come from the new
      // databases.
      for (std::size_t i = 0; i < paired; ++i) note(*news[i], '~');
      for (std::size_t i = paired; i < olds.size(); ++i) note(*olds[i], '-');
      for (std::size_t i = paired; i < news.size(); ++i) note(*news[i], '+');
      first = end;
    }
  }
  // Changes were noted in the order of their key hashes, which means nothing to a reader. The sort
  // also merges those listed by earlier sets.
  std::sort(found.listed.begin(), found.listed.end(), [](const ListedChange& a, const ListedChange& b) {
    return std::tie(a.index, a.area, a.name, a.sign) < std::tie(b.index, b.area, b.name, b.sign);
  });
  // Stays false when an earlier set was unknown, even if this one was read in full.
  found.counted = !found.unknown;
  ctx.statistics.changes = std::move(found);
}

}  // namespace timbrel
