// Decoding and checking the request server's databases for kemdump.
#include "run/state.h"
#include "kemdump/databases.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <algorithm>

#include "bbs/bbs_system.h"
#include "config/alias_list.h"
#include "config/server_config.h"
#include "frame/run_context.h"
#include "frame/stop.h"
#include "index/alias_record.h"
#include "index/index_record.h"
#include "index/path_record.h"
#include "platform/file_system.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "text/strings.h"

namespace kemdump {

namespace {

using timbrel::Bytes;

// Counts the whole records and notes a fault when bytes are left over: 100 bytes in records of 30
// give 3, and the last 10 bytes are not decoded. The decoders take their loop bound from here, so
// each subspan they cut stays inside the file.
std::size_t WholeRecords(const DbFile& file, std::size_t size, Faults& faults) {
  if (file.bytes.size() % size != 0)
    faults.Add([&] {
      return file.Label() + ": size " + std::to_string(file.bytes.size()) + " is not a multiple of the " +
             std::to_string(size) + "-byte record";
    });
  return file.bytes.size() / size;
}

// The stored length byte of a text field, which the codecs cut silently, checked against the
// field's capacity.
void CheckLength(Bytes record, timbrel::TextField at, const DbFile& file, std::size_t k, const char* field,
                 Faults& faults) {
  if (record[at.offset] > at.capacity)
    faults.Add([&] {
      return file.Label() + " record " + std::to_string(k) + ": " + field + " length " +
             std::to_string(record[at.offset]) + " exceeds " + std::to_string(at.capacity);
    });
}

// Gives the bytes from start up to but not including end as a view into the description database,
// so that database must outlive the result. With 100 bytes, 40 to 60 gives 20 bytes, 100 to 100 an
// empty text, and 90 to 120 a fault and nullopt.
std::optional<std::string_view> Description(const DbFile& descriptions, std::int32_t start, std::int32_t end,
                                            const DbFile& file, std::size_t k, Faults& faults) {
  const auto size = static_cast<std::int64_t>(descriptions.bytes.size());
  const char* fault = start < 0 ? "negative" : end < start ? "before" : end > size ? "past" : nullptr;
  if (fault == nullptr)
    return std::string_view(descriptions.bytes)
        .substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  faults.Add([&] {
    const std::string where = file.Label() + " record " + std::to_string(k) + ": ";
    const std::string s = std::to_string(start), e = std::to_string(end);
    if (start < 0) return where + "DescStart " + s + " is negative";
    if (end < start) return where + "DescEnd " + e + " < DescStart " + s;
    return where + "DescEnd " + e + " past the end of " + descriptions.ShownName() + " (" + std::to_string(size) + " bytes)";
  });
  return std::nullopt;
}

bool MatchPart(std::string_view pattern, std::string_view text) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    const char p = pattern[i];
    // The star ends the comparison, so pattern characters after it are not looked at: A*B takes AX
    // as well.
    if (p == '*') return true;
    if (i >= text.size()) {
      if (p != '?') return false;
      continue;
    }
    // toupper takes only the values of an unsigned char or EOF, so a code page byte above 127 has
    // to be cast where char is signed.
    if (p != '?' && std::toupper(static_cast<unsigned char>(p)) != std::toupper(static_cast<unsigned char>(text[i])))
      return false;
  }
  return i >= text.size();
}

// Cuts at the last dot, which goes to neither part: A.B.C gives A.B and C. A name without a dot
// has an empty extension, the same as one that ends in a dot.
std::pair<std::string_view, std::string_view> SplitName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::string DbFile::ShownName() const {
  return setting.empty() ? timbrel::platform::HostToUtf8(name) : timbrel::platform::Cp437ToUtf8(name);
}

std::optional<DbFile> LoadHostFile(const std::string& hostPath) {
  // A directory's end, where a file system gives one, is no size to read.
  std::error_code error;
  if (!std::filesystem::is_regular_file(hostPath, error)) return std::nullopt;
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return std::nullopt;
  DbFile file;
  file.name = file.hostPath = hostPath;
  file.present = true;
  in.seekg(0, std::ios::end);
  file.bytes.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
  // read fails when fewer bytes arrive than were asked for, so a file that shrank meanwhile gives
  // nullopt rather than a tail of zero bytes. An empty file asks for none and loads normally.
  if (!in) return std::nullopt;
  return file;
}

