// kemdump: shows the KEM server's databases as a table or as JSON, answers what the databases
// of a KEM.CFG give for a request name, checks a whole set of databases against each other,
// and tells what changed between two sets. Every file that does not fit its format is named.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kemdump/kemdump.h"

#include "kemdump/databases.h"
#include "run/state.h"
#include "kemdump/output.h"
#include "frame/run_options.h"
#include "platform/screen.h"

namespace kemdump {

namespace {

constexpr const char* kUsage =
    "usage: kemdump [--json] [--limit N] index   DATABASE DESCBASE [PATHBASE]\n"
    "       kemdump [--json] [--limit N] cdindex CDINDEX CDDESCBASE [CDPATHINDEX]\n"
    "       kemdump [--json] [--limit N] paths   PATHBASE\n"
    "       kemdump [--json] [--limit N] cdpaths CDPATHINDEX\n"
    "       kemdump [--json] [--limit N] alias   ALIASFILE ALIASDESCBASE\n"
    "       kemdump [--json] find  KEM-DIR PATTERN...\n"
    "       kemdump [--json] check KEM-DIR\n"
    "       kemdump [--json] diff  OLD-KEM-DIR NEW-KEM-DIR\n"
    "       kemdump [--json] diff  OLD-DATABASE NEW-DATABASE [OLD-DESCBASE NEW-DESCBASE]\n"
    "       kemdump [--json] diff  --previous KEM-DIR\n"
    "       kemdump --version\n"
    "Database files are host paths; KEM-DIR is the directory of KEM.CFG as the program takes it\n"
    "(a DOS name through the TIMBREL_DRIVE_ variables). PATTERN is a request name or a DOS\n"
    "wildcard such as '*.ZIP' or 'NODE???.*'. Exit status: 0 all is well; 1 a file does not fit\n"
    "its format or its set (each fault is named), find matched nothing, or diff found changes;\n"
    "2 a usage error or a file that cannot be read. diff --previous shows what the last run of\n"
    "timbrel --if-changed changed, from its state file beside the log.\n";

// Run fills this once and the commands only read it. The default limit is the largest size, which
// means no limit; out and err are borrowed and not closed here.
struct Options {
  bool json = false;
  std::size_t limit = SIZE_MAX;
  std::FILE* out = stdout;
  std::ostream* err = &std::cerr;
};

struct Column {
  const char* key;
  int width;  // table width; 0 for the last, free column
  bool number;
};

// One table or one JSON "records" array, field by field in the order of its columns.
class Rows {
 public:
  // The constructor already writes: the opening of the JSON array, or the table's heading row. So
  // it has to come after BeginJson, and Finish has to follow to close the array.
  Rows(Out& out, const Options& o, std::vector<Column> columns)
      : out_(out), json_(o.json), limit_(o.limit), columns_(std::move(columns)) {
    if (json_) {
      out_ << "  \"records\": [";
      return;
    }
    for (const Column& c : columns_) HeaderCell(c);
    out_.EndRow();
  }

  // Starts a record, or returns false once limit_ records are shown and counts the record as
  // hidden. After false the caller must write no fields and not call End, but go on to the next
  // record, so that the hidden ones are all counted.
  bool Begin() {
    if (shown_ >= limit_) {
      ++hidden_;
      return false;
    }
    column_ = 0;
    if (json_) out_ << (shown_ ? ",\n    {" : "\n    {");
    ++shown_;
    return true;
  }
  void Num(std::int64_t n) {
    const Column& c = Next();
    if (json_) out_ << n;
    else out_.Number(n, c.width);
  }
  void Bool(bool b) {
    const Column& c = Next();
    if (json_) out_ << (b ? "true" : "false");
    else out_.Cell(b ? "yes" : "no", c.width);
  }
  void Text(std::string_view cp437) {
    const Column& c = Next();
    if (json_) out_.Json(cp437);
    else out_.Cell(cp437, c.width);
  }
  void End() {
    if (json_) out_ << '}';
    else out_.EndRow();
  }
  // For JSON the comma after the bracket is needed because EndJson writes the faults next. In the
  // table hidden_ is tested first, so a limit of 0 over 5 records tells of 5 more and not that
  // there are none.
  void Finish() {
    if (json_) out_ << (shown_ ? "\n  ],\n" : "],\n");
    else if (hidden_) out_ << "... " << hidden_ << " more records\n";
    else if (shown_ == 0) out_ << "(no records)\n";
  }

