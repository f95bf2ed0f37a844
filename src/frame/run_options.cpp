// The switches: prefix matching in any case, "-" or "/" for the plain ones, -A- over -A and
// -C, and the list-file switches with their one-character rule.
#include "frame/run_options.h"

#include "text/strings.h"

namespace timbrel {

namespace {

class CommandLine {
 public:
  explicit CommandLine(std::span<const std::string> args) : args_(args) {}

  bool Given(std::string_view upperSwitch) const { return Find(upperSwitch) != nullptr; }

  std::string Value(std::string_view upperSwitch) const {
    const std::string* arg = Find(upperSwitch);
    if (arg == nullptr) return {};
    return std::string(Cut(*arg, kMaxText).substr(upperSwitch.size()));
  }

  bool DashOrSlash(std::string_view name) const {
    return Given("-" + std::string(name)) || Given("/" + std::string(name));
  }

  // The value of a list-file switch, upper case and at most 79 characters; a name of one
  // character does not count.
  bool ListFile(std::string_view name, PString<79>& file) const {
    file = UpperCase(Value(name));
    return file.Size() >= 2;
  }

 private:
  const std::string* Find(std::string_view upperSwitch) const {
    for (const std::string& arg : args_)
      if (UpperCase(Cut(arg, kMaxText)).starts_with(upperSwitch)) return &arg;
    return nullptr;
  }

  std::span<const std::string> args_;
};

bool IsSwitch(std::string_view arg) { return !arg.empty() && (arg[0] == '-' || arg[0] == '/'); }

}  // namespace

RunOptions ParseCommandLine(std::span<const std::string> args) {
  const CommandLine line(args);
  RunOptions o;
  o.DebugMode = line.DashOrSlash("DEBUG") || kProgramVersion.find('?') != std::string_view::npos ||
                kProgramVersion.find('\xE0') != std::string_view::npos;
  o.CompileAliasIndex = line.DashOrSlash("A");
  if (line.DashOrSlash("C")) {
    o.CompileIndices = true;
    o.CompileAliasIndex = true;
  }
  if (line.DashOrSlash("A-")) o.CompileAliasIndex = false;
  o.CompileCdIndex = line.DashOrSlash("R");
  o.CreatePasswordList = line.ListFile("-P", o.PasswordListFile);
  o.CreatePathCheckList = line.ListFile("-L", o.PathCheckListFile);
  o.AddFreePath = line.DashOrSlash("F");
  o.ShowUsage = line.DashOrSlash("?");
  o.NoVersionCheck = line.Given("-NOVERCHECK");
  o.TaskSwitch = line.Value("-N");
  if (!args.empty()) {
    const std::string first = UpperCase(Cut(args[0], kMaxText));
    if (!IsSwitch(first)) o.ConfigDirectory = first;
  }
  return o;
}

}  // namespace timbrel
