// The program as a sysop on Linux uses it: host paths where DOS names are expected, the host's
// own --help and --version, and stops that name the file they concern.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace timbrel