 private:
  // Steps to the column of the next field, and in JSON writes the separator and the key. Fields
  // are matched to columns by order alone, so each record must call Num, Bool and Text in the
  // order of the columns; a call too many would read past columns_.
  const Column& Next() {
    const Column& c = columns_[column_++];
    if (json_) {
      if (column_ > 1) out_ << ", ";
      out_ << '"' << c.key << "\": ";
    }
    return c;
  }
  // A number's heading is pushed right and the others are padded on the right: record in width 7
  // gets one blank before it. A key longer than its width is written whole with no padding, and
  // the free last column gets none.
  void HeaderCell(const Column& c) {
    const std::string key = c.key;
    const int pad = c.width > static_cast<int>(key.size()) ? c.width - static_cast<int>(key.size()) : 0;
    if (c.number) out_ << std::string(static_cast<std::size_t>(pad), ' ') << key;
    else out_ << key << std::string(c.width ? static_cast<std::size_t>(pad) : 0, ' ');
    if (c.width) out_ << "  ";
  }
  Out& out_;
  bool json_;
  std::size_t limit_;
  std::vector<Column> columns_;
  std::size_t column_ = 0, shown_ = 0, hidden_ = 0;
};

// Writes the start of the object up to the count and ends in a comma, since the records and then
// EndJson complete it. The callers pass the count before the limit is applied, so a reader can
// tell that records were left out.
void BeginJson(Out& out, std::string_view kind, const std::vector<std::string>& files, std::size_t count) {
  out << "{\n  \"kind\": ";
  out.JsonUtf8(kind);
  out << ",\n  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i) out << ", ";
    out.JsonUtf8(files[i]);
  }
  out << "],\n  \"count\": " << count << ",\n";
}

// Closes the object, so the decoding must be over by now for the faults to be complete. faultCount
// counts them all, while the list holds at most Faults::kShown.
void EndJson(Out& out, const Faults& faults) {
  out << "  \"faults\": [";
  for (std::size_t i = 0; i < faults.shown.size(); ++i) {
    out << (i ? ",\n    " : "\n    ");
    out.JsonUtf8(faults.shown[i]);
  }
  out << (faults.shown.empty() ? "]" : "\n  ]") << ",\n  \"faultCount\": " << faults.count << "\n}\n";
}

// A message on standard error, where names of the BBS and host paths may hold any byte.
void Complain(const Options& o, std::string_view message) {
  *o.err << "kemdump: " << timbrel::platform::HostToUtf8(message) << "\n";
}

// Callers flush their Out before this, and the stream is flushed here, so that the table comes
// before the faults when both go to the same place.
void ReportFaults(const Options& o, const Faults& faults) {
  std::fflush(o.out);
  for (const std::string& fault : faults.shown) Complain(o, fault);
  if (faults.count > faults.shown.size())
    *o.err << "kemdump: ... " << faults.count - faults.shown.size() << " more faults\n";
}

// The width of the directory column: the longest directory, within reason.
int DirectoryWidth(const std::vector<PathEntry>& paths) {
  // 9 is the length of the heading directory, and 50 is the widest allowed: directories of 4 and
  // 60 bytes give 50.
  std::size_t width = 9;
  for (const PathEntry& p : paths) width = std::max(width, p.directory.size());
  return static_cast<int>(std::min<std::size_t>(width, 50));
}

// Record numbers count from 1, so number 3 is element 2. 0 and a number past the end give an empty
// text; otherwise the view points into paths.
std::string_view DirectoryOf(const std::vector<PathEntry>& paths, std::uint16_t number) {
  if (number == 0 || number > paths.size()) return {};
  return paths[number - 1].directory;
}

// The high word holds the date and the low word the time: 0x5A2163C5 gives 2025-01-01 12:30:10.
// Seconds are stored halved. The fields are shown as they are, so a stamp of 0 gives 1980-00-00
// 00:00:00.
std::string DosDate(std::uint32_t stamp) {
  const unsigned date = stamp >> 16, time = stamp & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980, (date >> 5) & 15,
                date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

// Shown where Description gave none. Diff compares it as ordinary text, so two unreadable
// descriptions count as equal.
constexpr std::string_view kUnreadable = "(unreadable)";

// ---- the single-database dumps ----

void ShowIndex(Out& out, const Options& o, const std::vector<FileEntry>& files,
               const std::optional<std::vector<PathEntry>>& paths) {
  // The directory column is there only when paths were given, so the call that fills it below
  // hangs on the same test; without that the later values would fall under the wrong keys.
  std::vector<Column> columns{{"record", 7, true}, {"name", 13, false}, {"path", 5, true}};
  if (paths) columns.push_back({"directory", DirectoryWidth(*paths), false});
  columns.insert(columns.end(), {{"descStart", 10, true}, {"descEnd", 10, true}, {"description", 0, false}});
  Rows rows(out, o, columns);
  for (std::size_t k = 0; k < files.size(); ++k) {
    const FileEntry& f = files[k];
    if (!rows.Begin()) continue;
    rows.Num(static_cast<std::int64_t>(k));
    rows.Text(f.name);
    rows.Num(f.path);
    if (paths) rows.Text(DirectoryOf(*paths, f.path));
    rows.Num(f.descStart);
    rows.Num(f.descEnd);
    rows.Text(f.description.value_or(kUnreadable));
    rows.End();
  }
  rows.Finish();
}

void ShowPaths(Out& out, const Options& o, const std::vector<PathEntry>& paths, bool cd) {
  std::vector<Column> columns{{"record", 7, true}, {"directory", cd ? 40 : 0, false}};
  if (cd) columns.push_back({"label", 0, false});
  Rows rows(out, o, columns);
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!rows.Begin()) continue;
    rows.Num(static_cast<std::int64_t>(k + 1));
    rows.Text(paths[k].directory);
    if (cd) rows.Text(paths[k].label);
    rows.End();
  }
  rows.Finish();
}

