// The program's own ends in the KEM.CFG stage: no KEM.CFG at all, and one that lacks a setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/bbs_system.h"
#include "support/test_bed.h"
#include "text/codec.h"

namespace timbrel {
namespace {

using testing::RunBinary;
using testing::TestBed;

// An EzyCom system directory C:\EZY with CONFIG.EZY and a CONSTANT.EZY of version 1.10.
void WriteEzyCom(const TestBed& bed) {
  std::vector<std::uint8_t> config(BbsSystem::kConfigSize, 0);
  std::vector<std::uint8_t> constant(BbsSystem::kConstantSize, 0);
  PutText(constant, BbsSystem::kVersionTextOffset, 10, PString<9>("1.10"));
  bed.WriteFile("EZY/CONFIG.EZY", config);
  bed.WriteFile("EZY/CONSTANT.EZY", constant);
}

std::vector<std::pair<std::string, std::string>> Environment(const TestBed& bed) {
  return {{"TIMBREL_DRIVE_C", bed.root.string()},
          {"EZY", "C:\\EZY"},
          {"TIMBREL_SCREEN_DUMP", bed.Host("screen.txt").string()}};
}

TEST(ConfigBinary, NoConfigurationFileEndsWithLevelTwoOnTheStatusLine) {
  TestBed bed;
  WriteEzyCom(bed);
  bed.WriteFile("KEM/README", "");
  const auto result = RunBinary({"C:\\KEM", "-C"}, Environment(bed), bed.root);
  EXPECT_EQ(result.level, 2) << result.output;
  const std::string screen = bed.ReadFile("screen.txt");
  const std::size_t row5 = [&] {
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) at = screen.find('\n', at) + 1;
    return at;
  }();
  EXPECT_NE(screen.substr(row5, screen.find('\n', row5) - row5).find("Could not find KEM.CFG !"),
            std::string::npos)
      << screen;
}

TEST(ConfigBinary, AMissingSettingEndsWithLevelOneAndIsLogged) {
  TestBed bed;
  WriteEzyCom(bed);
  bed.WriteFile("KEM/KEM.CFG", "LOGFILE C:\\KEM\\KEM.LOG\r\nHOMEPATH C:\\KEM\\\r\n");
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
