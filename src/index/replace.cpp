// Temporary names, the outputs of a run from their names to their place, and the replacement
// of a set of databases: the slow work (the waits, the syncs) before the first rename, the
// renames back to back, so that a server opening the set by name finds it mixed only for the
// time a few renames take.
#include "index/replace.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "config/server_config.h"
#include "frame/exits.h"
#include "frame/log.h"
#include "frame/read_files.h"
#include "frame/run_context.h"
#include "frame/run_options.h"
#include "frame/screen_layout.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "index/tuning.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/side_by_side.h"
#include "text/strings.h"

namespace timbrel {

namespace {

constexpr std::size_t kFinalNameCapacity = 79;
constexpr std::size_t kTemporaryNameCapacity = 67;
constexpr int kMaxWaits = 11;

std::string_view FinalName(std::string_view name) { return name.substr(0, kFinalNameCapacity); }

// The directory as the temporary name keeps it: a '/' ends it as well as a '\'.
std::string DirectoryWithSeparator(std::string_view directory) {
  const std::string trimmed = TrimRight(directory);
  if (!trimmed.empty() && trimmed.back() == '/') return trimmed;
  return AddBackslash(trimmed);
}

// The old database, opened deny-none and kept open while the set is replaced, so that no
// rename frees its blocks in the middle of the set.
struct OldDatabase {
  platform::SharedFile file;
  int waits = 0;
  bool exists = false;
};

platform::Status Probe(RunContext& ctx, OldDatabase& old, std::string_view finalName) {
  return old.file.Open(ctx.files, finalName, platform::OpenMode::kReadDenyNone);
}

// Another program's lock, which may go away; a directory or the host's permissions will not.
bool Held(const platform::Status& opened) {
  return opened == dos::kGeneralFailure || opened.Refused() == platform::Refusal::kSharing;
}

// The opening test with its waits; the run ends at a database that holds up the set.
OldDatabase OpenOldDatabase(RunContext& ctx, std::string_view finalName) {
  OldDatabase old;
  platform::Status opened = Probe(ctx, old, finalName);
  while (Held(opened) && old.waits < kMaxWaits) {
    ++old.waits;
    ctx.statistics.Waited(std::string(finalName));
    WaitForLockedFile(ctx, finalName);
    opened = Probe(ctx, old, finalName);
  }
  if (!opened.Ok() && opened != dos::kFileNotFound) {
    StopWhy why;
    if (Held(opened))
      why = {std::string(finalName) + " held by another program",
             std::string(finalName) + " stayed held for 5.5 s, most likely by the request server"
                                      " reading it; the old set stays in place: run again when the server has let go of it"};
    WriteLog(ctx, LogKind::kProblem, "Could not Delete " + std::string(finalName));
    ExitWithRuntimeError(ctx, opened, std::move(why));
  }
  old.exists = opened.Ok();
  // A file the run may not delete holds up the set as a failed deletion would.
  if (old.exists) {
    if (const platform::Status may = ctx.files.MayReplace(finalName); !may.Ok()) {
      WriteLog(ctx, LogKind::kProblem, "Could not Delete " + std::string(finalName));
      RuntimeFailure(ctx, may);
    }
  }
  return old;
}

// A host identity as one text; a name that leads nowhere is known by its expansion.
std::string HostKey(RunContext& ctx, std::string_view name, const std::optional<platform::HostIdentity>& id) {
  if (!id) {
    std::string key = ctx.files.FullPath(name);
    key.insert(key.begin(), '?');
    return key;
  }
  return std::to_string(id->device) + ":" + std::to_string(id->inode) + "/" + id->newName;
}

// What a final name stands for, links followed.
std::string FileKey(RunContext& ctx, std::string_view name) { return HostKey(ctx, name, ctx.files.Identity(name)); }

// A temporary file is made anew, never through what stands at its name: its place is its key.
std::string TemporaryKey(RunContext& ctx, std::string_view name) {
  return HostKey(ctx, name, ctx.files.PlaceOf(name));
}

// The directory that holds a name; empty when it is missing.
std::string DirectoryKey(RunContext& ctx, std::string_view name) {
  std::optional<platform::HostIdentity> place = ctx.files.PlaceOf(name);
  if (!place) return {};
  place->newName.clear();
  return HostKey(ctx, name, place);
}

// Syncs each directory that holds one of the first `count` names once. A failure counts as a
// failed write: at once when `stop`, otherwise the first is given back and the rest go on.
platform::Status SyncDirectories(RunContext& ctx, std::span<const std::string> names, std::size_t count,
                                 bool stop = true) {
  std::vector<std::string> directories;
  platform::Status first;
  for (std::size_t i = 0; i < count; ++i) {
    std::string directory = DirectoryKey(ctx, names[i]);
    if (std::find(directories.begin(), directories.end(), directory) != directories.end()) continue;
    directories.push_back(std::move(directory));
    platform::Status synced = ctx.files.SyncDirectory(names[i]);
    if (synced.Ok()) continue;
    if (stop) RuntimeFailure(ctx, std::move(synced).AsWriteFault());
    if (first.Ok()) first = std::move(synced).AsWriteFault();
  }
  return first;
}

// The order in which a run's sets go into place: the alias set at the end of its stage, the
// lists when they are written, the file index set last.
int PlaceOrder(OutputSet set) {
  switch (set) {
    case OutputSet::kAliasIndex: return 0;
    case OutputSet::kPasswordList: return 1;
    case OutputSet::kPathCheckList: return 2;
    case OutputSet::kFileIndex:
    case OutputSet::kNone: break;
  }
  return 3;
}

// A set's journal and the old files' second names: the final name's directory, a stem of
// their own, its extension.
constexpr std::string_view kJournalStem = "$EJ";
constexpr std::string_view kBackupStem = "$EB";
constexpr std::string_view kJournalHeader = "TIMBREL SET";

std::string StemName(std::string_view finalName, std::string_view stem) {
  const platform::SplitName split = platform::SplitPath(FinalName(finalName));
  std::string name = DirectoryWithSeparator(split.directory) + std::string(stem) + split.extension;
  if (name.size() > kTemporaryNameCapacity) name.resize(kTemporaryNameCapacity);
  return name;
}

struct JournalEntry {
  std::string temporary, finalName;
  std::string backup;  // the old file's second name; empty when there was none
};

// Beside the set's first database that is a file; empty when all go to NUL.
std::string JournalOf(std::span<const std::string> targets) {
  for (const std::string& target : targets)
    if (!platform::IsNullDevice(target)) return StemName(target, kJournalStem);
  return {};
}

void RemoveBackups(RunContext& ctx, std::span<const JournalEntry> entries) {
  for (const JournalEntry& e : entries)
    if (!e.backup.empty()) (void)ctx.files.Delete(e.backup);
}

// Written and synced whole, or the run stops with the set old (`undo` runs first).
template <typename Undo>
void WriteJournal(RunContext& ctx, const std::string& journal, std::span<const JournalEntry> entries, Undo undo) {
  platform::TextWriter writer;
  platform::Status written = writer.Create(ctx.files, journal, true);
  if (written.Ok()) written = writer.WriteLine(kJournalHeader);
  for (const JournalEntry& e : entries)
    if (written.Ok()) written = writer.WriteLine(e.temporary + "|" + e.finalName + "|" + e.backup);
  if (written.Ok()) written = writer.Sync();
  if (platform::Status closed = writer.Close(); written.Ok()) written = std::move(closed);
  if (written.Ok()) return;
  undo();
  (void)ctx.files.Delete(journal);
  RuntimeFailure(ctx, written);
}

// The entries of a journal; empty when it cannot be read or is not one.
std::vector<JournalEntry> ReadJournal(RunContext& ctx, const std::string& journal) {
  std::vector<JournalEntry> entries;
  platform::TextReader reader;
  if (!reader.Open(ctx.files, journal).Ok()) return entries;
  std::string line;
  if (!reader.ReadLine(line) || line != kJournalHeader) return entries;
  while (reader.ReadLine(line)) {
    const std::size_t a = line.find('|');
    const std::size_t b = a == std::string::npos ? a : line.find('|', a + 1);
    if (b == std::string::npos) return {};
    entries.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  if (!reader.Error().Ok()) return {};
  return entries;
}

// The first `renamed` entries put back as they were: the old file from its second name, a
// database that had none back to its temporary name. False when a step failed.
bool RollBack(RunContext& ctx, std::span<const JournalEntry> entries, std::size_t renamed) {
  bool whole = true;
  for (std::size_t i = 0; i < renamed; ++i) {
    const JournalEntry& e = entries[i];
    if (platform::IsNullDevice(e.finalName)) continue;
    const platform::Status back = e.backup.empty() ? ctx.files.Rename(e.finalName, e.temporary)
                                                   : ctx.files.Rename(e.backup, e.finalName);
    whole = whole && back.Ok();
  }
  return whole;
}

// A set a kill or a power loss left between its renames, made whole: completed from its
// temporaries, which were synced before the journal was written, when each entry has either
// its temporary or its final name; otherwise the old files come back from their second names.
// A set whose renames were all made (the journal outlived them: a kill, or a loss before its
// removal was durable) is found in place and left as it is.
enum class Made { kInPlace, kCompleted, kRestored };

Made MakeWhole(RunContext& ctx, std::span<const JournalEntry> entries) {
  bool complete = true, renamed = false;
  for (const JournalEntry& e : entries)
    if (!platform::IsNullDevice(e.finalName) && !FileExists(ctx, e.temporary) && !FileExists(ctx, e.finalName))
      complete = false;
  for (const JournalEntry& e : entries) {
    if (platform::IsNullDevice(e.finalName)) continue;
    if (complete) {
      if (FileExists(ctx, e.temporary)) {
        Check(ctx, ctx.files.Rename(e.temporary, e.finalName));
        renamed = true;
      }
    } else {
      if (!e.backup.empty() && FileExists(ctx, e.backup)) Check(ctx, ctx.files.Rename(e.backup, e.finalName));
      else if (e.backup.empty() && !FileExists(ctx, e.temporary) && FileExists(ctx, e.finalName))
        Check(ctx, ctx.files.Delete(e.finalName));  // new, where there was no old one
      if (FileExists(ctx, e.temporary)) (void)ctx.files.Delete(e.temporary);
    }
  }
  std::vector<std::string> placed;
  for (const JournalEntry& e : entries) {
    if (!e.backup.empty() && FileExists(ctx, e.backup)) (void)ctx.files.Delete(e.backup);
    if (!platform::IsNullDevice(e.finalName)) placed.push_back(e.finalName);
  }
  (void)SyncDirectories(ctx, placed, placed.size());
  return !complete ? Made::kRestored : renamed ? Made::kCompleted : Made::kInPlace;
}

void ReportName(RunContext& ctx, const std::string& text) {
  WriteMessage(ctx, colour::kError, text);
  WriteLog(ctx, LogKind::kProblem, text);
}

}  // namespace

std::string TemporaryName(std::string_view finalName) {
  // The NUL device needs no temporary file: nothing written to it is ever seen.
  if (platform::IsNullDevice(finalName)) return std::string(FinalName(finalName));
  const platform::SplitName split = platform::SplitPath(FinalName(finalName));
  std::string name = DirectoryWithSeparator(split.directory) + "$EM" + split.extension;
  if (name.size() > kTemporaryNameCapacity) name.resize(kTemporaryNameCapacity);
  return name;
}

std::string ListTemporaryName(std::string_view finalName, std::string_view stem) {
  if (platform::IsNullDevice(finalName)) return std::string(FinalName(finalName));
  const std::string_view name = FinalName(finalName);
  const std::size_t slash = name.find_last_of("\\/:");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const platform::SplitName split = platform::SplitPath(name.substr(nameStart));
  return DirectoryWithSeparator(name.substr(0, nameStart)) + std::string(stem) + split.extension;
}

void ReplaceSet(RunContext& ctx, std::span<const std::string> finalNames, std::span<const std::string_view> settings) {
  ctx.screen.Flush();  // what the stage said is out before the syncs, which may take a while
  std::vector<std::string> targets, temporaries;
  for (const std::string& name : finalNames) {
    targets.emplace_back(FinalName(name));
    temporaries.push_back(TemporaryName(targets.back()));
  }

  std::vector<OldDatabase> olds;
  for (const std::string& target : targets) olds.push_back(OpenOldDatabase(ctx, target));
  for (std::size_t i = 0; i < targets.size(); ++i) ctx.files.CarryOwnership(temporaries[i], targets[i], false);

  // The old files stay reachable under a second name, and the journal names every step,
  // until the set is in place: a failed rename, or the next run after a kill, can make the
  // set wholly old or wholly new again.
  std::vector<JournalEntry> entries;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    JournalEntry entry{temporaries[i], targets[i], {}};
    if (olds[i].exists && !platform::IsNullDevice(targets[i])) {
      const std::string backup = StemName(targets[i], kBackupStem);
      (void)ctx.files.Delete(backup);  // an earlier run's, if any
      bool unsupported = false;
      const platform::Status linked = ctx.files.Link(targets[i], backup, unsupported);
      if (linked.Ok()) {
        entry.backup = backup;
      } else if (!unsupported) {
        RemoveBackups(ctx, entries);
        RuntimeFailure(ctx, linked);
      }
      // A file system without hard links keeps no backup; the set goes in as before.
    }
    entries.push_back(std::move(entry));
  }
  const std::string journal = JournalOf(targets);
  if (!journal.empty()) WriteJournal(ctx, journal, entries, [&] { RemoveBackups(ctx, entries); });
  // The temporaries' names, the backups and the journal are durable before any final name
  // changes; a directory that cannot be synced stops the run here, with the set still old. The
  // journal's directory goes last: a journal that a power loss leaves finds in every directory
  // the temporaries not yet renamed.
  std::vector<std::string> journalLast = targets;
  if (!journal.empty()) {
    const std::string journalDirectory = DirectoryKey(ctx, journal);
    std::stable_partition(journalLast.begin(), journalLast.end(),
                          [&](const std::string& target) { return DirectoryKey(ctx, target) != journalDirectory; });
  }
  if (const platform::Status synced = SyncDirectories(ctx, journalLast, journalLast.size(), false); !synced.Ok()) {
    RemoveBackups(ctx, entries);
    if (!journal.empty()) (void)ctx.files.Delete(journal);
    RuntimeFailure(ctx, synced);
  }