void ShowAliases(Out& out, const Options& o, const std::vector<AliasRow>& aliases) {
  Rows rows(out, o,
            {{"record", 7, true}, {"number", 6, true}, {"name", 13, false}, {"path", 34, false},
             {"option", 13, false}, {"date", 20, false}, {"descStart", 10, true}, {"descEnd", 10, true},
             {"description", 0, false}});
  for (std::size_t k = 0; k < aliases.size(); ++k) {
    const AliasRow& a = aliases[k];
    if (!rows.Begin()) continue;
    rows.Num(static_cast<std::int64_t>(k));
    rows.Num(a.number);
    rows.Text(a.name);
    rows.Text(a.path);
    rows.Text(a.option);
    rows.Text(DosDate(a.date));
    rows.Num(a.descStart);
    rows.Num(a.descEnd);
    rows.Text(a.description.value_or(kUnreadable));
    rows.End();
  }
  rows.Finish();
}

// The database files named on the command line; nullopt, with the one named, when a file
// cannot be read.
std::optional<std::vector<DbFile>> LoadAll(const Options& o, const std::vector<std::string>& names) {
  // The files keep the order of the names, which Dump and Diff rely on when they index them. The
  // first unreadable one ends the load.
  std::vector<DbFile> files;
  for (const std::string& name : names) {
    auto file = LoadHostFile(name);
    if (!file) {
      Complain(o, "cannot read " + name);
      return std::nullopt;
    }
    files.push_back(std::move(*file));
  }
  return files;
}

// Run has checked the number of args, so files[0], and files[1] for the kinds with descriptions,
// exist. Decoding and checking come before any output. Returns 2 for an unreadable file, 1 when
// there are faults, else 0.
int Dump(const Options& o, const std::string& kind, const std::vector<std::string>& args) {
  auto loaded = LoadAll(o, args);
  if (!loaded) return 2;
  const std::vector<DbFile>& files = *loaded;
  Faults faults;
  Out out(o.out);
  auto show = [&](std::size_t count, auto&& table) {
    if (o.json) BeginJson(out, kind, args, count);
    table();
    if (o.json) EndJson(out, faults);
  };
  if (kind == "index" || kind == "cdindex") {
    const auto entries = DecodeIndex(files[0], files[1], faults);
    std::optional<std::vector<PathEntry>> paths;
    if (files.size() == 3) {
      paths = DecodePaths(files[2], kind == "cdindex", faults);
      CheckPathNumbers(files[0], entries, files[2], paths->size(), faults);
    }
    show(entries.size(), [&] { ShowIndex(out, o, entries, paths); });
  } else if (kind == "alias") {
    const auto aliases = DecodeAliases(files[0], files[1], faults);
    show(aliases.size(), [&] { ShowAliases(out, o, aliases); });
  } else {
    const auto paths = DecodePaths(files[0], kind == "cdpaths", faults);
    show(paths.size(), [&] { ShowPaths(out, o, paths, kind == "cdpaths"); });
  }
  out.Flush();
  if (!o.json) ReportFaults(o, faults);
  return faults.count == 0 ? 0 : 1;
}

