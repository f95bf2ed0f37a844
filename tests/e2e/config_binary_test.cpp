// The program's own ends in the KEM.CFG stage: no KEM.CFG at all, and one that lacks a setting.
#include <gtest/gtest.h>

#include <filesystem>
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
  const fixture::DriveMap drives{{{'C', bed.root}}};
  fixture::WriteBbs(fixture::Bbs{}, "C:\\EZY", drives);
  fixture::KemConfig kem;
  kem.lines = kemLines;
  fixture::WriteKemConfig(kem, "C:\\KEM", drives);
}

std::vector<std::pair<std::string, std::string>> Environment(const TestBed& bed) {
  return {{"TIMBREL_DRIVE_C", bed.root.string()},
          {"EZY", "C:\\EZY"},
          {"TIMBREL_SCREEN_DUMP", bed.Host("screen.txt").string()}};
}

TEST(ConfigBinary, NoConfigurationFileEndsWithLevelTwoOnTheStatusLine) {
  TestBed bed;
  WriteInstallation(bed, {});
  std::filesystem::remove(bed.Host("KEM/KEM.CFG"));
  const auto result = RunBinary({"C:\\KEM", "-C"}, Environment(bed), bed.root);
  EXPECT_EQ(result.level, 2) << result.output;
  std::vector<std::string> rows;
  std::istringstream screen(bed.ReadFile("screen.txt"));
  for (std::string row; std::getline(screen, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[4].find("Could not find KEM.CFG !"), std::string::npos) << rows[4];
  // Without a terminal (cron) the reason still reaches the output, as the last line.
  EXPECT_TRUE(result.output.ends_with("Could not find KEM.CFG !\n")) << result.output;
}

TEST(ConfigBinary, AMissingSettingEndsWithLevelOneAndIsLogged) {
  TestBed bed;
  WriteInstallation(bed, {"LOGFILE C:\\KEM\\KEM.LOG", "HOMEPATH C:\\KEM\\"});
  const auto result = RunBinary({"C:\\KEM", "-A"}, Environment(bed), bed.root);
  EXPECT_EQ(result.level, 1) << result.output;
  EXPECT_NE(result.output.find("Error in KEM.CFG, one or more Paths are not set"), std::string::npos)
      << result.output;
  const auto log = bed.LogLines("KEM/KEM.LOG");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].substr(0, 1) + log[log.size() - 2].substr(12), "!Path Error in KEM.CFG");
  EXPECT_EQ(log.back().substr(0, 1) + log.back().substr(12), ">Errorlevel #1");
}

}  // namespace
}  // namespace timbrel
