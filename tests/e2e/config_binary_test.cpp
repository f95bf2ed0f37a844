// The program's own ends in the KEM.CFG stage: no KEM.CFG at all, one that lacks a setting, and
// output names that cannot be written as given; and names with '/' that can.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::RunBinary;
using testing::TestBed;

// An EzyCom system directory C:\EZY of version 1.10 and a KEM.CFG directory C:\KEM.
void WriteInstallation(const TestBed& bed, const std::vector<std::string>& kemLines) {
  // Drive C: is the bed's root, so C:\KEM\KEM.CFG is KEM/KEM.CFG for the bed's own file calls.
  const fixture::DriveMap drives{{{'C', bed.root}}};
  fixture::WriteBbs(fixture::Bbs{}, "C:\\EZY", drives);
  fixture::KemConfig kem;
  kem.lines = kemLines;
  fixture::WriteKemConfig(kem, "C:\\KEM", drives);
}

// The screen dump goes to screen.txt in the bed, where a test can read what the program showed
// although no terminal is attached.
std::vector<std::pair<std::string, std::string>> Environment(const TestBed& bed) {
  return {{"TIMBREL_DRIVE_C", bed.root.string()},
          {"EZY", "C:\\EZY"},
          {"TIMBREL_SCREEN_DUMP", bed.Host("screen.txt").string()}};
}

TEST(ConfigBinary, NoConfigurationFileEndsWithLevelTwoOnTheStatusLine) {
  TestBed bed;
  WriteInstallation(bed, {});
  // WriteInstallation has just written a KEM.CFG, even from an empty list of lines, so it is taken
  // away again. The directory itself stays, which keeps this apart from a wrong directory
  // argument.
  std::filesystem::remove(bed.Host("KEM/KEM.CFG"));
  const auto result = RunBinary({"C:\\KEM", "-C"}, Environment(bed), bed.root);
  EXPECT_EQ(result.level, 2) << result.output;
  std::vector<std::string> rows;
  std::istringstream screen(bed.ReadFile("screen.txt"));
  for (std::string row; std::getline(screen, row);) rows.push_back(row);
  // Stops the test here if the dump is short, since rows[4] is read next.
  ASSERT_EQ(rows.size(), 50u);  // the text, then the colours
  EXPECT_NE(rows[4].find("Could not find KEM.CFG !"), std::string::npos) << rows[4];
  // Without a terminal (cron) the reason still reaches the output, as the last line.
  EXPECT_TRUE(result.Printed().ends_with("Could not find KEM.CFG !\n")) << result.output;
}

TEST(ConfigBinary, AMissingSettingEndsWithLevelOneAndIsLogged) {
  TestBed bed;
  // Only the log and the home directory are set. The log has to be named, as the test reads the
  // error back from it.
  WriteInstallation(bed, {"LOGFILE C:\\KEM\\KEM.LOG", "HOMEPATH C:\\KEM\\"});
  const auto result = RunBinary({"C:\\KEM", "-A"}, Environment(bed), bed.root);
  EXPECT_EQ(result.level, 1) << result.output;
  EXPECT_NE(result.output.find("Error in KEM.CFG, one or more Paths are not set"), std::string::npos)
      << result.output;
  const auto log = bed.LogLines("KEM/KEM.LOG");
  // Guards the index size() - 2 below, which would wrap around on a shorter log.
  ASSERT_GE(log.size(), 2u);
  // Compares the mark in the first column and the text from column 12 on. The eleven characters
  // between them are left out of the comparison, so they may differ from run to run.
  EXPECT_EQ(log[log.size() - 2].substr(0, 1) + log[log.size() - 2].substr(12), "!Path Error in KEM.CFG");
  EXPECT_EQ(log.back().substr(0, 1) + log.back().substr(12), ">Errorlevel #1");
}

// KEM.CFG lines for a -C -R run with every database below C:\KEM\DATA, each line's value
// replaced where `changed` names its key.
std::vector<std::string> DatabaseLines(const std::map<std::string, std::string>& changed = {}) {
  std::map<std::string, std::string> values = {
      {"LOGFILE", "C:\\KEM\\KEM.LOG"},          {"HOMEPATH", "C:\\KEM\\"},
      {"DATABASE", "C:\\KEM\\DATA\\FILES.IDX"}, {"DESCBASE", "C:\\KEM\\DATA\\FILES.DSC"},
      {"PATHBASE", "C:\\KEM\\DATA\\FILES.PTH"}, {"CDINDEX", "C:\\KEM\\DATA\\CD.CIX"},
      {"CDDESCBASE", "C:\\KEM\\DATA\\CD.CDS"},  {"CDPATHINDEX", "C:\\KEM\\DATA\\CD.CPT"},
      {"ALIASFILE", "C:\\KEM\\DATA\\MAGIC.AIX"}, {"ALIASDESCBASE", "C:\\KEM\\DATA\\MAGIC.ADS"}};
  // A key that is not among the defaults is added as a further line.
  for (const auto& [key, value] : changed) values[key] = value;
  std::vector<std::string> lines;
  // The map is sorted, so the lines come out in order of their keys, not in the order written
  // above.
  for (const auto& [key, value] : values) lines.push_back(key + " " + value);
  return lines;
}