// ---- a whole set: the databases one KEM.CFG names ----

// One index of a set with everything it refers to, decoded once.
struct SetIndex {
  std::string_view kind;  // "file", "cd", "alias"
  // These point into the files of the KemSet, and the descriptions in files and aliases are views
  // into its bytes, so the set must outlive this. A file or CD index fills files and pathEntries,
  // the alias index fills aliases.
  const DbFile* index = nullptr;
  const DbFile* descriptions = nullptr;
  const DbFile* paths = nullptr;
  std::vector<FileEntry> files;
  std::vector<PathEntry> pathEntries;
  std::vector<AliasRow> aliases;
};

// Decodes and checks every index of the set whose files are there; an index whose database is
// there without its description or path database is a fault, an index never built is not.
std::vector<SetIndex> DecodeSet(KemSet& set, Faults& faults) {
  std::vector<SetIndex> indexes;
  // There are two wordings: an empty name means that the setting is not given, otherwise the file
  // it names is not there. by is the database whose presence shows that the other is needed.
  auto missing = [&](const DbFile& needed, const DbFile& by) {
    faults.Add([&] {
      return needed.name.empty() ? by.Label() + ": KEM.CFG names no " + needed.setting
                                 : needed.Label() + " is missing beside " + by.Label();
    });
  };
  auto spans = [](const auto& rows) {
    std::vector<std::pair<std::int32_t, std::int32_t>> s;
    s.reserve(rows.size());
    for (const auto& r : rows) s.emplace_back(r.descStart, r.descEnd);
    return s;
  };
  using timbrel::Part;
  using timbrel::ServerIndex;
  struct FileSet {
    ServerIndex kind;
    DbFile* index;
    DbFile* descriptions;
    DbFile* paths;
  };
  for (const ServerIndex kind : {ServerIndex::kFile, ServerIndex::kCd}) {
    const FileSet fs{kind, set.Of(kind, Part::kRecords), set.Of(kind, Part::kDescriptions), set.Of(kind, Part::kPaths)};
    // Without the records nothing can be decoded. A description database left alone is a fault,
    // but a path database alone is not.
    if (!fs.index->present) {
      if (fs.descriptions->present) missing(*fs.index, *fs.descriptions);
      continue;
    }
    if (!fs.descriptions->present) missing(*fs.descriptions, *fs.index);
    if (!fs.paths->present) missing(*fs.paths, *fs.index);
    // Both missing files have been named by now, which is why this test comes after the two above
    // and does not replace them. The index is then left out whole.
    if (!fs.descriptions->present || !fs.paths->present) continue;
    SetIndex si{timbrel::IndexName(fs.kind), fs.index, fs.descriptions, fs.paths, {}, {}, {}};
    si.files = DecodeIndex(*fs.index, *fs.descriptions, faults);
    si.pathEntries = DecodePaths(*fs.paths, fs.paths->output->record == timbrel::Record::kCdPath, faults);
    CheckPathNumbers(*fs.index, si.files, *fs.paths, si.pathEntries.size(), faults);
    CheckDescriptionChain(*fs.index, spans(si.files), *fs.descriptions, faults);
    indexes.push_back(std::move(si));
  }
  DbFile& aliases = *set.Of(ServerIndex::kAlias, Part::kRecords);
  DbFile& aliasDescriptions = *set.Of(ServerIndex::kAlias, Part::kDescriptions);
  // One of the two without the other is a fault; when both are absent the alias index is passed
  // over in silence.
  if (aliases.present != aliasDescriptions.present) {
    if (aliases.present) missing(aliasDescriptions, aliases);
    else missing(aliases, aliasDescriptions);
  } else if (aliases.present) {
    SetIndex si{timbrel::IndexName(ServerIndex::kAlias), &aliases, &aliasDescriptions, nullptr, {}, {}, {}};
    si.aliases = DecodeAliases(aliases, aliasDescriptions, faults);
    CheckDescriptionChain(aliases, spans(si.aliases), aliasDescriptions, faults);
    indexes.push_back(std::move(si));
  }
  return indexes;
}