  // Nothing between the renames: each one replaces its old database in one step.
  std::vector<std::pair<std::string, std::string>> moves;
  for (std::size_t i = 0; i < targets.size(); ++i) moves.emplace_back(temporaries[i], targets[i]);
  std::size_t renamed = 0;
  platform::Status failure = ctx.files.RenameAll(moves, renamed);

  // The names are in place; only a power loss before this sync could undo them.
  if (failure.Ok()) failure = SyncDirectories(ctx, targets, renamed, false);
  if (!failure.Ok()) {
    // The report names what failed, not what putting the old set back met.
    const bool restored = RollBack(ctx, entries, renamed);
    if (restored) RemoveBackups(ctx, std::span(entries).subspan(renamed));
    if (restored) (void)SyncDirectories(ctx, targets, targets.size(), false);
    if (restored && !journal.empty()) (void)ctx.files.Delete(journal);
    for (OldDatabase& old : olds) (void)old.file.Close();
    StopWhy why;
    if (!restored) why.advice = "the set could not be put back; the next run completes or restores it first";
    RuntimeFailure(ctx, failure, std::move(why));
  }
  for (std::size_t i = 0; i < targets.size(); ++i)
    ctx.statistics.replaced.push_back({i < settings.size() ? settings[i] : std::string_view(), targets[i]});
  for (OldDatabase& old : olds) old.file.Close();  // the old files' blocks are freed only now
  // The set is in place; what is left of the journal or a backup the next run clears.
  platform::Status removal;
  for (const JournalEntry& entry : entries)
    if (platform::Status removed = entry.backup.empty() ? platform::Status() : ctx.files.Delete(entry.backup);
        !removed.Ok() && removal.Ok())
      removal = std::move(removed);
  if (!journal.empty())
    if (platform::Status removed = ctx.files.Delete(journal); !removed.Ok() && removal.Ok())
      removal = std::move(removed);
  Check(ctx, removal);

