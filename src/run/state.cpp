// The state file is text, one entry a line, fields apart by tabs and the name last.
#include "run/state.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "frame/log.h"
#include "frame/run_context.h"
#include "index/replace.h"
#include "platform/dos_path.h"
#include "platform/host_files.h"
#include "platform/side_by_side.h"
#include "text/strings.h"

namespace timbrel {

namespace {

constexpr std::string_view kHeader = "TIMBREL STATE 1";

std::uint64_t ArgumentsHash(const RunOptions& o) {
  std::uint64_t h = StableHash("arguments");
  for (const std::string& a : o.Arguments) h = StableHash(std::string_view("\0", 1), StableHash(a, h));
  return h;
}

// The variables that decide what the run reads and where it writes.
std::uint64_t EnvironmentHash(RunContext& ctx) {
  std::vector<std::string> names = {"EZY", "TASK"};
  for (char d = 'A'; d <= 'Z'; ++d) names.push_back(std::string("TIMBREL_DRIVE_") + d);
  std::uint64_t h = StableHash("environment");
  for (const std::string& name : names) {
    const std::optional<std::string> value = ctx.system.GetEnv(name);
    h = StableHash(value ? "=" + *value : std::string("-"), StableHash(name, h));
  }
  return h;
}

std::string Now(RunContext& ctx) {
  const platform::DateTime t = ctx.system.Now();
  return ZeroPadded(t.year, 4) + "-" + TwoDigits(static_cast<std::uint16_t>(t.month)) + "-" +
         TwoDigits(static_cast<std::uint16_t>(t.day)) + " " + TwoDigits(static_cast<std::uint16_t>(t.hour)) + ":" +
         TwoDigits(static_cast<std::uint16_t>(t.minute)) + ":" + TwoDigits(static_cast<std::uint16_t>(t.second));
}

// The fields of a line apart by tabs, the last taking the rest of it; false when there are fewer.
template <std::size_t N>
bool Split(std::string_view line, std::array<std::string_view, N>& fields) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  fields[N - 1] = line;
  return true;
}

template <typename T>
bool Number(std::string_view text, T& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

std::string StampText(const std::optional<platform::FileStamp>& s) {
  if (!s) return "-\t0\t0\t0\t0";
  return std::string(s->directory ? "d" : "f") + "\t" + std::to_string(s->device) + "\t" + std::to_string(s->inode) +
         "\t" + std::to_string(s->size) + "\t" + std::to_string(s->modified);
}

bool IsEntryLine(std::string_view line) {
  return line.size() >= 2 && line[1] == '\t' &&
         (line[0] == StateEntry::kSeen || line[0] == StateEntry::kMissing || line[0] == StateEntry::kOutput ||
          line[0] == StateEntry::kHostOutput);
}

// One entry line as it stands, its name a view into the line.
struct EntryLine {
  StateEntry::Kind kind = StateEntry::kSeen;
  std::string_view name;
  std::optional<platform::FileStamp> stamp;
  std::size_t directoryLength = 0;
};

bool ParseEntry(std::string_view line, EntryLine& e) {
  // A missing name's line has the length of its directory before the name.
  std::array<std::string_view, 8> f;
  if (!IsEntryLine(line)) return false;
  e.kind = static_cast<StateEntry::Kind>(line[0]);
  e.directoryLength = 0;
  if (e.kind == StateEntry::kMissing) {
    if (!Split(line, f) || !Number(f[6], e.directoryLength) || e.directoryLength == 0 ||
        e.directoryLength >= f[7].size() || f[1] != "d")
      return false;
    e.name = f[7];
  } else {
    std::array<std::string_view, 7> seven;
    if (!Split(line, seven)) return false;
    std::copy(seven.begin(), seven.end(), f.begin());
    e.name = seven[6];
  }
  e.stamp.reset();
  if (f[1] == "-") return true;
  platform::FileStamp st;
  if ((f[1] != "f" && f[1] != "d") || !Number(f[2], st.device) || !Number(f[3], st.inode) || !Number(f[4], st.size) ||
      !Number(f[5], st.modified))
    return false;
  st.directory = f[1] == "d";
  e.stamp = st;
  return true;
}

// The lines of `text`, each ended by '\n', into `state`; with `entryLines` the entries are left
// as lines there, for a caller that looks at them side by side. `header` stays true until the
// first line is read. False for a damaged state.
bool DecodeLines(std::string_view text, RunState& state, std::vector<std::string_view>* entryLines, bool& header) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (header) {
      if (line != kHeader) return false;
      header = false;
      continue;
    }
    if (IsEntryLine(line)) {
      if (entryLines != nullptr) {
        entryLines->push_back(line);
        continue;
      }
      EntryLine e;
      if (!ParseEntry(line, e)) return false;
      state.entries.push_back({e.kind, std::string(e.name), e.stamp, e.directoryLength});
      continue;
    }
    const std::string_view key = line.substr(0, line.find('\t'));
    if (key == "written") {
      std::array<std::string_view, 2> f;
      if (!Split(line, f)) return false;
      state.written = std::string(f[1]);
    } else if (key == "arguments" || key == "environment") {
      std::array<std::string_view, 2> f;
      if (!Split(line, f) || !Number(f[1], key == "arguments" ? state.arguments : state.environment)) return false;
    } else if (key == "changes") {
      std::array<std::string_view, 6> f;
      RunChanges& c = state.changes;
      if (!Split(line, f) || !Number(f[2], c.total.added) || !Number(f[3], c.total.removed) ||
          !Number(f[4], c.total.changed) || !Number(f[5], c.unlisted))
        return false;
      c.counted = f[1] == "1";
    } else if (key == "area") {
      std::array<std::string_view, 6> f;
      AreaChanges a;
      if (!Split(line, f) || !Number(f[1], a.number) || !Number(f[2], a.counts.added) ||
          !Number(f[3], a.counts.removed) || !Number(f[4], a.counts.changed))
        return false;
      a.name = std::string(f[5]);
      state.changes.areas.push_back(std::move(a));
    } else if (key == "change") {
      std::array<std::string_view, 5> f;
      ListedChange l;
      if (!Split(line, f) || f[1].size() != 1 || !Number(f[3], l.area)) return false;
      l.sign = f[1][0];
      l.index = std::string(f[2]);
      l.name = std::string(f[4]);
      state.changes.listed.push_back(std::move(l));
    } else {
      return false;
    }
  }
  return true;
}