std::optional<KemSet> OpenSet(const Options& o, const std::string& directory) {
  std::string error;
  auto set = LoadKemSet(directory, &error);
  if (!set) Complain(o, error);
  return set;
}

// Tries each name of the set against the patterns, in the order file, CD, alias. any_of makes a
// name that fits two patterns one match. Returns 2 when the set cannot be opened and 1 when
// nothing matched.
int Find(const Options& o, const std::string& directory, const std::vector<std::string>& patterns) {
  auto set = OpenSet(o, directory);
  if (!set) return 2;
  Faults faults;
  const std::vector<SetIndex> indexes = DecodeSet(*set, faults);
  auto matches = [&](std::string_view name) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return WildcardMatch(p, name); });
  };
  struct Match {
    const SetIndex* in;
    std::size_t record;
  };
  std::vector<Match> found;
  int width = 9;
  for (const SetIndex& si : indexes) {
    for (std::size_t k = 0; k < si.files.size(); ++k)
      if (matches(si.files[k].name)) found.push_back({&si, k});
    for (std::size_t k = 0; k < si.aliases.size(); ++k)
      if (matches(si.aliases[k].name)) found.push_back({&si, k});
    width = std::max(width, DirectoryWidth(si.pathEntries));
  }

  Out out(o.out);
  if (o.json) BeginJson(out, "find", {timbrel::platform::Cp437ToUtf8(set->configName)}, found.size());
  Rows rows(out, o,
            {{"index", 5, false}, {"record", 7, true}, {"name", 13, false}, {"path", 5, true},
             {"directory", width, false}, {"description", 0, false}});
  for (const Match& m : found) {
    if (!rows.Begin()) continue;
    rows.Text(m.in->kind);
    rows.Num(static_cast<std::int64_t>(m.record));
    // An empty aliases means a file or CD index, since a match in the alias index needs at least
    // one alias. An alias has no path number, so 0 is written and its path goes in the directory
    // column.
    if (m.in->aliases.empty()) {
      const FileEntry& f = m.in->files[m.record];
      rows.Text(f.name);
      rows.Num(f.path);
      rows.Text(DirectoryOf(m.in->pathEntries, f.path));
      rows.Text(f.description.value_or(kUnreadable));
    } else {
      const AliasRow& a = m.in->aliases[m.record];
      rows.Text(a.name);
      rows.Num(0);
      rows.Text(a.path);
      rows.Text(a.description.value_or(kUnreadable));
    }
    rows.End();
  }
  rows.Finish();
  if (o.json) EndJson(out, faults);
  out.Flush();
  if (!o.json) ReportFaults(o, faults);
  return found.empty() ? 1 : 0;
}

int Check(const Options& o, const std::string& directory) {
  auto set = OpenSet(o, directory);
  if (!set) return 2;
  Faults faults;
  const std::vector<SetIndex> indexes = DecodeSet(*set, faults);
  std::vector<DbFile*> files;
  for (DbFile& f : set->files) files.push_back(&f);

  Out out(o.out);
  if (o.json) BeginJson(out, "check", {timbrel::platform::Cp437ToUtf8(set->configName)}, files.size());
  Rows rows(out, o,
            {{"setting", 13, false}, {"name", 40, false}, {"present", 7, false}, {"bytes", 10, true},
             {"records", 0, true}});
  for (const DbFile* f : files) {
    if (!rows.Begin()) continue;
    rows.Text(f->setting);
    rows.Text(f->name);
    rows.Bool(f->present);
    rows.Num(static_cast<std::int64_t>(f->bytes.size()));
    // A description database counts the descriptions its index refers to.
    std::size_t records = 0;
    // The pointers compare equal because DecodeSet took them from the same set->files. A file of
    // an index that DecodeSet left out keeps 0 records, even when it is present.
    for (const SetIndex& si : indexes) {
      if (si.index == f || si.descriptions == f) records = si.files.size() + si.aliases.size();
      if (si.paths == f) records = si.pathEntries.size();
    }
    rows.Num(records);
    rows.End();
  }
  rows.Finish();
  if (o.json) EndJson(out, faults);
  else out << (faults.count == 0 ? "ok: the databases fit their formats and each other\n"
                                 : std::to_string(faults.count) + " faults\n");
  out.Flush();
  if (!o.json) ReportFaults(o, faults);
  return faults.count == 0 ? 0 : 1;
}

