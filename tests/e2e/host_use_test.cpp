// The program as a sysop on Linux uses it: host paths where DOS names are expected, the host's
// own --help and --version, and stops that name the file they concern.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/sample_site.h"

namespace timbrel {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::SampleSite;

// What a complete run writes below the sample's C:\KEM.
const std::vector<std::string> kDatabases = {"DATA/FILES.IDX", "DATA/FILES.DSC", "DATA/FILES.PTH",
                                             "CD/CDFILES.IDX", "CD/CDFILES.DSC", "CD/CDFILES.PTH",
                                             "ALIAS/MAGIC.IDX", "ALIAS/MAGIC.DSC"};

std::map<std::string, std::string> Databases(const SampleSite& site) {
  std::map<std::string, std::string> found;
  for (const std::string& name : kDatabases)
    if (site.bed.Exists("KEM/" + name)) found[name] = site.bed.ReadFile("KEM/" + name);
  return found;
}

std::string HostC(const SampleSite& site) {
  for (const auto& [letter, host] : site.drives.drives)
    if (letter == 'C') return host.string();
  return {};
}

TEST(HostUseTest, HelpAndVersionNeedNoBbs) {
  const fs::path empty = fs::temp_directory_path() / ("timbrel-help-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  const ProcessResult help = testing::RunBinary({"--help"}, {}, empty);
  EXPECT_EQ(help.level, 0) << help.output;
  for (const char* word : {"-C ", "-R ", "-A ", "-A- ", "-P<file>", "-F ", "-L<file>", "-N<task>", "-DEBUG",
                           "-NOVERCHECK", "-? ", "--help", "--version", "TIMBREL_DRIVE_", "EZY ", "TASK ",
                           "TIMBREL_SCREEN_DUMP", "NO_COLOR"})
    EXPECT_NE(help.output.find(word), std::string::npos) << "the help does not name " << word;

  const ProcessResult version = testing::RunBinary({"C:\\KEM", "--version"}, {}, empty);
  EXPECT_EQ(version.level, 0) << version.output;
  EXPECT_EQ(version.output, "timbrel 0.91\xC3\x9F" "0906\n");
  fs::remove_all(empty);
}

// Host paths for the KEM.CFG directory, EZY and the two lists give what their DOS names give.
TEST(HostUseTest, HostPathsStandForTheirDosNames) {
  SampleSite reference;
  const ProcessResult done = reference.Run({"-C", "-R", "-PC:\\KEM\\PASSWORD.INC", "-LC:\\KEM\\PATHS.LST", "-F"});
  ASSERT_EQ(done.level, 0) << done.output;
  const std::map<std::string, std::string> expected = Databases(reference);
  ASSERT_EQ(expected.size(), kDatabases.size());

  const struct {
    const char* what;
    bool hostKem, hostEzy, hostLists;
  } cases[] = {
      {"KEM.CFG directory", true, false, false},
      {"EZY", false, true, false},
      {"-P and -L", false, false, true},
      {"all of them", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSite site;
    const std::string c_ = HostC(site);
    std::vector<std::pair<std::string, std::string>> env = site.Environment();
    if (c.hostEzy)
      for (auto& [name, value] : env)
        if (name == "EZY") value = c_ + "/EZY";
    const std::string kem = c.hostKem ? c_ + "/KEM" : "C:\\KEM";
    const std::string lists = c.hostLists ? c_ + "/KEM/" : "C:\\KEM\\";
    const ProcessResult run = testing::RunBinary(
        {kem, "-C", "-R", "-P" + lists + "PASSWORD.INC", "-L" + lists + "PATHS.LST", "-F"}, env, site.bed.root);
    EXPECT_EQ(run.level, 0) << run.output;
    EXPECT_TRUE(Databases(site) == expected);
    EXPECT_EQ(site.bed.ReadFile("KEM/PASSWORD.INC"), reference.bed.ReadFile("KEM/PASSWORD.INC"));
    EXPECT_EQ(site.bed.ReadFile("KEM/PATHS.LST"), reference.bed.ReadFile("KEM/PATHS.LST"));
  }
}

// A file the run creates takes the name DOS would store, so that DOS programs beside it find it
// by its DOS name: a log named through a variable with small letters, a list whose name is longer
// than 8.3 and holds a small code page 437 letter. A second run finds both again.
TEST(HostUseTest, NewFilesTakeTheNamesDosStores) {
  SampleSite site;
  const std::string config = site.bed.ReadFile("KEM/KEM.CFG");
  const std::string logLine = "C:\\KEM\\LOG\\TIMBREL.LOG";
  const std::size_t at = config.find(logLine);
  ASSERT_NE(at, std::string::npos);
  site.bed.WriteFile("KEM/KEM.CFG", config.substr(0, at) + "C:\\KEM\\LOG\\T$%NODE%$.LOG" +
                                        config.substr(at + logLine.size()));
  std::vector<std::pair<std::string, std::string>> env = site.Environment();
  env.emplace_back("NODE", "abc");
  const std::vector<std::string> args = {"C:\\KEM", "-C", "-PC:\\KEM\\R\x82QUESTPASSWORDS.INC"};
  for (int run = 1; run <= 2; ++run) {
    const ProcessResult result = testing::RunBinary(args, env, site.bed.root);
    ASSERT_EQ(result.level, 0) << result.output;
  }
  std::vector<std::string> created;
  for (const char* directory : {"KEM", "KEM/LOG"})
    for (const auto& entry : fs::directory_iterator(site.bed.Host(directory)))
      if (entry.is_regular_file()) created.push_back(entry.path().filename().string());
  EXPECT_NE(std::find(created.begin(), created.end(), "TABC.LOG"), created.end());
  EXPECT_NE(std::find(created.begin(), created.end(), "R\x90QUESTP.INC"), created.end());
  for (const std::string& name : created)
    EXPECT_TRUE(name != "Tabc.LOG" && name.find("QUESTPASSWORDS") == std::string::npos) << name;
  // The second run appended to the first run's log.
  const std::string log = site.bed.ReadFile("KEM/LOG/TABC.LOG");
  std::size_t ends = log.starts_with('~') ? 1 : 0;
  for (std::size_t end = log.find("\n~"); end != std::string::npos; end = log.find("\n~", end + 1)) ++ends;
  EXPECT_EQ(ends, 2u) << log;
}

// Every stop that concerns a file names it on standard error, with the host path it resolved
// to and the host's reason; the run-time failure report stands on a line of its own.
TEST(HostUseTest, StopsNameTheFileTheyConcern) {
  const fs::path outside = fs::temp_directory_path() / ("timbrel-outside-" + std::to_string(::getpid()));
  fs::create_directories(outside);
  const struct {
    const char* what;
    std::vector<std::string> removed;  // below drive C:
    std::string cut;                   // a file cut to 1000 bytes
    std::string kem;                   // the first argument; "" for C:\KEM
    std::string driveC;                // TIMBREL_DRIVE_C; "" for the site's
    int level;
    std::string message;  // on standard error, after "timbrel: "; <C> is drive C:'s directory
    std::string line;     // a whole line of standard output
  } cases[] = {
      {"a database directory is missing", {"KEM/CD"}, "", "", "", 3,
       "cannot create C:\\KEM\\CD\\$EM.PTH (<C>/KEM/CD/$EM.PTH): No such file or directory", "Runtime error 3 at "},
      {"a record file ends early", {}, "EZY/FILEPATH.EZY", "", "", 100,
       "cannot read C:\\EZY\\FILEPATH.EZY (<C>/EZY/FILEPATH.EZY): it ends before the record that is read",
       "Runtime error 100 at "},
      {"the log directory is missing", {"KEM/LOG"}, "", "", "", 3,
       "cannot create C:\\KEM\\LOG\\TIMBREL.LOG (<C>/KEM/LOG/TIMBREL.LOG): No such file or directory",
       "Runtime error 3 at "},
      {"FILES.EZY is missing", {"EZY/FILES.EZY"}, "", "", "", 1,
       "cannot open C:\\EZY\\FILES.EZY (<C>/EZY/FILES.EZY): No such file or directory",
       "\xE2\x96\xA0 C:\\EZY\\FILES.EZY not found"},
      {"CONFIG.EZY is missing", {"EZY/CONFIG.EZY"}, "", "", "", 1,
       "cannot open C:\\EZY\\CONFIG.EZY (<C>/EZY/CONFIG.EZY): No such file or directory",
       "\xE2\x96\xA0 CONFIG.EZY not found"},
      {"KEM.CFG is missing", {}, "", "C:\\NOKEM", "", 2,
       "cannot open C:\\NOKEM\\KEM.CFG (<C>/NOKEM/KEM.CFG): No such file or directory", "Could not find KEM.CFG !"},
      {"the KEM.CFG directory is on no drive", {}, "", outside.string(), "", 2,
       outside.string() + " lies on no mapped drive", "Could not find KEM.CFG !"},
      {"the KEM.CFG directory does not exist", {}, "", "<C>/KEMX", "", 2,
       "the directory of KEM.CFG <C>/KEMX does not exist", "Could not find KEM.CFG !"},
      {"drive C: is missing", {}, "", "", "/nonexistent/bbs", 1,
       "drive C: is mapped to /nonexistent/bbs (TIMBREL_DRIVE_C), which cannot be used: No such file or directory",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSite site;
    for (const std::string& name : c.removed) fs::remove_all(site.bed.Host(name));
    if (!c.cut.empty()) fs::resize_file(site.bed.Host(c.cut), 1000);
    std::vector<std::pair<std::string, std::string>> env = site.Environment();
    if (!c.driveC.empty())
      for (auto& [name, value] : env)
        if (name == "TIMBREL_DRIVE_C") value = c.driveC;
    auto hostC = [&](std::string text) {
      if (const std::size_t at = text.find("<C>"); at != std::string::npos) text.replace(at, 3, HostC(site));
      return text;
    };
    const ProcessResult run = testing::RunBinary({c.kem.empty() ? "C:\\KEM" : hostC(c.kem), "-C", "-R"}, env, site.bed.root);
    EXPECT_EQ(run.level, c.level) << run.output;
    const std::string message = hostC("timbrel: " + c.message);
    EXPECT_NE(("\n" + run.errors).find("\n" + message), std::string::npos) << run.errors;
    const std::string printed = run.output.substr(0, run.output.size() - run.errors.size());
    if (!c.line.empty()) {
      EXPECT_NE(("\n" + printed).find("\n" + c.line), std::string::npos) << printed;
    }
    EXPECT_EQ(printed.find("256K"), std::string::npos) << printed;
  }
  fs::remove_all(outside);
}

// Without a terminal a wait for a locked file shows nothing on the screen; plain output says
// once which file is waited for: a list read at the start, and an area's record list and
// description file, which the file index finds held when it looks at them ahead.
TEST(HostUseTest, PlainOutputSaysOnceWhichFileIsWaitedFor) {
  for (const char* held : {"C:\\EZY\\FILEPATH.EZY", "C:\\EZY\\FILEBASE\\AREA1\\FLH00001.BBS",
                           "C:\\EZY\\FILEBASE\\AREA1\\FLT00001.BBS"}) {
    SCOPED_TRACE(held);
    SampleSite site;
    std::array<std::string, 26> roots{};
    for (const auto& [letter, host] : site.drives.drives) roots[static_cast<std::size_t>(letter - 'A')] = host.string();
    const platform::DosFileSystem files(roots, "/");
    platform::SharedFile hold;
    ASSERT_EQ(hold.Open(files, held, platform::OpenMode::kReadWriteDenyAll), 0);
    std::thread release([&hold] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1600));
      hold.Close();
    });
    const ProcessResult run = site.Run({"-C", "-R"});
    release.join();
    EXPECT_EQ(run.level, 0) << run.output;
    const std::string note = "Waiting for " + std::string(held) + ", which another program holds\n";
    const std::string printed = run.Printed();
    const std::size_t at = printed.find(note);
    EXPECT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find(note, at + 1), std::string::npos) << "said more than once";
    EXPECT_NE(printed.find("Total "), std::string::npos) << printed;
  }
}

}  // namespace
}  // namespace timbrel
