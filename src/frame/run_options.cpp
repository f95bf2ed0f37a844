// The switches: prefix matching in any case, "-" or "/" for the plain ones, -A- over -A and
// -C, and the list-file switches with their one-character rule.
#include "frame/run_options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "text/strings.h"

namespace timbrel {

namespace {

class SwitchWords {
 public:
  explicit SwitchWords(std::span<const std::string> args) : args_(args) {}

  bool Given(std::string_view upperSwitch) const { return Find(upperSwitch) != nullptr; }

  std::string Value(std::string_view upperSwitch) const {
    const std::string* arg = Find(upperSwitch);
    if (arg == nullptr) return {};
    return std::string(Cut(*arg, kMaxText).substr(upperSwitch.size()));
  }

  bool DashOrSlash(std::string_view name) const {
    return Given("-" + std::string(name)) || Given("/" + std::string(name));
  }

 private:
  const std::string* Find(std::string_view upperSwitch) const {
    for (const std::string& arg : args_)
      if (UpperCase(Cut(arg, kMaxText)).starts_with(upperSwitch)) return &arg;
    return nullptr;
  }

  std::span<const std::string> args_;
};

// A list file's name, upper case and at most 79 characters; a name of one character does not
// count. A longer name is noted, for the run to refuse it.
bool TakeListFile(std::string_view name, std::string_view value, PString<79>& file,
                  std::vector<std::string_view>& cut) {
  const std::string upper = UpperCase(value);
  if (upper.size() > file.kCapacity) cut.push_back(name);
  file = upper;
  return file.Size() >= 2;
}

DosSwitches ReadSwitches(std::span<const std::string> words) {
  const SwitchWords line(words);
  DosSwitches o;
  o.DebugMode = line.DashOrSlash("DEBUG") || kProgramVersion.find('?') != std::string_view::npos ||
                kProgramVersion.find('\xE0') != std::string_view::npos;
  o.CompileAliasIndex = line.DashOrSlash("A");
  if (line.DashOrSlash("C")) {
    o.CompileIndices = true;
    o.CompileAliasIndex = true;
  }
  if (line.DashOrSlash("A-")) o.CompileAliasIndex = false;
  o.CompileCdIndex = line.DashOrSlash("R");
  o.CreatePasswordList = TakeListFile("-P", line.Value("-P"), o.PasswordListFile, o.CutSwitches);
  o.CreatePathCheckList = TakeListFile("-L", line.Value("-L"), o.PathCheckListFile, o.CutSwitches);
  o.AddFreePath = line.DashOrSlash("F");
  o.ShowUsage = line.DashOrSlash("?");
  o.NoVersionCheck = line.Given("-NOVERCHECK");
  o.TaskSwitch = line.Value("-N");
  return o;
}

bool IsSwitch(std::string_view arg) { return !arg.empty() && (arg[0] == '-' || arg[0] == '/'); }

// Options of the host's kind, written in full: the one list of them, so that an option not in
// it is refused rather than ignored (a misspelt --check would otherwise run for real). One
// with a value takes it as "--name VALUE" or "--name=VALUE".
struct LongOption {
  std::string_view name;
  bool RunOptions::*flag = nullptr;
  std::string RunOptions::*value = nullptr;
  std::string_view valueIs = {};  // what the value names, for the refusal when it is missing
  int RunOptions::*number = nullptr;  // a value of 0 to `most`
  int most = 0;
};
// Up to a week: a wait longer than that is a run that never ends.
constexpr int kMostWaitMinutes = 7 * 24 * 60;
constexpr std::array<LongOption, 12> kLongOptions{{
    {"--help", &RunOptions::ShowHelp},
    {"--version", &RunOptions::ShowVersion},
    {"--check", &RunOptions::CheckOnly},
    {"--json", &RunOptions::Json},
    {"--quiet", &RunOptions::Quiet},
    {"--summary", &RunOptions::Summary},
    {"--if-changed", &RunOptions::IfChanged},
    {"--report", nullptr, &RunOptions::ReportFile, "the name of a file"},
    {"--files-list", nullptr, &RunOptions::FilesListFile, "the name of a file"},
    {"--files-html", nullptr, &RunOptions::FilesHtmlFile, "the name of a file"},
    {"--wait-minutes", nullptr, nullptr, "a number of minutes, 0 to 10080", &RunOptions::WaitMinutes, kMostWaitMinutes},
    {"--user", nullptr, &RunOptions::RunUser, "the name of a user"},
}};

// The known option nearest to an unknown one, when it is near enough to be a typing error.
std::string_view NearestOption(std::string_view unknown) {
  std::string_view nearest;
  std::size_t best = unknown.size() >= 7 ? 3 : 2;
  for (const LongOption& option : kLongOptions)
    if (const std::size_t d = EditDistance(unknown, option.name); d < best) {
      nearest = option.name;
      best = d;
    }
  return nearest;
}

// Takes the host option at all[i] into `o`, and its value from the next argument if it has one
// there; the refusal when it is unknown or lacks its value.
std::string TakeLongOption(std::span<const std::string> all, std::size_t& i, RunOptions& o) {
  const std::string& arg = all[i];
  const std::size_t equals = arg.find('=');
  const std::string_view name = std::string_view(arg).substr(0, equals);
  const auto option = std::find_if(kLongOptions.begin(), kLongOptions.end(),
                                   [&](const LongOption& l) { return l.name == name; });
  if (option == kLongOptions.end()) {
    const std::string_view meant = NearestOption(name);
    return "unknown option " + std::string(name) +
           (meant.empty() ? std::string() : " (did you mean " + std::string(meant) + "?)");
  }
  if (option->flag != nullptr) {
    if (equals != std::string::npos) return std::string(name) + " takes no value";
    o.*option->flag = true;
    return {};
  }
  const std::string value =
      equals != std::string::npos ? arg.substr(equals + 1) : i + 1 < all.size() ? all[++i] : std::string();
  if (option->number != nullptr) {
    const bool digits = !value.empty() && value.size() <= 9 &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(value) > option->most) return std::string(name) + " needs " + std::string(option->valueIs);
    o.*option->number = std::stoi(value);
    return {};
  }
  if (value.empty()) return std::string(name) + " needs " + std::string(option->valueIs);
  o.*option->value = value;
  return {};
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> all) {
  CommandLine line;
  RunOptions& o = line.options;
  o.Arguments.assign(all.begin(), all.end());
  // The host's options are taken out first, so that the directory of KEM.CFG behind them is
  // still the first parameter (timbrel --check C:\KEM -C).
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // No switch of the DOS kind begins with "--".
    if (!all[i].starts_with("--")) {
      kept.push_back(all[i]);
    } else if (std::string refusal = TakeLongOption(all, i, o); !refusal.empty() && line.refusal.empty()) {
      line.refusal = std::move(refusal);
    }
  }
  const std::span<const std::string> words(kept);