  if (ctx.options.DebugMode) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (olds[i].exists)
        WriteLog(ctx, LogKind::kDebug, "Delete " + targets[i] + " - Request: " + NumberText(olds[i].waits));
      WriteLog(ctx, LogKind::kDebug, "Rename " + temporaries[i] + " to " + targets[i]);
    }
  }
}

void ReplaceFile(RunContext& ctx, std::string_view finalName) {
  const std::string names[] = {std::string(finalName)};
  ReplaceSet(ctx, names);
}

PendingDatabases::PendingDatabases(const RunOptions& o, const ServerSettings& s) {
  const Switches given = Given(o);
  for (const Output& entry : kCatalogue) {
    if ((entry.writtenBy & given) == 0) continue;
    const std::string_view name = OutputName(entry, o, s);
    outputs_.push_back({&entry, std::string(FinalName(name)),
                        entry.record == Record::kLines ? ListTemporaryName(name, entry.stem) : TemporaryName(name)});
  }
  cutNames_.insert(cutNames_.end(), s.CutKeys.begin(), s.CutKeys.end());
  cutNames_.insert(cutNames_.end(), o.CutSwitches.begin(), o.CutSwitches.end());
}

void PendingDatabases::Claim(RunContext& ctx) {
  CheckNames(ctx);
  WaitForOtherRuns(ctx);
}

