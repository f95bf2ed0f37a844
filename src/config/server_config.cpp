// KEM.CFG: finding the file and reading its keys into ServerSettings, opening the log and
// reading the path and alias lists on the way.
#include "config/server_config.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/bbs_system.h"
#include "config/alias_list.h"
#include "config/path_list.h"
#include "frame/cursor.h"
#include "frame/exits.h"
#include "frame/log.h"
#include "frame/read_files.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "text/pstring.h"
#include "text/strings.h"
#include "text/words.h"

namespace timbrel {

namespace {

constexpr std::size_t kMaxVariableName = 20;
// A 255-character text holds at most 63 markers ("$%%$" is the shortest); values that keep
// bringing markers back are cut off after this many replacements.
constexpr int kMaxExpansions = 64;

// Every key the program reads beside the file settings; the server reads many more, which are
// skipped without a word.
constexpr std::array<std::string_view, 5> kOtherKeys = {"EZYALLOWOFFLINE", "EZYDLSEC", "EZYLIST", "ALIASLIST",
                                                        "ALIAS"};

constexpr auto kKeys = [] {
  std::array<std::string_view, kFileSettings.size() + kOtherKeys.size()> keys{};
  std::size_t n = 0;
  for (const FileSetting& s : kFileSettings) keys[n++] = s.key;
  for (std::string_view key : kOtherKeys) keys[n++] = key;
  return keys;
}();

// The key a word of letters misspells: one letter away, or two when both have seven letters or
// more, so that the server's own short keys are not taken for typing errors.
std::string_view MisspeltKey(std::string_view word) {
  if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return {};
  std::string_view nearest;
  std::size_t best = 3;
  for (std::string_view key : kKeys) {
    if (key == word) return {};
    const std::size_t allowed = std::min(word.size(), key.size()) >= 7 ? 2 : 1;
    const std::size_t distance = EditDistance(word, key);
    if (distance <= allowed && distance < best) {
      nearest = key;
      best = distance;
    }
  }
  return nearest;
}

// An ALIAS line whose number or path is missing: its words are taken one place off.
void WarnOfIncompleteAlias(RunContext& ctx, std::string_view where, const std::string& line, std::uint8_t n) {
  const bool number = TextToInt(ExtractWord(2, 1, line)) >= 0;
  const bool path = n >= 4;
  if (number && path) return;
  const std::string missing = !number && !path ? "number and path" : !number ? "number" : "path";
  Warn(ctx, std::string(where) + ": ALIAS line without its " + missing + ": " + TrimLeft(TrimRight(line)));
}

void ApplyLine(RunContext& ctx, const BbsSystem& bbs, const std::string& line, std::string_view where,
               ServerConfig& config) {
  const std::uint8_t n = WordCount(line);
  const std::string key = ExtractWord(1, 1, line);
  // Words part at blanks only: "DATABASE<tab>C:\..." is one word, and the line sets nothing.
  if (const std::size_t tab = key.find('\t'); tab != std::string::npos)
    if (const std::string_view before = std::string_view(key).substr(0, tab);
        std::find(kKeys.begin(), kKeys.end(), before) != kKeys.end())
      Warn(ctx, std::string(where) + ": key " + std::string(before) +
                    " is followed by a tab, which does not part words: the line is not read");
  if (n < 2) return;
  const std::string value = ExtractWord(2, 1, line);
  ServerSettings& s = config.settings;
  if (const std::string_view meant = MisspeltKey(key); !meant.empty())
    Warn(ctx, std::string(where) + ": key " + key + " is not read; did you mean " + std::string(meant) + "?");

  if (key == "LOGFILE") {
    const std::string expanded = ExpandEnvironment(ctx, value);
    s.LOGFILE.Assign(expanded);
    if (ctx.log.open) return;
    // A cut name would put the log where nobody looks for it.
    if (expanded.size() > s.LOGFILE.kCapacity) {
      WriteMessage(ctx, colour::kError, "LOGFILE in KEM.CFG is longer than 67 characters");
      ExitWithError(ctx, 1);
    }
    if (!ctx.log.neverOpen) {
      if (const std::string refusal = OutputRefusal(ctx, "LOGFILE", s.LOGFILE); !refusal.empty()) {
        WriteMessage(ctx, colour::kError, refusal);
        ExitWithError(ctx, 1);
      }
    }
    if (!OpenLog(ctx, s.LOGFILE, bbs.VersionText(), bbs.TaskNumber)) ExitWithError(ctx, 2);
    return;
  }
  for (const FileSetting& k : kFileSettings) {
    if (key == k.key) {
      (s.*k.value).Assign(value);
      if (value.size() > (s.*k.value).kCapacity) s.CutKeys.push_back(k.key);
      return;
    }
  }
  if (key == "EZYALLOWOFFLINE") {
    const std::string_view head = Cut(value, 3);
    if (head == "ON") s.EZYALLOWOFFLINE = true;
    else if (head == "OFF") s.EZYALLOWOFFLINE = false;
  } else if (key == "EZYDLSEC") {
    s.EZYDLSEC.Assign(value);
    s.EzyDlSecGiven = true;
  } else if (key == "EZYLIST") {
    if (ctx.options.CompileIndices) {
      if (const platform::Status read = ReadPathList(ctx, value, config.pathList); read.Ok()) {
        config.PathListLoaded = true;
      } else {
        const platform::FileFailure* failure = read.Failure();
        config.missingPathLists.emplace_back(UpperCase(Cut(value, kMaxText)),
                                             failure ? platform::Describe(*failure) : std::string());
      }
    }
  } else if (key == "ALIASLIST") {
    if (ctx.options.CompileAliasIndex && ReadAliasList(ctx, value, config.aliasList))
      config.AliasListLoaded = true;
  } else if (key == "ALIAS") {
    if (!ctx.options.CompileAliasIndex) return;
    WarnOfIncompleteAlias(ctx, where, line, n);
    AddConfigAlias(ctx, BlankWords(line), config.aliasList);
  }
}

// The path and alias lists that KEM.CFG names are files the run reads before the log, named
// anywhere in the file, is opened: they are known first, so that the log cannot be one.
void NoteListFiles(RunContext& ctx, const std::string& configName) {
  platform::TextReader reader;
  Check(ctx, reader.Open(ctx.files, configName));
  std::string line;
  while (reader.ReadLine(line)) {
    const std::string upper = UpperCase(line);
    if (WordCount(upper) < 2) continue;
    const std::string key = ExtractWord(1, 1, upper);
    const bool read = (key == "EZYLIST" && ctx.options.CompileIndices) ||
                      (key == "ALIASLIST" && ctx.options.CompileAliasIndex);
    if (!read) continue;
    const std::string list = ExtractWord(2, 1, upper);
    // By its place when it is not there yet: a log of that name, created at its LOGFILE line,
    // would otherwise be read as the list on the first run.
    NoteReadFile(ctx, list, key == "EZYLIST");
  }
  Check(ctx, reader.Error());
}

// Without any of its path lists the run would judge the areas by a wider method and admit
// those a list keeps out, so it stops before it writes anything; beside a list that was read,
// one that is missing only narrows what is admitted.
void ReportMissingPathLists(RunContext& ctx, const ServerConfig& config) {
  for (const auto& [name, hostWords] : config.missingPathLists)
    if (!hostWords.empty()) Warn(ctx, hostWords);
  if (config.missingPathLists.empty()) return;
  if (!config.PathListLoaded) StopNotFound(ctx, config.missingPathLists.front().first);
  for (const auto& [name, hostWords] : config.missingPathLists) {
    WriteLog(ctx, LogKind::kProblem, "PathList not found " + name);
    Warn(ctx, "the path list " + name + " is not there; the areas are judged by the lists that were read");
  }
}

}  // namespace

const PString<67>* SettingValue(const ServerSettings& settings, std::string_view key) {
  for (const FileSetting& s : kFileSettings)
    if (s.key == key) return &(settings.*s.value);
  return nullptr;
}

std::string ProgramDirectory(RunContext& ctx) {
  // The running program's own file; one outside every mapped drive has no DOS name, and the
  // empty directory then means the current one.
  const std::string name =
      ctx.files.DosNameOf(ctx.system.ProgramHostPath()).value_or(std::string());
  std::string directory = platform::SplitPath(Cut(name, 79)).directory;
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return directory;
}

std::string FindConfigFile(RunContext& ctx, std::uint8_t taskNumber, std::string_view baseName,
                           std::string_view extension) {
  const std::string ext(Cut(extension, 4));
  const std::string base(Cut(baseName, kMaxText));
  const std::string own = Text(base + NumberText(taskNumber) + "." + ext).Str();
  if (FileExists(ctx, own)) return own;
  const std::string plain = Text(base + "." + ext).Str();
  if (FileExists(ctx, plain)) return plain;
  return {};
}

std::string ExpandEnvironment(RunContext& ctx, std::string_view text) {
  std::string result(Cut(text, kMaxText));
  for (int round = 0; round < kMaxExpansions; ++round) {
    const std::size_t p = result.find("$%");
    const std::size_t q = result.find("%$");
    // No marker left, or markers that do not pair up: the rest stays as written.
    if (p == std::string::npos || q == std::string::npos || q < p + 2) break;
    const std::string name(Cut(std::string_view(result).substr(p + 2, q - p - 2), kMaxVariableName));
    const std::string value = ctx.system.GetEnv(name).value_or(std::string());
    result = result.substr(0, p) + value + result.substr(q + 2);
    result.resize(std::min(result.size(), kMaxText));
  }
  return result;
}

std::string MissingDirectoryText(const RunOptions& options) {
  return "the directory of KEM.CFG " + options.MissingHostDirectory + " does not exist";
}

void ReportConfigError(RunContext& ctx) {
  WriteMessage(ctx, colour::kError, "Error in KEM.CFG, one or more Paths are not set");
  WriteLog(ctx, LogKind::kProblem, "Path Error in KEM.CFG");
  ExitWithError(ctx, 1);
}

ServerConfig ReadServerConfig(RunContext& ctx, const BbsSystem& bbs) {
  ServerConfig config;
  ReadServerConfig(ctx, bbs, config);
  return config;
}

void ReadServerConfig(RunContext& ctx, const BbsSystem& bbs, ServerConfig& config) {
  config = ServerConfig{};
  const std::string& parameter = ctx.options.ConfigDirectory;
  const std::string directory = parameter.empty() ? ProgramDirectory(ctx) : parameter;
  const std::string name = FindConfigFile(ctx, bbs.TaskNumber, AddBackslash(directory) + "KEM", "CFG");
  if (name.empty()) {
    if (!ctx.options.ConfigHostDirectory.empty()) {
      Warn(ctx, ctx.options.ConfigHostDirectory + " lies on no mapped drive (see TIMBREL_DRIVE_<letter>)");
    } else if (!ctx.options.MissingHostDirectory.empty()) {
      Warn(ctx, MissingDirectoryText(ctx.options));
    } else {
      NameMissingFile(ctx, AddBackslash(directory) + "KEM.CFG");
    }
    ShowStatus(ctx, "Could not find KEM.CFG !", colour::kError);
    RestoreHiddenCursor(ctx);
    throw Stop{2, "Could not find KEM.CFG !"};
  }

  // The sysop meant another directory: this KEM.CFG is the program's own.
  if (!ctx.options.MissingHostDirectory.empty())
    Warn(ctx, MissingDirectoryText(ctx.options) + "; read instead: " + name);
  const Reading reading(ctx, name);
  NoteReadFile(ctx, name);
  NoteListFiles(ctx, name);
  ShowStatus(ctx, "Reading KEM Config...");
  WriteMessage(ctx, colour::kNormal, "Reading KEM Config (" + name + ")");

  platform::TextReader reader;
  Check(ctx, reader.Open(ctx.files, name));
  std::string line;
  for (int number = 1; reader.ReadLine(line); ++number)
    ApplyLine(ctx, bbs, UpperCase(line), name + " line " + NumberText(number), config);
  Check(ctx, reader.Error());
  reader.Close();

  ReportMissingPathLists(ctx, config);
}

}  // namespace timbrel