// Every file below C:\KEM but KEM.CFG, the log and the lock file beside it.
std::vector<std::string> Written(const TestBed& bed) {
  std::vector<std::string> files;
  // Goes down into DATA as well, but keeps bare file names, so a temporary file left at any depth
  // shows up in the result.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bed.Host("KEM"))) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "KEM.CFG" && name != "KEM.LOG" && name != ".timbrel.lock")
      files.push_back(name);
  }
  return files;
}

TEST(ConfigBinary, OutputNamesThatCannotBeWrittenAsGivenAreRefusedWithNothingWritten) {
  // 12 + 56 + 10 = 78 characters: over the 67 of a KEM.CFG setting, yet under the 79 allowed for a
  // list name, so it is the setting's own limit that is met.
  const std::string longName = "C:\\KEM\\DATA\\" + std::string(56, 'D') + "\\FILES.IDX";
  // 7 + 70 + 8 = 85 characters, over the 79 a list name may have.
  const std::string longList = "C:\\KEM\\" + std::string(70, 'L') + "\\REQ.LST";
  // Each case starts from valid settings and breaks one rule. The last one gives one file in two
  // spellings, which must be recognised as the same despite small letters and '/'; the message
  // shows the DOS form.
  const struct {
    const char* what;
    std::map<std::string, std::string> changed;
    std::vector<std::string> switches;
    std::string text;
  } cases[] = {
      {"a database name longer than its setting", {{"DATABASE", longName}}, {}, "DATABASE in KEM.CFG is longer than 67 characters"},
      {"a log name longer than its setting", {{"LOGFILE", "C:\\KEM\\" + std::string(60, 'G') + ".LOG"}}, {},
       "LOGFILE in KEM.CFG is longer than 67 characters"},
      {"a list name over 79 characters", {}, {"-P" + longList}, "-P file name is longer than 79 characters"},
      {"-P and -L on one file", {}, {"-PC:\\KEM\\REQ.LST", "-Lc:/kem/req.lst"}, "-P and -L share the file C:\\KEM\\REQ.LST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh bed for each case, so that no file of an earlier case can show up in Written.
    TestBed bed;
    WriteInstallation(bed, DatabaseLines(c.changed));
    // The database directory exists, so a refusal can only come from the names and not from a
    // missing directory.
    std::filesystem::create_directories(bed.Host("KEM/DATA"));
    std::vector<std::string> args = {"C:\\KEM", "-C", "-R", "-A-"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const auto result = RunBinary(args, Environment(bed), bed.root);
    EXPECT_EQ(result.level, 1) << result.output;
    EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
    // The clash of temporary files is a different complaint and must not appear in place of, or
    // beside, the expected one.
    EXPECT_EQ(result.output.find("share the temporary file"), std::string::npos) << result.output;
    // The log is not counted by Written, so a refusal may still be logged.
    EXPECT_EQ(Written(bed), std::vector<std::string>{});
  }
}

TEST(ConfigBinary, SlashesSeparateInEveryName) {
  TestBed bed;
  // One file database and one CD database are given with '/', while the others keep '\\', so both
  // forms meet in one run.
  WriteInstallation(bed, DatabaseLines({{"DATABASE", "C:/KEM/DATA/FILES.IDX"}, {"CDINDEX", "C:/KEM/DATA/CD.CIX"}}));
  std::filesystem::create_directories(bed.Host("KEM/DATA"));
  // A list in a directory of 68 characters keeps its temporary file there.
  const std::string listDirectory = "KEM/" + std::string(63, 'L');
  std::filesystem::create_directories(bed.Host(listDirectory));
  // The list's full name has 3 + 67 + 6 = 76 characters, within the limit of 79, so the long
  // directory alone must not get it refused.
  const auto result = RunBinary({"C:\\KEM", "-C", "-R", "-A-", "-LC:/" + listDirectory + "/R.LST"},
                                Environment(bed), bed.root);
  EXPECT_EQ(result.level, 0) << result.output;
  for (const char* name : {"KEM/DATA/FILES.IDX", "KEM/DATA/CD.CIX", "KEM/DATA/FILES.DSC"})
    EXPECT_TRUE(bed.Exists(name)) << name;
  EXPECT_TRUE(bed.Exists(listDirectory + "/R.LST"));
  // Looks at the top of drive C: only. A name starting with '$' there would be a temporary file
  // made outside the directory of its target.
  for (const auto& entry : std::filesystem::directory_iterator(bed.root))
    EXPECT_FALSE(entry.path().filename().string().starts_with("$")) << entry.path();
}

}  // namespace
}  // namespace timbrel