void PendingDatabases::CheckNames(RunContext& ctx) const {
  bool refused = false;
  for (const PendingOutput& out : outputs_) {
    if (std::find(cutNames_.begin(), cutNames_.end(), out.entry->setting) == cutNames_.end()) continue;
    const bool isSwitch = out.entry->setting.starts_with('-');
    ReportName(ctx, isSwitch ? std::string(out.entry->setting) + " file name is longer than 79 characters"
                             : std::string(out.entry->setting) + " in KEM.CFG is longer than 67 characters");
    refused = true;
  }
  // Nothing of the BBS may be written, and a device other than NUL is no file.
  for (const PendingOutput& out : outputs_) {
    const std::string refusal = OutputRefusal(ctx, out.entry->setting, out.finalName);
    if (refusal.empty()) continue;
    ReportName(ctx, refusal);
    refused = true;
  }
  if (refused) ExitWithError(ctx, 1);

  // The alias set is in place before the others are created: only they exist together.
  auto together = [](const PendingOutput& a, const PendingOutput& b) {
    return (a.entry->set == OutputSet::kAliasIndex) == (b.entry->set == OutputSet::kAliasIndex);
  };
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const PendingOutput& a = outputs_[i];
    if (platform::IsNullDevice(a.finalName)) continue;  // any number of outputs may go there
    const std::string finalName = FileKey(ctx, a.finalName);
    const std::string temporary = TemporaryKey(ctx, a.temporaryName);
    for (std::size_t j = i + 1; j < outputs_.size(); ++j) {
      const PendingOutput& b = outputs_[j];
      if (platform::IsNullDevice(b.finalName)) continue;
      const std::string pair = std::string(a.entry->setting) + " and " + std::string(b.entry->setting);
      if (FileKey(ctx, b.finalName) == finalName) {
        ReportName(ctx, pair + " share the file " + a.finalName);
        refused = true;
      } else if (together(a, b) && TemporaryKey(ctx, b.temporaryName) == temporary) {
        ReportName(ctx, pair + " share the temporary file " + a.temporaryName);
        refused = true;
      }
    }
  }
  if (refused) ExitWithError(ctx, 1);
}

