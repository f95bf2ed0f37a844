// The command line: prefix matching in any case, the "/" forms, -A- over -A and -C, the
// list-file switches with their one-character rule, upper-casing and cut, the task switch,
// the version-check switch and the first parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <array>
#include <filesystem>

#include "frame/run_options.h"
#include "platform/file_system.h"

namespace timbrel {
namespace {

struct Expected {
  bool debug = false, indices = false, alias = false, cd = false;
  bool password = false;
  std::string passwordFile = {};
  bool pathCheck = false;
  std::string pathCheckFile = {};
  bool freePath = false, usage = false;
  bool noVersionCheck = false;
  std::string task = {};
  std::string directory = {};
};

TEST(SwitchesTest, SwitchTable) {
  const std::string longName = "C:\\" + std::string(90, 'x');
  const std::string cutName = "C:\\" + std::string(76, 'X');
  const struct {
    std::vector<std::string> args;
    Expected expected;
  } cases[] = {
      {{}, {}},
      {{"C:\\KEM"}, {.directory = "C:\\KEM"}},
      {{"c:\\kem\\" + std::string(300, 'k')}, {.directory = "C:\\KEM\\" + std::string(248, 'K')}},
      {{""}, {}},
      {{"-c"}, {.indices = true, .alias = true}},
      {{"C:\\KEM", "/r"}, {.cd = true, .directory = "C:\\KEM"}},
      {{"-ALIAS"}, {.alias = true}},
      {{"/a"}, {.alias = true}},
      {{"-DEBUGX"}, {.debug = true}},
      {{"/debug"}, {.debug = true}},
      {{"-DEBU"}, {}},
      {{"-A", "-A-"}, {}},
      {{"-A-", "-A"}, {}},
      {{"-C", "-A-"}, {.indices = true}},
      {{"/A-", "-C"}, {.indices = true}},
      {{"-A-"}, {}},
      {{"-Px"}, {.passwordFile = "X"}},
      {{"-P"}, {}},
      {{"-Pc:\\kem\\pw.lst"}, {.password = true, .passwordFile = "C:\\KEM\\PW.LST"}},
      {{"-pC:\\a\xE4.lst", "-PD:\\OTHER.LST"}, {.password = true, .passwordFile = "C:\\A\xE4.LST"}},
      {{"-P" + longName}, {.password = true, .passwordFile = cutName}},
      {{"-lc:\\kem\\ok.lst", "/L"}, {.pathCheck = true, .pathCheckFile = "C:\\KEM\\OK.LST"}},
      {{"/Pc:\\pw.lst"}, {}},
      {{"-F"}, {.freePath = true}},
      {{"-?"}, {.usage = true}},
      {{"C:\\KEM", "-C", "/?"}, {.indices = true, .alias = true, .usage = true, .directory = "C:\\KEM"}},
      {{"C:\\KEM", "-pC:\\pw.lst", "-Pother", "/debugx", "-A-"},
       {.debug = true, .password = true, .passwordFile = "C:\\PW.LST", .directory = "C:\\KEM"}},
      // The value keeps its case; the first argument beginning with -N counts, even -NOVERCHECK.
      {{"-n7", "-N9"}, {.task = "7"}},
      {{"-Nabc"}, {.task = "abc"}},
      {{"-noverCheck", "-N3"}, {.noVersionCheck = true, .task = "overCheck"}},
      {{"-N3", "-NOVERCHECK"}, {.noVersionCheck = true, .task = "3"}},
      {{"/NOVERCHECK"}, {}},
      {{"-R", "-Lab", "-Pcd", "-f", "-debug"},
       {.debug = true, .cd = true, .password = true, .passwordFile = "CD", .pathCheck = true,
        .pathCheckFile = "AB", .freePath = true}},
  };
  for (const auto& c : cases) {
    std::string trace = "args:";
    for (const auto& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    const RunOptions o = ParseCommandLine(c.args).options;
    const Expected& e = c.expected;
    EXPECT_EQ(o.DebugMode, e.debug);
    EXPECT_EQ(o.CompileIndices, e.indices);
    EXPECT_EQ(o.CompileAliasIndex, e.alias);
    EXPECT_EQ(o.CompileCdIndex, e.cd);
    EXPECT_EQ(o.CreatePasswordList, e.password);
    EXPECT_EQ(o.PasswordListFile.View(), e.passwordFile);
    EXPECT_EQ(o.CreatePathCheckList, e.pathCheck);
    EXPECT_EQ(o.PathCheckListFile.View(), e.pathCheckFile);
    EXPECT_EQ(o.AddFreePath, e.freePath);
    EXPECT_EQ(o.ShowUsage, e.usage);
    EXPECT_EQ(o.NoVersionCheck, e.noVersionCheck);
    EXPECT_EQ(o.TaskSwitch, e.task);
    EXPECT_EQ(o.ConfigDirectory, e.directory);
  }
}

// The words alone cannot tell whether a first word of the host kind names a directory: the
// parse keeps both readings, and only the drives choose.
TEST(SwitchesTest, FirstWordOfTheHostKind) {
  const struct {
    std::vector<std::string> args;
    std::string hostPath;
    bool cd, cdAfterHostPath;
  } cases[] = {
      {{"/run", "-F"}, "/run", true, false},
      {{"/x/y", "/r"}, "/x/y", true, true},
      {{"C:\\KEM", "/run"}, "", true, false},
      {{"-R", "/run"}, "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.hostPath, c.hostPath);
    EXPECT_EQ(line.options.CompileCdIndex, c.cd);
    EXPECT_EQ(line.afterHostPath.CompileCdIndex, c.cdAfterHostPath);
    EXPECT_EQ(line.options.ConfigDirectory, c.args[0].starts_with('C') ? "C:\\KEM" : "");
  }
}

// A first argument that is an existing host directory is the KEM.CFG directory under its DOS
// name, never a switch ("/run" is no -R); host paths after -P and -L on a drive become DOS names.
TEST(SwitchesTest, HostPaths) {
  if (!std::filesystem::is_directory("/run")) GTEST_SKIP() << "no /run on this host";
  const std::filesystem::path tmp = std::filesystem::temp_directory_path();
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = "/";
  roots['D' - 'A'] = tmp.string();
  const platform::DosFileSystem files(roots, "/");
  const std::string onD = (tmp / "kem" / "pw.inc").string();
  const struct {
    std::vector<std::string> args;
    bool cd;
    std::string directory, hostDirectory, passwordFile, missing = {};
    std::vector<std::string_view> cut = {};
  } cases[] = {
      {{"/run", "-P" + onD}, false, "C:\\RUN", "", "D:\\KEM\\PW.INC"},
      {{"/run/", "-C", "-Pd:\\pw.inc"}, false, "C:\\RUN", "", "D:\\PW.INC"},
      {{"/run", "/r"}, true, "C:\\RUN", "", ""},
      {{tmp.string()}, false, "D:\\", "", ""},
      {{"/rundoesnotexist"}, true, "", "", ""},  // no directory: a switch, as before
      {{"/rundoes/not/exist"}, true, "", "", "", "/rundoes/not/exist"},
      {{"-R", "/run"}, true, "", "", ""},        // only the first argument is a directory
      // Long as a host path, short as a DOS name: not cut.
      {{"-P" + (tmp / std::string(76, 'p')).string()}, false, "", "", "D:\\" + std::string(76, 'P')},
  };
  for (const auto& c : cases) {
    std::string trace = "args:";
    for (const auto& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    const RunOptions o = ResolveOnDrives(ParseCommandLine(c.args), files);
    EXPECT_EQ(o.CompileCdIndex, c.cd);
    EXPECT_EQ(o.ConfigDirectory, c.directory);
    EXPECT_EQ(o.ConfigHostDirectory, c.hostDirectory);
    EXPECT_EQ(o.PasswordListFile.View(), c.passwordFile);
    EXPECT_EQ(o.MissingHostDirectory, c.missing);
    EXPECT_EQ(o.CutSwitches, c.cut);
  }

  // On no mapped drive the directory has no DOS name; it is kept to be named in the stop.
  std::array<std::string, 26> onlyD{};
  onlyD['D' - 'A'] = tmp.string();
  const platform::DosFileSystem cdOnly(onlyD, "/");
  const RunOptions outside = ResolveOnDrives(ParseCommandLine(std::vector<std::string>{"/run", "-R"}), cdOnly);
  EXPECT_TRUE(outside.CompileCdIndex);
  EXPECT_EQ(outside.ConfigDirectory, "");
  EXPECT_EQ(outside.ConfigHostDirectory, "/run");

  // "/run" read as -R would let the list through; as the directory it leaves no index to list.
  const std::vector<std::string> listed{"/run", "--files-list", "/tmp/f.txt"};
  EXPECT_EQ(OptionConflict(ParseCommandLine(listed).options), "");
  EXPECT_EQ(OptionConflict(ResolveOnDrives(ParseCommandLine(listed), files)),
            "--files-list lists the file index: give -C or -R with it");
}

// The host's options: taken out wherever they stand, values in both forms, and anything else
// that begins with "--" refused with the nearest known option offered.
TEST(SwitchesTest, HostOptions) {
  const struct {
    std::vector<std::string> args;
    std::string error;
    std::string report = {};
    std::string directory = {};
    int waitMinutes = 15;
  } cases[] = {
      {{"--check", "C:\\KEM", "--json", "--quiet", "--summary", "-C"}, "", "", "C:\\KEM"},
      {{"C:\\KEM", "--report", "/tmp/r.json"}, "", "/tmp/r.json", "C:\\KEM"},
      {{"--report=/tmp/r.json", "C:\\KEM"}, "", "/tmp/r.json", "C:\\KEM"},
      {{"--chek", "-C"}, "unknown option --chek (did you mean --check?)"},
      {{"-C", "--Quiet"}, "unknown option --Quiet (did you mean --quiet?)"},
      {{"--sumary"}, "unknown option --sumary (did you mean --summary?)"},
      {{"--dry-run", "--chek"}, "unknown option --dry-run"},  // the first refusal is told
      {{"--"}, "unknown option --"},
      {{"--check=yes"}, "--check takes no value"},
      {{"--report"}, "--report needs the name of a file"},
      {{"--report="}, "--report needs the name of a file"},
      {{"C:\\KEM", "--wait-minutes", "0", "-C"}, "", "", "C:\\KEM", 0},
      {{"--wait-minutes=10080", "C:\\KEM"}, "", "", "C:\\KEM", 10080},
      {{"--wait-minutes", "10081"}, "--wait-minutes needs a number of minutes, 0 to 10080"},
      {{"--wait-minutes", "-1"}, "--wait-minutes needs a number of minutes, 0 to 10080"},
      {{"--wait-minutes=5m"}, "--wait-minutes needs a number of minutes, 0 to 10080"},
      {{"--wait-minutes"}, "--wait-minutes needs a number of minutes, 0 to 10080"},
      {{"--files-html", "/tmp/f.html"}, "--files-html lists the file index: give -C or -R with it"},
      {{"--files-list", "/tmp/f.txt", "--chek"}, "unknown option --chek (did you mean --check?)"},
      {{"--files-list", "/tmp/f.txt", "-r"}, ""},
  };
  for (const auto& c : cases) {
    std::string trace = "args:";
    for (const auto& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    const CommandLine line = ParseCommandLine(c.args);
    const RunOptions& o = line.options;
    EXPECT_EQ(line.refusal.empty() ? OptionConflict(o) : line.refusal, c.error);
    EXPECT_EQ(o.ReportFile, c.report);
    EXPECT_EQ(o.ConfigDirectory, c.directory);
    EXPECT_EQ(o.WaitMinutes, c.waitMinutes);
  }
  const RunOptions all = ParseCommandLine(std::vector<std::string>{"--check", "--json", "--quiet", "--summary"}).options;
  EXPECT_TRUE(all.CheckOnly && all.Json && all.Quiet && all.Summary);
  EXPECT_FALSE(all.CompileIndices);
}

}  // namespace
}  // namespace timbrel