// ---- diff: files added, removed and changed between two sets ----

struct Entry {
  std::string directory;    // code page 437
  std::string description;  // code page 437
  bool operator==(const Entry&) const = default;
};
using Entries = std::map<std::pair<std::string, std::string>, std::vector<Entry>>;  // (index, name)

// Copies all texts, so the entries do not depend on the set they come from; Diff drops each set
// before it compares. One name can stand in several records, hence a vector for each key.
void Collect(const SetIndex& si, Entries& entries) {
  for (const FileEntry& f : si.files) {
    std::string dir(DirectoryOf(si.pathEntries, f.path));
    // Here the number stands for the directory, so a changed path number still shows as a change.
    if (si.paths == nullptr) dir = "path " + std::to_string(f.path);
    entries[{std::string(si.kind), f.name}].push_back({dir, std::string(f.description.value_or(kUnreadable))});
  }
  for (const AliasRow& a : si.aliases)
    entries[{std::string(si.kind), a.name}].push_back({a.path, std::string(a.description.value_or(kUnreadable))});
}

struct Change {
  char sign;  // '+' added, '-' removed, '~' changed
  std::string index, name;
  Entry before, after;
};

// Compares name by name, so a record that only moved to another place in its database is no
// change. The result is sorted by index and name, and within a name the changed ones come before
// the removed or added ones.
std::vector<Change> Compare(const Entries& before, const Entries& after) {
  std::vector<Change> changes;
  static const std::vector<Entry> kNone;
  // Names from after join only when before lacks them, so each key comes once; the sort then mixes
  // the two lists.
  auto keys = [&] {
    std::vector<std::pair<std::string, std::string>> k;
    for (const auto& [key, v] : before) k.push_back(key);
    for (const auto& [key, v] : after)
      if (!before.contains(key)) k.push_back(key);
    std::sort(k.begin(), k.end());
    return k;
  }();
  for (const auto& key : keys) {
    auto b = before.contains(key) ? before.at(key) : kNone;
    auto a = after.contains(key) ? after.at(key) : kNone;
    // Records that stayed as they were pair off first; the rest pair in their order as changes.
    for (auto it = b.begin(); it != b.end();) {
      auto same = std::find(a.begin(), a.end(), *it);
      if (same == a.end()) {
        ++it;
        continue;
      }
      // Erasing here lets each record pair only once: two equal records before and one after leave
      // one over as removed.
      a.erase(same);
      it = b.erase(it);
    }
    // With X and Y before and Y, Z and W after, Y is gone by now, X with Z makes one change, and W
    // is added. At most one of the last two loops runs, as paired is the shorter length.
    const std::size_t paired = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < paired; ++i) changes.push_back({'~', key.first, key.second, b[i], a[i]});
    for (std::size_t i = paired; i < b.size(); ++i) changes.push_back({'-', key.first, key.second, b[i], {}});
    for (std::size_t i = paired; i < a.size(); ++i) changes.push_back({'+', key.first, key.second, {}, a[i]});
  }
  return changes;
}