std::optional<platform::FileStamp> StampNow(const RunContext& ctx, platform::DosFileSystem::Stamper& stamper,
                                            const EntryLine& e) {
  if (e.kind == StateEntry::kHostOutput) return platform::HostStamp(std::string(e.name));
  if (std::optional<platform::FileStamp> noted = ctx.notedStamps.Find(e.name)) return noted;
  return stamper.Stamp(e.name);
}

bool Holds(const RunContext& ctx, platform::DosFileSystem::Stamper& stamper, const EntryLine& e) {
  // A missing name whose directory is as it was is missing still; otherwise it is looked for.
  if (e.kind == StateEntry::kMissing)
    return stamper.Stamp(e.name.substr(0, e.directoryLength)) == e.stamp || !stamper.Stamp(e.name);
  return StampNow(ctx, stamper, e) == e.stamp;
}

// Whether every entry is as it stands now. They are looked at side by side, and the first that
// differs ends the looks; a damaged line is no state either.
bool EntriesHold(RunContext& ctx, const std::vector<std::string_view>& entries) {
  constexpr std::size_t kEntriesForEach = 256;
  std::atomic<bool> differs{false};
  platform::SideBySide(
      entries.size(),
      [&](std::size_t from, std::size_t to) {
        platform::DosFileSystem::Stamper stamper(ctx.files);
        EntryLine e;
        for (std::size_t i = from; i < to && !differs.load(std::memory_order_relaxed); ++i)
          if (!ParseEntry(entries[i], e) || !Holds(ctx, stamper, e)) differs = true;
      },
      kEntriesForEach);
  return !differs;
}

std::string HostPathOf(RunContext& ctx, const std::string& name) { return ctx.files.ResolveForCreate(name).hostPath; }

}  // namespace

std::string StateFileName(std::string_view logName) {
  if (logName.empty() || platform::IsNullDevice(logName)) return {};
  const std::size_t cut = logName.find_last_of("\\/:");
  const std::size_t dot = logName.rfind('.');
  std::string name(dot != std::string_view::npos && (cut == std::string_view::npos || dot > cut) ? logName.substr(0, dot)
                                                                                                 : logName);
  name += ".STA";
  // A log that is itself called so keeps its state under another extension.
  if (UpperCase(name) == UpperCase(logName)) name.back() = '$';
  return name;
}

std::string EncodeState(const RunState& state) {
  std::ostringstream out;
  out << kHeader << "\n";
  out << "written\t" << state.written << "\n";
  out << "arguments\t" << state.arguments << "\n";
  out << "environment\t" << state.environment << "\n";
  for (const StateEntry& e : state.entries) {
    out << static_cast<char>(e.kind) << "\t" << StampText(e.stamp) << "\t";
    if (e.kind == StateEntry::kMissing) out << e.directoryLength << "\t";
    out << e.name << "\n";
  }
  const RunChanges& c = state.changes;
  out << "changes\t" << (c.counted ? 1 : 0) << "\t" << c.total.added << "\t" << c.total.removed << "\t"
      << c.total.changed << "\t" << c.unlisted << "\n";
  for (const AreaChanges& a : c.areas)
    out << "area\t" << a.number << "\t" << a.counts.added << "\t" << a.counts.removed << "\t" << a.counts.changed
        << "\t" << a.name << "\n";
  for (const ListedChange& l : c.listed) out << "change\t" << l.sign << "\t" << l.index << "\t" << l.area << "\t" << l.name << "\n";
  return out.str();
}

