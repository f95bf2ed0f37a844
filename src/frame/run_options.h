// The command line, read once before anything else, and the run-wide values every stage sees.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/pstring.h"

namespace timbrel::platform {
class DosFileSystem;
}

namespace timbrel {

// Code page 437: "0.91" then sharp s (0xE1) then "0906".
inline constexpr std::string_view kProgramVersion = "0.91\xE1" "0906";

struct RunOptions {
  bool DebugMode = false;
  bool CompileIndices = false;     // -C
  bool CompileAliasIndex = false;  // -A, and -C unless -A-
  bool CompileCdIndex = false;     // -R
  bool CreatePasswordList = false;
  PString<79> PasswordListFile;
  bool CreatePathCheckList = false;
  PString<79> PathCheckListFile;
  bool AddFreePath = false;        // -F
  bool ShowUsage = false;          // -?
  std::vector<std::string_view> CutSwitches;  // "-P", "-L": a file name longer than 79
  bool NoVersionCheck = false;     // -NOVERCHECK
  std::string TaskSwitch;          // what follows -N, empty without it
  std::string ConfigDirectory;     // the first argument, upper case, unless it is a switch
  // The first argument when it is a host directory on no mapped drive: it has no DOS name.
  std::string ConfigHostDirectory;
  // The first argument when it reads as a host path ("/srv/bbs/kemx") but names no directory:
  // it then counts as switches, and the stop for a missing KEM.CFG names it as typed.
  std::string MissingHostDirectory;
  bool ShowHelp = false;           // --help
  bool ShowVersion = false;        // --version

  // The host's own options: they begin with "--" and are taken out before the switches are
  // read, so that `--check C:\KEM` still has the directory as its first parameter.
  bool CheckOnly = false;  // --check: what a run would read and decide, nothing written
  bool Json = false;       // --json: the check as one JSON document
  bool Quiet = false;      // --quiet: no screen; one line at the end unless all went well
  bool Summary = false;    // --summary: no screen; one line at the end, always
  bool IfChanged = false;  // --if-changed: nothing is done when nothing changed since the last run
  std::vector<std::string> Arguments;  // all of them, as given
  std::string ReportFile;  // --report FILE: a JSON report of the run (a host path)
  std::string FilesListFile;  // --files-list FILE: what callers can request, CP437 text
  std::string FilesHtmlFile;  // --files-html FILE: the same as one HTML page
  int WaitMinutes = 15;    // --wait-minutes N: how long another run is waited for
  std::string RunUser;     // --user NAME: the user a run started as root takes
  // An option the program does not know, or one that lacks its value: the run is refused.
  std::string HostOptionError;

  // Run-wide values, set by the main sequence once it has read the BBS.
  std::int32_t StartMemory = 0;
  bool ColourCodeFlag = false;
};

// The switches in the order of the switch table. Each is found as the first argument whose
// upper-case form begins with it, so the first argument is looked at too, unless it is the
// absolute host path of an existing directory. With `files`, that directory and host paths
// after -P and -L that lie on a mapped drive are taken by their DOS names.
RunOptions ParseCommandLine(std::span<const std::string> args,
                            const platform::DosFileSystem* files = nullptr);

}  // namespace timbrel