// The table is written in the first half, which returns; JSON is put together by hand below it, as
// its nested old and new objects do not fit the flat fields of Rows.
void ShowChanges(const Options& o, const std::vector<std::string>& sides, const std::vector<Change>& changes,
                 const Faults& faults) {
  Out out(o.out);
  if (!o.json) {
    Rows rows(out, o, {{"change", 6, false}, {"index", 5, false}, {"name", 13, false}, {"directory", 30, false},
                       {"description", 0, false}});
    for (const Change& c : changes) {
      const bool changed = c.sign == '~';
      // A change takes two rows, was and now, so the limit counts rows here but changes in JSON.
      // An added or removed entry starts at side 1 and takes one row.
      for (int side = changed ? 0 : 1; side < 2; ++side) {
        if (!rows.Begin()) continue;
        const Entry& e = c.sign == '-' || (changed && side == 0) ? c.before : c.after;
        rows.Text(changed ? (side == 0 ? "was" : "now") : c.sign == '+' ? "added" : "gone");
        rows.Text(c.index);
        rows.Text(c.name);
        rows.Text(e.directory);
        rows.Text(e.description);
        rows.End();
      }
    }
    rows.Finish();
    out.Flush();
    ReportFaults(o, faults);
    return;
  }
  BeginJson(out, "diff", sides, changes.size());
  out << "  \"records\": [";
  for (std::size_t i = 0; i < changes.size() && i < o.limit; ++i) {
    const Change& c = changes[i];
    out << (i ? ",\n    {" : "\n    {") << "\"change\": "
        << (c.sign == '+' ? "\"added\"" : c.sign == '-' ? "\"removed\"" : "\"changed\"") << ", \"index\": ";
    out.Json(c.index);
    out << ", \"name\": ";
    out.Json(c.name);
    auto side = [&](const char* key, const Entry& e) {
      out << ", \"" << key << "\": {\"directory\": ";
      out.Json(e.directory);
      out << ", \"description\": ";
      out.Json(e.description);
      out << '}';
    };
    if (c.sign != '+') side("old", c.before);
    if (c.sign != '-') side("new", c.after);
    out << '}';
  }
  out << (changes.empty() || o.limit == 0 ? "],\n" : "\n  ],\n");
  EndJson(out, faults);
}

int Diff(const Options& o, const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  Faults faults;
  Entries sides[2];
  std::error_code ec;
  // Two database files, or two directories of KEM.CFG.
  const bool files = args.size() == 4 || (args.size() == 2 && fs::is_regular_file(args[0], ec));
  // Four names are taken as files. With two only the first is looked at, and if it is not a
  // regular file on the host both are taken as directories; ec keeps is_regular_file from
  // throwing.
  if (files) {
    auto all = LoadAll(o, args);
    if (!all) return 2;
    const std::vector<DbFile>& loaded = *all;
    const DbFile noDescriptions;
    for (int s = 0; s < 2; ++s) {
      SetIndex si{"file", &loaded[static_cast<std::size_t>(s)], nullptr, nullptr, {}, {}, {}};
      const DbFile& descriptions = args.size() == 4 ? loaded[static_cast<std::size_t>(s) + 2] : noDescriptions;
      si.files = DecodeIndex(loaded[static_cast<std::size_t>(s)], descriptions, faults);
      // Without the description databases only names and path numbers are compared.
      if (args.size() == 2)
        for (FileEntry& f : si.files) f.description = std::string_view();
      Collect(si, sides[s]);
    }
  } else {
    for (int s = 0; s < 2; ++s) {
      auto set = OpenSet(o, args[static_cast<std::size_t>(s)]);
      if (!set) return 2;
      for (const SetIndex& si : DecodeSet(*set, faults)) Collect(si, sides[s]);
    }
  }
  const std::vector<Change> changes = Compare(sides[0], sides[1]);
  ShowChanges(o, args, changes, faults);
  return changes.empty() ? 0 : 1;
}