  static_cast<DosSwitches&>(o) = ReadSwitches(words);
  if (!words.empty()) {
    const std::string first = UpperCase(Cut(words[0], kMaxText));
    if (!IsSwitch(first)) o.ConfigDirectory = first;
    // "/srv/bbs/kem" may name the directory of KEM.CFG; as a switch, "/C..." would mean -C.
    if (words[0].starts_with('/')) {
      line.hostPath = words[0];
      line.afterHostPath = ReadSwitches(words.subspan(1));
    }
  }
  line.passwordListWord = SwitchWords(words).Value("-P");
  line.pathCheckListWord = SwitchWords(words).Value("-L");
  return line;
}

RunOptions ResolveOnDrives(CommandLine line, const platform::DosFileSystem& files) {
  RunOptions o = std::move(line.options);
  if (!line.hostPath.empty()) {
    if (platform::IsHostDirectory(line.hostPath)) {
      static_cast<DosSwitches&>(o) = line.afterHostPath;
      if (std::optional<std::string> dos = files.DosNameOf(line.hostPath))
        o.ConfigDirectory = UpperCase(Cut(*dos, kMaxText));
      else
        o.ConfigHostDirectory = line.hostPath;
    } else if (line.hostPath.find('/', 1) != std::string::npos) {
      o.MissingHostDirectory = line.hostPath;
    }
  }
  // -P and -L never come from a first word of the host kind, so both readings share them.
  const auto dosName = [&](const std::string& word) { return files.DosNameOf(word).value_or(word); };
  o.CutSwitches.clear();
  o.CreatePasswordList = TakeListFile("-P", dosName(line.passwordListWord), o.PasswordListFile, o.CutSwitches);
  o.CreatePathCheckList = TakeListFile("-L", dosName(line.pathCheckListWord), o.PathCheckListFile, o.CutSwitches);
  return o;
}

std::string OptionConflict(const RunOptions& o) {
  // The list shows what the file index holds: a run must build one.
  if (!o.CompileIndices && !o.CompileCdIndex)
    for (const auto& [name, value] : {std::pair{"--files-list", &o.FilesListFile}, {"--files-html", &o.FilesHtmlFile}})
      if (!value->empty()) return std::string(name) + " lists the file index: give -C or -R with it";
  return {};
}

}  // namespace timbrel
