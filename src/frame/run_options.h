// The command line: read from its words alone, then settled against the drives.
#pragma once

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

// The DOS program's switches. Each is found as the first word whose upper-case form begins
// with it.
struct DosSwitches {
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
};

// What the command line asks for; set before the run begins and only read by it.
struct RunOptions : DosSwitches {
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
};

// The command line as its words alone tell it, before any drive is asked.
struct CommandLine {
  // The first word read as a switch or, when it is none, as the directory of KEM.CFG.
  RunOptions options;
  // An option the program does not know, or one that lacks its value: the run is refused.
  std::string refusal;
  // The first word when it has the form of a host path: should it name a directory, it is the
  // directory of KEM.CFG and `afterHostPath` holds the switches, read from the words after it.
  std::string hostPath;
  DosSwitches afterHostPath;
  // The values of -P and -L as given, for their DOS names once the drives are known.
  std::string passwordListWord, pathCheckListWord;
};

// Reads the words; asks nothing of the disk, so a bad word is refused before anything is read.
CommandLine ParseCommandLine(std::span<const std::string> words);

// Settles what only the drives can tell: whether the first word is a host directory (then the
// directory under its DOS name, never a switch), and the DOS names of host paths after -P and
// -L that lie on a mapped drive.
RunOptions ResolveOnDrives(CommandLine line, const platform::DosFileSystem& files);

// Options the run cannot do together, told as the refusal; empty when there are none.
std::string OptionConflict(const RunOptions& options);

}  // namespace timbrel