std::vector<PathEntry> DecodePaths(const DbFile& file, bool cd, Faults& faults) {
  using timbrel::CdPathRecord;
  using timbrel::PathBaseRecord;
  const std::size_t size = cd ? CdPathRecord::kSize : PathBaseRecord::kSize;
  const std::size_t n = WholeRecords(file, size, faults);
  std::vector<PathEntry> paths(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Bytes r = file.View().subspan(k * size, size);
    // Path numbers count from 1, so faults name element k as record k + 1, unlike the two other
    // decoders, which count from 0.
    CheckLength(r, cd ? CdPathRecord::kPath : PathBaseRecord::kPath, file, k + 1, "directory", faults);
    if (cd) {
      CheckLength(r, CdPathRecord::kPathLabel, file, k + 1, "label", faults);
      const CdPathRecord record = CdPathRecord::Decode(r);
      paths[k].directory = record.Path.Str();
      paths[k].label = record.PathLabel.Str();
    } else {
      paths[k].directory = PathBaseRecord::Decode(r).Path.Str();
    }
  }
  return paths;
}

std::vector<FileEntry> DecodeIndex(const DbFile& index, const DbFile& descriptions, Faults& faults) {
  using timbrel::IndexRecord;
  const std::size_t n = WholeRecords(index, IndexRecord::kSize, faults);
  std::vector<FileEntry> files(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Bytes r = index.View().subspan(k * IndexRecord::kSize, IndexRecord::kSize);
    CheckLength(r, IndexRecord::kFileName, index, k, "FileName", faults);
    const IndexRecord record = IndexRecord::Decode(r);
    FileEntry& f = files[k];
    f.name = record.FileName.Str();
    f.path = record.PathNumber;
    f.descStart = record.DescStart;
    f.descEnd = record.DescEnd;
    // A record whose span does not fit keeps its place with no description, so element k stays
    // record k. The view points into the bytes of descriptions, which must stay alive and
    // unchanged while the entries are used.
    f.description = Description(descriptions, f.descStart, f.descEnd, index, k, faults);
  }
  return files;
}

std::vector<AliasRow> DecodeAliases(const DbFile& file, const DbFile& descriptions, Faults& faults) {
  using timbrel::AliasEntry;
  using timbrel::kAliasRecordSize;
  const std::size_t n = WholeRecords(file, kAliasRecordSize, faults);
  std::vector<AliasRow> aliases(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Bytes r = file.View().subspan(k * kAliasRecordSize, kAliasRecordSize);
    CheckLength(r, timbrel::kAliasNameField, file, k, "AliasName", faults);
    CheckLength(r, timbrel::kAliasPathField, file, k, "AliasPath", faults);
    CheckLength(r, timbrel::kAliasOptionField, file, k, "AliasOption", faults);
    const AliasEntry entry = timbrel::DecodeAliasRecord(r);
    AliasRow& a = aliases[k];
    a.name = entry.AliasName.Str();
    a.path = entry.AliasPath.Str();
    a.option = entry.AliasOption.Str();
    a.descStart = entry.DescStart;
    a.descEnd = entry.DescEnd;
    a.date = entry.AliasDate;
    a.number = entry.AliasNumber;
    a.description = Description(descriptions, a.descStart, a.descEnd, file, k, faults);
  }
  return aliases;
}

// Path numbers count from 1, so the count itself is still valid: with 3 path records, 3 passes and
// 4 is a fault.
void CheckPathNumbers(const DbFile& index, const std::vector<FileEntry>& files, const DbFile& paths,
                      std::size_t pathCount, Faults& faults) {
  // 0 is what the program stores for an area whose path record does not exist.
  for (std::size_t k = 0; k < files.size(); ++k)
    if (files[k].path > pathCount)
      faults.Add([&] {
        return index.Label() + " record " + std::to_string(k) + ": PathNumber " + std::to_string(files[k].path) +
               " outside " + paths.Label() + " (" + std::to_string(pathCount) + " records)";
      });
}

