// The state file is text, one entry a line, fields apart by tabs and the name last.
#include "run/state.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <fstream>
#include <sstream>

#include "frame/log.h"
#include "frame/run_context.h"
#include "index/replace.h"
#include "platform/dos_path.h"
#include "platform/host_files.h"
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

std::vector<std::string_view> Fields(std::string_view line, std::size_t count) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  fields.push_back(line);
  return fields;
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

std::optional<platform::FileStamp> StampNow(RunContext& ctx, const StateEntry& e) {
  return e.kind == StateEntry::kHostOutput ? platform::HostStamp(e.name) : ctx.files.Stamp(e.name);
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
  for (const StateEntry& e : state.entries) out << static_cast<char>(e.kind) << "\t" << StampText(e.stamp) << "\t" << e.name << "\n";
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
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // a cut file is no state
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (first) {
      if (line != kHeader) return std::nullopt;
      first = false;
      continue;
    }
    const std::string_view key = line.substr(0, line.find('\t'));
    if (key == "written") {
      state.written = std::string(Fields(line, 2)[1]);
    } else if (key == "arguments" || key == "environment") {
      const auto f = Fields(line, 2);
      if (f.size() != 2 || !Number(f[1], key == "arguments" ? state.arguments : state.environment)) return std::nullopt;
    } else if (key.size() == 1 && (key[0] == 's' || key[0] == 'o' || key[0] == 'h')) {
      const auto f = Fields(line, 7);
      if (f.size() != 7) return std::nullopt;
      StateEntry e;
      e.kind = static_cast<StateEntry::Kind>(key[0]);
      e.name = std::string(f[6]);
      if (f[1] != "-") {
        platform::FileStamp s;
        if (!Number(f[2], s.device) || !Number(f[3], s.inode) || !Number(f[4], s.size) || !Number(f[5], s.modified))
          return std::nullopt;
        s.directory = f[1] == "d";
        e.stamp = s;
      }
      state.entries.push_back(std::move(e));
    } else if (key == "changes") {
      const auto f = Fields(line, 6);
      RunChanges& c = state.changes;
      if (f.size() != 6 || !Number(f[2], c.total.added) || !Number(f[3], c.total.removed) ||
          !Number(f[4], c.total.changed) || !Number(f[5], c.unlisted))
        return std::nullopt;
      c.counted = f[1] == "1";
    } else if (key == "area") {
      const auto f = Fields(line, 6);
      AreaChanges a;
      if (f.size() != 6 || !Number(f[1], a.number) || !Number(f[2], a.counts.added) ||
          !Number(f[3], a.counts.removed) || !Number(f[4], a.counts.changed))
        return std::nullopt;
      a.name = std::string(f[5]);
      state.changes.areas.push_back(std::move(a));
    } else if (key == "change") {
      const auto f = Fields(line, 5);
      ListedChange l;
      if (f.size() != 5 || f[1].size() != 1 || !Number(f[3], l.area)) return std::nullopt;
      l.sign = f[1][0];
      l.index = std::string(f[2]);
      l.name = std::string(f[4]);
      state.changes.listed.push_back(std::move(l));
    } else {
      return std::nullopt;
    }
  }
  if (first) return std::nullopt;
  return state;
}

std::optional<std::string> NothingChangedSince(RunContext& ctx, std::string_view logName) {
  const std::string name = StateFileName(logName);
  if (name.empty()) return std::nullopt;
  const platform::DosFileSystem::Resolved found = ctx.files.Resolve(name);
  if (found.code != 0) return std::nullopt;
  std::ifstream in(found.hostPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::optional<RunState> state = DecodeState(text.str());
  if (!state || state->arguments != ArgumentsHash(ctx.options) || state->environment != EnvironmentHash(ctx))
    return std::nullopt;
  for (const StateEntry& e : state->entries)
    if (StampNow(ctx, e) != e.stamp) return std::nullopt;
  return state->written;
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
  for (const SeenFile& seen : ctx.seen)
    if (ctx.files.FullPath(seen.name) != log) state.entries.push_back({StateEntry::kSeen, seen.name, seen.stamp});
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