std::optional<RunState> DecodeState(std::string_view text) {
  RunState state;
  bool header = true;
  // A cut file is no state.
  if (!text.ends_with('\n') || !DecodeLines(text, state, nullptr, header) || header) return std::nullopt;
  return state;
}

std::optional<std::string> NothingChangedSince(RunContext& ctx, std::string_view logName) {
  // The stamps noted with the file base's files serve this check alone, and go with it.
  struct Forget {
    NotedStamps& noted;
    ~Forget() { noted = {}; }
  } forget{ctx.notedStamps};
  const std::string name = StateFileName(logName);
  if (name.empty()) return std::nullopt;
  const platform::DosFileSystem::Resolved found = ctx.files.Resolve(name);
  if (found.code != 0) return std::nullopt;
  std::ifstream in(found.hostPath, std::ios::binary);
  if (!in) return std::nullopt;
  const std::uint64_t arguments = ArgumentsHash(ctx.options), environment = EnvironmentHash(ctx);
  // A large file base's state holds a hundred thousand entries and more, megabytes: it is read
  // a piece at a time, each piece's entries looked at before the next is read.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  // No more room than the file takes: each new page of it costs the kernel a fault.
  std::error_code sizeUnknown;
  const std::uintmax_t size = std::filesystem::file_size(found.hostPath, sizeUnknown);
  const std::size_t readSize = sizeUnknown || size >= kPiece ? kPiece : static_cast<std::size_t>(size) + 1;
  RunState state;
  bool header = true;
  std::string piece;  // what is left of the one before, then what is read
  std::vector<std::string_view> entries;
  while (in) {
    const std::size_t left = piece.size();
    piece.resize(left + readSize);
    in.read(piece.data() + left, static_cast<std::streamsize>(readSize));
    piece.resize(left + static_cast<std::size_t>(in.gcount()));
    const std::size_t lines = piece.rfind('\n') + 1;  // 0 when there is none
    entries.clear();
    if (!DecodeLines(std::string_view(piece).substr(0, lines), state, &entries, header)) return std::nullopt;
    // The switches and the environment come first: the state of other ones is looked at no further.
    if (!entries.empty() && (state.arguments != arguments || state.environment != environment)) return std::nullopt;
    if (!EntriesHold(ctx, entries)) return std::nullopt;
    piece.erase(0, lines);
  }
  if (in.bad() || !piece.empty() || header || state.arguments != arguments || state.environment != environment)
    return std::nullopt;
  return state.written;
}

void ForgetState(RunContext& ctx, std::string_view logName) {
  if (const std::string name = StateFileName(logName); !name.empty()) (void)ctx.files.Delete(name);
}

void KeepState(RunContext& ctx, std::string_view logName, const PendingDatabases& pending) {
  const std::string name = StateFileName(logName);
  if (name.empty()) return;
  RunState state;
  state.written = Now(ctx);
  state.arguments = ArgumentsHash(ctx.options);
  state.environment = EnvironmentHash(ctx);
  // The log grows with every run, the no-op one too: it is no input.
  const std::string log = ctx.files.FullPath(logName);
  for (const SeenFile& seen : ctx.seen) {
    if (ctx.files.FullPath(seen.name) == log) continue;
    // A missing name is known by the directory that would hold it: looked for again, it would
    // have the check read that directory, or the one above all the areas' for a directory gone.
    const std::optional<platform::DosFileSystem::Absence> absence =
        seen.stamp ? std::nullopt : ctx.files.AbsenceOf(seen.name);
    if (absence) state.entries.push_back({StateEntry::kMissing, seen.name, absence->stamp, absence->directoryLength});
    else state.entries.push_back({StateEntry::kSeen, seen.name, seen.stamp});
  }
  for (const PendingOutput& out : pending.Outputs()) {
    if (platform::IsNullDevice(out.finalName)) continue;
    state.entries.push_back({StateEntry::kOutput, out.finalName, ctx.files.Stamp(out.finalName)});
  }
  for (const std::string* host : {&ctx.options.FilesListFile, &ctx.options.FilesHtmlFile})
    if (!host->empty()) state.entries.push_back({StateEntry::kHostOutput, *host, platform::HostStamp(*host)});
  for (const StateEntry& e : state.entries)
    if (e.name.find_first_of("\t\n") != std::string::npos) return;  // a name the state cannot hold
  state.changes = ctx.statistics.changes;

  const std::string hostPath = HostPathOf(ctx, name);
  platform::HostFileWriter writer;
  int e = hostPath.empty() ? ENOENT : writer.Create(hostPath);
  if (e == 0) {
    writer.Write(EncodeState(state));
    e = writer.Commit();
  }
  if (e != 0) Warn(ctx, "the state file " + name + " could not be written: " + std::strerror(e));
}

}  // namespace timbrel
