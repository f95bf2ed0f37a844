// The program as a batch file meets it: plain output, the error level, and the final screen
// written to TIMBREL_SCREEN_DUMP.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "platform/screen.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

// The final screen as TIMBREL_SCREEN_DUMP received it, one UTF-8 row each (the colours that
// follow the 25 rows left out).
std::vector<std::string> ScreenDump(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> rows;
  // The size is tested before getline, so a 26th line is never consumed. A missing or short file
  // gives fewer rows, and callers check for 25 before they index.
  for (std::string row; rows.size() < 25 && std::getline(in, row);) rows.push_back(row);
  return rows;
}

// An EzyCom installation on C:\EZY of a given version, without areas and without KEM.CFG.
struct Site {
  // The bed member is built before this body runs, so its root is ready to stand for drive C:
  // although it is declared last.
  explicit Site(std::string version) {
    const fixture::DriveMap drives{{{'C', bed.root}}};
    fixture::Bbs bbs;
    bbs.versionText = std::move(version);
    bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
    fixture::WriteBbs(bbs, "C:\\EZY", drives);
  }

  // C: has to map to the same root the constructor wrote through, or C:\EZY would name another
  // directory. The dump file is given as a host path, not a DOS one.
  testing::ProcessResult Run(const std::vector<std::string>& args) const {
    return testing::RunBinary(args,
                              {{"TIMBREL_DRIVE_C", bed.root.string()},
                               {"EZY", "C:\\EZY"},
                               {"TIMBREL_SCREEN_DUMP", (bed.root / "screen.txt").string()}},
                              bed.root);
  }

  // Holds what the latest Run left behind; before a run there is no file and the result is empty.
  std::vector<std::string> Screen() const { return ScreenDump(bed.root / "screen.txt"); }

  TestBed bed;
};

// Expected texts are spelled in CP437 bytes but the program prints UTF-8: \xFE, for example,
// becomes the three bytes E2 96 A0.
std::string U(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }

TEST(RunBinaryTest, ConsolePhaseStops) {
  // The literal is split after \xE1 because a hex escape takes every hex digit that follows;
  // joined, it would read as \xE10906 and not fit a char.
  const std::string banner = U("\xFE Index Generator 0.91\xE1" "0906 for EzyCom 1.02 and kEM \xF2 1.10");
  const std::string refused =
      "! This version does not work with EzyCom v1.02 ONLY for up to EzyCom v1.50b0";
  const std::string usage = "eg. TIMBREL <KEM.CFG-Path> [-A{-}] [-C] [-R] [-P<file>] [-L<file>] [-N<Task>] [-?]";
  // Version 1.10 without switches gets the usage and no refusal. Version 1.02 with -C stops at the
  // refusal, while -NOVERCHECK still prints it but goes on to the usage. All three end with level
  // 1.
  const struct {
    std::string version;
    std::vector<std::string> args;
    std::vector<std::string> shown, notShown;
  } cases[] = {
      {"1.10", {}, {"Command Line Parameters", usage, U("K Memory Available")}, {refused}},
      {"1.02", {"C:\\KEM", "-C"}, {banner, refused}, {usage}},
      {"1.02", {"C:\\KEM", "-NOVERCHECK"}, {banner, refused, usage}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version + " with " + std::to_string(c.args.size()) + " arguments");
    Site site(c.version);
    const testing::ProcessResult result = site.Run(c.args);
    EXPECT_EQ(result.level, 1) << result.output;
    for (const std::string& text : c.shown) EXPECT_NE(result.output.find(text), std::string::npos) << text;
    for (const std::string& text : c.notShown) EXPECT_EQ(result.output.find(text), std::string::npos) << text;
    EXPECT_EQ(result.output.find("\x1B"), std::string::npos) << "no escape sequence in plain output";
    EXPECT_EQ(site.Screen().size(), 25u) << "the screen is dumped at every end";
  }
}

