// --check on the sample BBS: the document it gives is held against what a real run then does
// and writes, the check itself writes nothing, and each problem that stops a run is named.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/server_config.h"
#include "support/sample_site.h"
#include "text/strings.h"

namespace timbrel {
namespace {

namespace fs = std::filesystem;
using testing::SampleSite;

// Every file below the root with its size and time: what the check must leave alone.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Tree(const fs::path& root) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> tree;
  for (const auto& e : fs::recursive_directory_iterator(root))
    tree[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
  return tree;
}

TEST(SampleCheckTest, TheCheckForeseesWhatTheRunDoesAndWritesNothing) {
  SampleSite site;
  const auto before = Tree(site.bed.root);
  const auto check = site.Run({"--check", "--json", "-C", "-R"});
  ASSERT_EQ(check.level, 0) << check.output;
  EXPECT_EQ(Tree(site.bed.root), before) << "the check wrote or touched a file";
  const YAML::Node doc = YAML::Load(check.output);
  EXPECT_TRUE(doc["couldComplete"].as<bool>());
  EXPECT_EQ(doc["problems"].size(), 0u);

  const fs::path report = site.bed.root / "report.json";
  const auto run = site.Run({"-C", "-R", "--report", report.string()});
  ASSERT_EQ(run.level, 0) << run.output;
  const YAML::Node done = YAML::LoadFile(report.string());

  // The areas: taken or left out as the run took them, and every file record of a taken area
  // stored or skipped for a reason.
  ASSERT_EQ(doc["areas"].size(), done["areas"].size());
  for (std::size_t i = 0; i < doc["areas"].size(); ++i) {
    const YAML::Node foreseen = doc["areas"][i], a = done["areas"][i];
    SCOPED_TRACE(foreseen["number"].as<int>());
    EXPECT_EQ(foreseen["number"].as<int>(), a["number"].as<int>());
    EXPECT_EQ(foreseen["taken"].as<bool>(), a["taken"].as<bool>());
    if (!a["taken"].as<bool>()) continue;
    std::size_t accounted = a["stored"].as<std::size_t>();
    for (const auto& reason : a["skipped"]) accounted += reason.second.as<std::size_t>();
    EXPECT_EQ(foreseen["files"].as<std::size_t>(), accounted);
    EXPECT_TRUE(foreseen["fileRecords"]["found"].as<bool>());
  }

  // The outputs: the databases the run put in place, each through the temporary name given.
  std::vector<std::string> foreseen, written;
  for (const YAML::Node& o : doc["outputs"]) foreseen.push_back(o["setting"].as<std::string>() + " " + o["name"].as<std::string>());
  for (const YAML::Node& d : done["databases"]) written.push_back(d["setting"].as<std::string>() + " " + d["name"].as<std::string>());
  EXPECT_EQ(foreseen, written);
  EXPECT_EQ(doc["outputs"][3]["temporaryName"].as<std::string>(), "C:\\KEM\\DATA\\$EM.IDX");

  // The security method as the run announced it, the log file, the alias the run missed.
  for (const YAML::Node& line : doc["security"])
    EXPECT_NE(run.output.find(line.as<std::string>() + "\n"), std::string::npos) << line;
  EXPECT_EQ(doc["logFile"].as<std::string>(), "C:\\KEM\\LOG\\TIMBREL.LOG");
  ASSERT_EQ(done["aliases"]["notFound"].size(), 1u);
  bool warned = false;
  for (const YAML::Node& w : doc["warnings"])
    warned |= w.as<std::string>().find(done["aliases"]["notFound"][0].as<std::string>()) != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST(SampleCheckTest, EachProblemThatWouldStopTheRunIsNamed) {
  const struct {
    const char* what;
    std::string replace, with;  // in KEM.CFG
    const char* remove;         // a file or directory below the root
    std::string problem;
  } cases[] = {
      {"a setting missing", "Database        C:\\KEM\\DATA\\FILES.IDX", "", nullptr,
       "DATABASE is not set in KEM.CFG (-C needs it)"},
      {"two outputs on one temporary file", "CDIndex         C:\\KEM\\CD\\CDFILES.IDX",
       "CDIndex         C:\\KEM\\DATA\\CDFILES.IDX", nullptr,
       "DATABASE and CDINDEX share the temporary file C:\\KEM\\DATA\\$EM.IDX"},
      {"an area's file records missing", "", "", "EZY/FILEBASE/AREA1/FLH00005.BBS",
       "area 5: \xE2\x96\xA0 C:\\EZY\\FILEBASE\\AREA1\\FLH00005.BBS not found"},
      {"a database directory missing", "", "", "KEM/CD", "CDINDEX C:\\KEM\\CD\\CDFILES.IDX: its directory does not exist"},
      {"FILEPATH.EZY missing", "", "", "EZY/FILEPATH.EZY", "\xE2\x96\xA0 C:\\EZY\\FILEPATH.EZY not found (error level 1)"},
      {"a database on an unmapped drive", "CDIndex         C:\\KEM\\CD\\CDFILES.IDX", "CDIndex X:\\CD\\CDFILES.IDX",
       nullptr, "CDINDEX X:\\CD\\CDFILES.IDX: drive X: is not mapped: no TIMBREL_DRIVE_X is set"},
      {"a read-only database", "", "", nullptr,
       "DATABASE C:\\KEM\\DATA\\FILES.IDX: the old file cannot be replaced: it is read-only, or this user may not "
       "write it or its directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSite site;
    if (!c.replace.empty()) {
      std::string config = site.bed.ReadFile("KEM/KEM.CFG");
      config.replace(config.find(c.replace), c.replace.size(), c.with);
      site.bed.WriteFile("KEM/KEM.CFG", config);
    }
    if (c.remove) fs::remove_all(site.bed.Host(c.remove));
    const bool readOnly = std::string(c.what) == "a read-only database";
    if (readOnly) {
      ASSERT_EQ(site.Run({"-C", "-R"}).level, 0);
      // One the run must replace: a set that comes out the same stays as it is.
      site.bed.WriteFile("KEM/DATA/FILES.IDX", "an older index");
      fs::permissions(site.bed.Host("KEM/DATA/FILES.IDX"), fs::perms::owner_read | fs::perms::group_read);
    }
    const auto check = site.Run({"--check", "-C", "-R"});
    EXPECT_EQ(check.level, 1) << check.output;
    EXPECT_NE(check.output.find("problem: " + c.problem), std::string::npos) << check.output;
    // Only what stops the run: no line that tells how far a stage came.
    EXPECT_EQ(check.output.find("problem: Reading"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("a run with these switches would not complete"), std::string::npos);
    EXPECT_NE(site.Run({"-C", "-R"}).level, 0) << "the run completed";
  }

  SampleSite site;
  const auto missing = site.RunIn("C:\\NONE", {"--check", "-C"});
  EXPECT_EQ(missing.level, 1);
  EXPECT_NE(missing.output.find("problem: Could not find KEM.CFG ! (no KEM1.CFG or KEM.CFG in C:\\NONE\\, error level 2)"),
            std::string::npos)
      << missing.output;
}

// The check and the run read one rule of which settings each switch needs: a setting whose
// absence stops the run is the one the check names for that switch, and no other is.
TEST(SampleCheckTest, ASettingIsNamedMissingExactlyWhenItsAbsenceStopsTheRun) {
  for (const FileSetting& setting : kFileSettings) {
    SampleSite site;
    std::string config = site.bed.ReadFile("KEM/KEM.CFG");
    const std::size_t at = UpperCase(config).find("\n" + std::string(setting.key) + " ");
    ASSERT_NE(at, std::string::npos) << setting.key;
    config.erase(at + 1, config.find('\n', at + 1) - at);
    site.bed.WriteFile("KEM/KEM.CFG", config);
    for (const char* given : {"-A", "-C", "-R"}) {
      SCOPED_TRACE(std::string(setting.key) + " missing, " + given);
      const auto check = site.Run({"--check", given});
      const bool named = check.output.find("problem: " + std::string(setting.key) + " is not set in KEM.CFG (" + given +
                                           " needs it)") != std::string::npos;
      const auto run = site.Run({given});
      const bool stopped = run.output.find("one or more Paths are not set") != std::string::npos;
      EXPECT_EQ(named, stopped) << check.output;
      EXPECT_EQ(run.level, stopped ? 1 : 0) << run.output;
    }
  }
}

// What a run tells standard error the check tells too, in its text and its JSON.
TEST(SampleCheckTest, EveryWarningOfARunIsAWarningOfTheCheck) {
  SampleSite site;
  std::string config = site.bed.ReadFile("KEM/KEM.CFG");
  config += "\r\nDatabse C:\\KEM\\DATA\\FILES.IDX\r\nCDIndex\tC:\\KEM\\CD\\X.IDX\r\n"
            "Alias 9 README C:\\FILES\\README.ZIP ; the readme\r\nAliasList C:\\KEM\\NONE.LST\r\n";
  site.bed.WriteFile("KEM/KEM.CFG", config);
  // No disc in the CD-ROM drive, and a download directory of an area taken gone.
  fs::remove_all(site.bed.Host("cdrom"));
  fs::create_directories(site.bed.Host("cdrom"));
  fs::remove_all(site.bed.Host("FILES/BBSINFO"));
  const auto run = site.Run({"-C", "-R"});
  ASSERT_EQ(run.level, 0) << run.output;
  const auto check = site.Run({"--check", "--json", "-C", "-R"});
  const YAML::Node doc = YAML::Load(check.Printed());
  std::vector<std::string> warnings;
  for (const YAML::Node& w : doc["warnings"]) warnings.push_back("timbrel: " + w.as<std::string>());
  std::size_t told = 0;
  for (std::size_t at = 0, end; (end = run.errors.find('\n', at)) != std::string::npos; at = end + 1, ++told) {
    const std::string line = run.errors.substr(at, end - at);
    if (line.starts_with("timbrel: running as ")) {  // the user a root run took, no warning
      --told;
      continue;
    }
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), line), warnings.end()) << line;
  }
  // The near-miss key, the tab, the ';' option, the list, the drive, the directory.
  EXPECT_EQ(told, 6u) << run.errors;
  EXPECT_NE(run.errors.find("timbrel: D: " + site.bed.Host("cdrom").string() + " is empty: CD-ROM not mounted?\n"),
            std::string::npos);
  EXPECT_NE(run.errors.find("timbrel: area 3: its download directory C:\\FILES\\BBSINFO does not exist on the host\n"),
            std::string::npos);
}

}  // namespace
}  // namespace timbrel