void CheckDescriptionChain(const DbFile& index, const std::vector<std::pair<std::int32_t, std::int32_t>>& spans,
                           const DbFile& descriptions, Faults& faults) {
  // Each description must start where the one before it ended, the first at 0. Spans 0-40 and
  // 45-60 in a database of 60 bytes give one fault, at record 1, which starts at 45 and not at 40.
  std::int64_t expected = 0;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (spans[k].first != expected)
      faults.Add([&] {
        return index.Label() + " record " + std::to_string(k) + ": DescStart " + std::to_string(spans[k].first) +
               " does not follow the previous description (" + std::to_string(expected) + ")";
      });
    // The chain goes on from this record's own end even after a fault, so one gap is not reported
    // again at every later record.
    expected = spans[k].second;
  }
  if (expected != static_cast<std::int64_t>(descriptions.bytes.size()))
    faults.Add([&] {
      return descriptions.Label() + ": " + std::to_string(descriptions.bytes.size()) +
             " bytes, but the descriptions of " + index.Label() + " end at " + std::to_string(expected);
    });
}

std::optional<KemSet> LoadKemSet(const std::string& directory, std::string* error) {
  timbrel::platform::HostSystem system;
  timbrel::platform::DosFileSystem files = timbrel::platform::DosFileSystem::FromEnvironment(
      [&system](std::string_view name) { return system.GetEnv(name); }, system.HostWorkingDirectory());
  timbrel::platform::Screen screen;  // the program's messages stay unseen
  const std::vector<std::string> words{directory};
  timbrel::RunContext ctx(system, files, screen, timbrel::ResolveOnDrives(timbrel::ParseCommandLine(words), files));
  ctx.log.neverOpen = true;
  timbrel::BbsSystem bbs;
  if (auto task = system.GetEnv("TASK"); task && !task->empty()) bbs.TaskNumber = timbrel::TaskRule(*task);
  timbrel::ServerConfig config;
  try {
    config = timbrel::ReadServerConfig(ctx, bbs);
  } catch (const timbrel::Stop&) {
    *error = "no readable KEM.CFG in " + directory;
    return std::nullopt;
  }

  KemSet set;
  set.configName = timbrel::FindConfigFile(ctx, bbs.TaskNumber, timbrel::AddBackslash(timbrel::UpperCase(directory)) + "KEM", "CFG");
  const timbrel::ServerSettings& s = config.settings;
  // An empty state name, or one that does not resolve, leaves stateHostPath empty, which is how
  // Previous in kemdump.cpp sees that there is no state file.
  if (const std::string state = timbrel::StateFileName(s.LOGFILE.View()); !state.empty())
    if (const auto found = files.Resolve(state); found.code == 0) set.stateHostPath = found.hostPath;
  for (const timbrel::ServerIndex index : {timbrel::ServerIndex::kFile, timbrel::ServerIndex::kCd, timbrel::ServerIndex::kAlias})
    for (const timbrel::Part part : {timbrel::Part::kRecords, timbrel::Part::kDescriptions, timbrel::Part::kPaths}) {
      const timbrel::Output* output = timbrel::CatalogueEntry(index, part);
      if (output == nullptr) continue;
      // The entry is added before the name is looked at, so a setting left empty or a file not
      // found still has a DbFile with present false. Of then returns that entry and not nullptr.
      DbFile& file = set.files.emplace_back();
      file.output = output;
      file.setting = output->setting;
      file.name = timbrel::SettingValue(s, output->setting)->Str();
      if (file.name.empty()) continue;
      const auto resolved = files.Resolve(file.name);
      if (resolved.code != 0) continue;
      auto loaded = LoadHostFile(resolved.hostPath);
      if (!loaded) {
        *error = "cannot read " + file.Label() + " (" + resolved.hostPath + ")";
        return std::nullopt;
      }
      file.hostPath = resolved.hostPath;
      file.present = true;
      // Only the bytes are taken from the loaded file, because its name is the host path while
      // this entry keeps the DOS name of the setting.
      file.bytes = std::move(loaded->bytes);
    }
  return set;
}

// Every entry needs output set, as LoadKemSet does; a DbFile from LoadHostFile has none. The
// pointer goes into files and holds until that vector grows or the set goes away.
DbFile* KemSet::Of(timbrel::ServerIndex index, timbrel::Part part) {
  for (DbFile& file : files)
    if (file.output->index == index && timbrel::PartOf(file.output->record) == part) return &file;
  return nullptr;
}

// Both parts have to match. *.* takes README, whose extension is empty, but * alone does not take
// A.ZIP, since its empty extension pattern matches only an empty extension.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  const auto [pBase, pExt] = SplitName(pattern);
  const auto [nBase, nExt] = SplitName(name);
  return MatchPart(pBase, nBase) && MatchPart(pExt, nExt);
}

}  // namespace kemdump