TEST(RunBinaryTest, MissingEzyFilesStopBeforeTheBanner) {
  TestBed bed;
  // C: is mapped but nothing creates C:\NONE, so the system path is what fails, not the drive.
  const testing::ProcessResult result =
      testing::RunBinary({"-C"}, {{"TIMBREL_DRIVE_C", bed.root.string()}, {"EZY", "C:\\NONE"}}, bed.root);
  EXPECT_EQ(result.level, 1);
  // Comparing the whole output, not a part of it, is what proves that no banner came first.
  EXPECT_EQ(result.Printed(),
            U("\xFE System Path Invalid.") + "\n" + U("\xFE Please Change EZY Environment Variable.") + "\n");
}

TEST(RunBinaryTest, MissingKemCfgStopsInTheScreenPhase) {
  Site site("1.02");
  // Version 1.02 needs -NOVERCHECK to get past the console phase. Level 2 then tells this stop
  // from the level 1 of the earlier ones.
  const testing::ProcessResult result = site.Run({"C:\\KEM", "-NOVERCHECK", "-C"});
  EXPECT_EQ(result.level, 2) << result.output;
  const std::vector<std::string> screen = site.Screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_TRUE(screen[0].starts_with(U("\xC9\xCD\xCD"))) << screen[0];
  EXPECT_NE(screen[1].find("Index Generator 0.91"), std::string::npos) << screen[1];
  EXPECT_NE(screen[4].find("Could not find KEM.CFG !"), std::string::npos) << screen[4];
}

// The minimal sample installation, written by the fixture builder, run through every stage.
TEST(RunBinaryTest, CompleteRunOnTheMinimalSample) {
  TestBed bed;
  const fixture::Installation inst =
      fixture::LoadSiteDescription(std::filesystem::path(TIMBREL_SOURCE_DIR) / "sample/minimal/minimal.yaml");
  const fixture::DriveMap drives = fixture::MapDrives(inst, bed.root);
  fixture::WriteInstallation(inst, drives);
  std::vector<std::pair<std::string, std::string>> env = {
      {"EZY", inst.systemDir}, {"TIMBREL_SCREEN_DUMP", (bed.root / "screen.txt").string()}};
  // The drives come from the sample description, so each letter in the map that placed the files
  // is passed on, C as TIMBREL_DRIVE_C.
  for (const auto& [letter, host] : drives.drives)
    env.emplace_back(std::string("TIMBREL_DRIVE_") + letter, host.string());

  const testing::ProcessResult result = testing::RunBinary(
      {inst.kemDir, "-C", "-R", "-PC:\\KEM\\PASSWORD.INC", "-LC:\\KEM\\PATHS.LST", "-F"}, env, bed.root);
  EXPECT_EQ(result.level, 0) << result.output;
  for (const char* name : {"DATA/FILES.IDX", "DATA/FILES.DSC", "DATA/FILES.PTH", "CD/CDFILES.IDX",
                           "CD/CDFILES.DSC", "CD/CDFILES.PTH", "ALIAS/MAGIC.IDX", "ALIAS/MAGIC.DSC"})
    EXPECT_TRUE(bed.Exists(std::string("KEM/") + name)) << name;
  EXPECT_TRUE(bed.Exists("KEM/PASSWORD.INC"));
  EXPECT_TRUE(bed.Exists("KEM/PATHS.LST"));
  const std::vector<std::string> log = bed.LogLines("KEM/LOG/TIMBREL.LOG");
  // With fewer than two lines, size() - 2 would wrap round to a huge index, so this must stop the
  // test.
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(log[log.size() - 2].ends_with("End of process")) << log[log.size() - 2];
  EXPECT_EQ(log.back(), "");

  const std::vector<std::string> screen = ScreenDump(bed.root / "screen.txt");
  ASSERT_EQ(screen.size(), 25u);
  // Index 23 is row 24, which carries the lower left corner of the frame.
  EXPECT_TRUE(screen[23].starts_with(U("\xC8\xCD"))) << screen[23];
  EXPECT_EQ(screen[24].find_first_not_of(' '), std::string::npos) << "row 25 is left for the prompt";
}

}  // namespace
}  // namespace timbrel