// Two runs writing into one directory would mix their sets: the later one waits for the
// earlier, as for a locked file. The directories are taken in one order, so that two runs
// never each hold what the other waits for.
void PendingDatabases::WaitForOtherRuns(RunContext& ctx) {
  std::vector<std::pair<std::string, std::string>> directories;  // identity, a name in it
  for (const PendingOutput& out : outputs_) {
    std::string identity = DirectoryKey(ctx, out.finalName);
    if (identity.empty()) continue;  // its creation reports the missing directory
    directories.emplace_back(std::move(identity), out.finalName);
  }
  std::sort(directories.begin(), directories.end());
  directories.erase(std::unique(directories.begin(), directories.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    directories.end());
  for (const auto& [identity, name] : directories)
    if (!HoldDirectoryForRun(ctx, name)) ExitWithError(ctx, 2);
}

std::vector<std::string> PendingDatabases::InterruptedSets(RunContext& ctx) const {
  std::vector<std::string> journals;
  for (const PendingOutput& out : outputs_) {
    if (out.entry->record == Record::kLines) continue;  // a list is renamed alone, with no journal
    if (platform::IsNullDevice(out.finalName)) continue;
    const std::string journal = StemName(out.finalName, kJournalStem);
    if (std::find(journals.begin(), journals.end(), journal) != journals.end()) continue;
    if (FileExists(ctx, journal)) journals.push_back(journal);
  }
  return journals;
}

void PendingDatabases::Recover(RunContext& ctx) {
  for (const std::string& journal : InterruptedSets(ctx)) {
    const std::vector<JournalEntry> entries = ReadJournal(ctx, journal);
    std::string names;
    for (const JournalEntry& e : entries) names += (names.empty() ? "" : ", ") + e.finalName;
    if (entries.empty()) {
      Warn(ctx, journal + " is no journal this program can read; it is left as it is");
      continue;
    }
    const Made made = MakeWhole(ctx, entries);
    Check(ctx, ctx.files.Delete(journal));
    (void)ctx.files.SyncDirectory(journal);
    const std::string what =
        made == Made::kInPlace ? "Found the set " + names + " in place; removed the journal an earlier run left of it"
                               : (made == Made::kCompleted ? "Completed the set " : "Restored the old set ") + names +
                                     ", left between its renames by an earlier run";
    WriteLog(ctx, LogKind::kProblem, what);
    Warn(ctx, what);
  }
}

PendingOutput& PendingDatabases::Find(std::string_view setting) {
  for (PendingOutput& out : outputs_)
    if (out.entry->setting == setting) return out;
  throw std::logic_error("no output " + std::string(setting) + " in this run");
}

const PendingOutput& PendingDatabases::Find(std::string_view setting) const {
  return const_cast<PendingDatabases*>(this)->Find(setting);
}

const std::string& PendingDatabases::TemporaryNameOf(std::string_view setting) const {
  return Find(setting).temporaryName;
}

bool PendingDatabases::Create(RunContext& ctx, platform::RecordFile& file, std::string_view setting) {
  PendingOutput& out = Find(setting);
  {
    platform::SharedFile empty;
    Check(ctx, empty.CreateFresh(ctx.files, out.temporaryName));
    out.created = true;
    if (platform::Status closed = empty.Close(); !closed.Ok()) RuntimeFailure(ctx, std::move(closed).AsWriteFault());
  }
  const auto recordSize = static_cast<std::uint16_t>(RecordSize(out.entry->record));
  return OpenShared(ctx, file, recordSize, platform::OpenMode::kReadWriteDenyAll, out.temporaryName);
}

void PendingDatabases::CreateList(RunContext& ctx, platform::TextWriter& writer, std::string_view setting) {
  PendingOutput& out = Find(setting);
  Check(ctx, writer.Create(ctx.files, out.temporaryName, out.entry->ownerOnly));
  out.created = true;
}

namespace {

// Whether a temporary file holds the bytes of the file in place, byte for byte.
bool SameBytes(RunContext& ctx, const PendingOutput& out) {
  if (platform::IsNullDevice(out.finalName)) return false;
  platform::SharedFile placed, made;
  if (placed.Open(ctx.files, out.finalName, platform::OpenMode::kReadDenyNone) != dos::kOk ||
      made.Open(ctx.files, out.temporaryName, platform::OpenMode::kReadDenyNone) != dos::kOk)
    return false;
  const std::int64_t size = placed.Size();
  if (size < 0 || size != made.Size()) return false;
  // Side by side, a piece at a time: a set is as large as the base's descriptions. A read
  // that fails counts as a difference, and the set is replaced.
  constexpr std::size_t kPiece = tuning::kComparedAtOnce;
  std::atomic<bool> differ{false};
  platform::SideBySide(static_cast<std::size_t>((size + kPiece - 1) / kPiece), [&](std::size_t from, std::size_t to) {
    std::vector<std::uint8_t> a(kPiece), b(kPiece);
    for (std::size_t p = from; p < to && !differ.load(std::memory_order_relaxed); ++p) {
      const std::int64_t at = static_cast<std::int64_t>(p * kPiece);
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, size - at));
      if (!placed.ReadWithin(at, std::span(a.data(), n)) || !made.ReadWithin(at, std::span(b.data(), n)) ||
          std::memcmp(a.data(), b.data(), n) != 0)
        differ = true;
    }
  }, 4);
  return !differ;
}

}  // namespace