// What the last run of --if-changed noted that it changed: the counts by area and the files it
// listed by name.
int Previous(const Options& o, const std::string& directory) {
  auto set = OpenSet(o, directory);
  if (!set) return 2;
  std::optional<timbrel::RunState> state;
  // A missing, unreadable or undecodable state file leaves state empty in the same way and ends
  // below with the same message.
  if (!set->stateHostPath.empty()) {
    if (auto file = LoadHostFile(set->stateHostPath)) state = timbrel::DecodeState(file->bytes);
  }
  if (!state) {
    Complain(o, "no state of a run with --if-changed beside the log of " + set->configName);
    return 2;
  }
  const timbrel::RunChanges& c = state->changes;
  // Without counted the numbers say nothing, so 2 is returned rather than the 0 that means no
  // change.
  if (!c.counted) {
    Complain(o, "the run of " + state->written + " could not tell what it changed");
    return 2;
  }
  Out out(o.out);
  if (o.json) {
    BeginJson(out, "previous", {set->stateHostPath}, c.listed.size());
    out << "  \"written\": ";
    out.JsonUtf8(state->written);
    out << ",\n  \"added\": " << c.total.added << ", \"removed\": " << c.total.removed
        << ", \"changed\": " << c.total.changed << ", \"unlisted\": " << c.unlisted << ",\n";
  } else {
    out << "run of " << state->written << ": +" << c.total.added << " -" << c.total.removed << " ~"
        << c.total.changed << " files\n";
    Rows areas(out, o, {{"area", 5, true}, {"added", 7, true}, {"removed", 7, true}, {"changed", 7, true},
                        {"name", 0, false}});
    for (const timbrel::AreaChanges& a : c.areas) {
      if (!areas.Begin()) continue;
      areas.Num(a.number);
      areas.Num(a.counts.added);
      areas.Num(a.counts.removed);
      areas.Num(a.counts.changed);
      areas.Text(a.number == 0 ? std::string_view("(magic names, or no area)") : std::string_view(a.name));
      areas.End();
    }
    areas.Finish();
    out << "\n";
  }
  Rows rows(out, o, {{"change", 7, false}, {"index", 5, false}, {"area", 5, true}, {"name", 0, false}});
  for (const timbrel::ListedChange& l : c.listed) {
    if (!rows.Begin()) continue;
    rows.Text(l.sign == '+' ? "added" : l.sign == '-' ? "removed" : "changed");
    rows.Text(l.index);
    rows.Num(l.area);
    rows.Text(l.name);
    rows.End();
  }
  rows.Finish();
  // No database was decoded, so an empty Faults closes the object. unlisted comes from the state
  // file and is apart from the records that the limit hid, which Finish has told already.
  if (o.json) EndJson(out, Faults{});
  else if (c.unlisted > 0) out << "... " << c.unlisted << " more changes\n";
  out.Flush();
  // The status goes by the totals and not by the list, which need not hold every change.
  return c.total == timbrel::ChangeCounts{} ? 0 : 1;
}

}  // namespace

// Options may stand anywhere among the words, since the loop takes them out and what remains is
// the command and its arguments. The result is the exit status.
int Run(std::span<const std::string> argv, std::FILE* out, std::ostream& err) {
  Options o;
  o.out = out;
  o.err = &err;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--json") {
      o.json = true;
    } else if (a == "--limit" && i + 1 < argv.size()) {
      // stoul throws for text that does not begin with a number and for a number out of range;
      // both end as a usage error.
      try {
        o.limit = std::stoul(argv[++i]);
      } catch (const std::exception&) {
        err << kUsage;
        return 2;
      }
    } else if (a == "--version") {
      // The version of the program whose databases it reads.
      std::fputs(("kemdump " + timbrel::platform::Cp437ToUtf8(timbrel::kProgramVersion) + "\n").c_str(), out);
      return 0;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, out);
      return 0;
    } else {
      // Words the loop does not know land here too, which is how --previous reaches the diff
      // command.
      words.push_back(a);
    }
  }
  const std::string command = words.empty() ? std::string() : words[0];
  // With no words at all, begin() + 1 would pass the end, so the range then starts at begin() and
  // stays empty.
  const std::vector<std::string> args(words.begin() + (words.empty() ? 0 : 1), words.end());
  const std::size_t n = args.size();
  if ((command == "index" || command == "cdindex") && (n == 2 || n == 3)) return Dump(o, command, args);
  if ((command == "paths" || command == "cdpaths") && n == 1) return Dump(o, command, args);
  if (command == "alias" && n == 2) return Dump(o, command, args);
  if (command == "find" && n >= 2) return Find(o, args[0], {args.begin() + 1, args.end()});
  if (command == "check" && n == 1) return Check(o, args[0]);
  // This has to come before the plain diff, which would take --previous as one of its two sides.
  if (command == "diff" && n == 2 && args[0] == "--previous") return Previous(o, args[1]);
  if (command == "diff" && (n == 2 || n == 4)) return Diff(o, args);
  err << kUsage;
  return 2;
}

}  // namespace kemdump