void PendingDatabases::Replace(RunContext& ctx, OutputSet set) {
  // A set that comes out as it stands in place stays there: no rename window, and the server
  // keeps the files it holds open.
  std::vector<PendingOutput*> members;
  for (PendingOutput& out : outputs_)
    if (out.entry->set == set) members.push_back(&out);
  if (!members.empty() && std::all_of(members.begin(), members.end(), [&](const PendingOutput* out) {
        return out->created && SameBytes(ctx, *out);
      })) {
    std::vector<std::string> temporaries;
    for (PendingOutput* out : members) {
      temporaries.push_back(out->temporaryName);
      out->created = false;
    }
    ctx.files.DeleteSideBySide(temporaries);  // what cannot be removed the next run makes anew
    WriteLog(ctx, LogKind::kProgress, members.front()->finalName + (members.size() > 1 ? " and the rest of its set unchanged, not replaced"
                                                                          : " unchanged, not replaced"));
    return;
  }
  const bool lists = !members.empty() && members.front()->entry->record == Record::kLines;
  std::vector<std::string> finalNames;
  std::vector<std::string_view> settings;
  for (PendingOutput& out : outputs_) {
    if (out.entry->set != set) continue;
    settings.push_back(out.entry->setting);
    if (lists) {
      ctx.files.CarryOwnership(out.temporaryName, out.finalName, out.entry->ownerOnly);
      Check(ctx, ctx.files.Rename(out.temporaryName, out.finalName));
      (void)SyncDirectories(ctx, std::span(&out.finalName, 1), 1);
      out.created = false;
      finalNames.push_back(out.finalName);
      break;
    }
    finalNames.push_back(out.finalName);
  }
  if (!lists) ReplaceSet(ctx, finalNames, settings);
  for (PendingOutput& out : outputs_)
    if (out.entry->set == set) out.created = false;
  // A signal that came while the set went into place counts now, when a set is still to come;
  // after the last one, the work is done and the run ends as usual.
  const bool later = std::any_of(outputs_.begin(), outputs_.end(),
                                 [&](const PendingOutput& out) { return PlaceOrder(out.entry->set) > PlaceOrder(set); });
  if (later) {
    std::string placed;
    for (const std::string& name : finalNames) placed += (placed.empty() ? "" : ", ") + name;
    CheckStopSignal(ctx, placed);
  }
}

std::vector<std::string> PendingDatabases::CreatedTemporaries() const {
  std::vector<std::string> names;
  for (const PendingOutput& out : outputs_)
    if (out.created) names.push_back(out.temporaryName);
  return names;
}

void PendingDatabases::RemoveCreatedTemporaries(const platform::DosFileSystem& fs) noexcept {
  // Called while a stop unwinds, perhaps for want of memory: a removal that fails is left to
  // the next run, which makes the file anew.
  try {
    for (PendingOutput& out : outputs_) {
      if (!out.created) continue;
      out.created = false;
      (void)fs.Delete(out.temporaryName);
    }
  } catch (...) {
  }
}

}  // namespace timbrel
