// A full disk while each database is written, made with a file size limit on the child (with
// SIGXFSZ ignored, a write beyond it fails as on a full disk): the general failure report with
// 101, level 101, and the old databases and the BBS's files as they were.
#include <gtest/gtest.h>

#include <algorithm>

#include "faults/fault_site.h"

namespace timbrel::faults {
namespace {

constexpr int kHardDiskAreas = 64;  // areas 1-64 on hard disk, 65-128 on CD-ROM, path n for area n
constexpr int kShort = 125, kLong = 30;  // files per area in the first and the second half

// Each index first grows by its records while the descriptions are 2 bytes long, then by its
// descriptions (500 bytes): a small limit is first met by an index, a limit above the index's
// whole size by its description database. The aliases are built the same way.
fixture::Bbs DiskBase(int variant) {
  fixture::Bbs bbs;
  bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
  for (int a = 1; a <= 2 * kHardDiskAreas; ++a) {
    const bool cdRom = a > kHardDiskAreas;
    const int place = cdRom ? a - kHardDiskAreas : a;
    const bool longTexts = place > kHardDiskAreas / 2;
    fixture::Path path;
    path.path = "C:\\FILES\\P" + std::to_string(a) + "\\";
    path.label = "Label " + std::to_string(a);
    path.cdRom = cdRom;
    bbs.paths.push_back(path);
    fixture::Area area;
    area.name = "Area " + std::to_string(a) + " v" + std::to_string(variant);
    area.pathRecord = static_cast<std::uint16_t>(a);
    for (int f = 0; f < (longTexts ? kLong : kShort); ++f) {
      fixture::File file;
      file.name = "F" + std::to_string(f) + "V" + std::to_string(variant) + ".ZIP";
      file.size = 100 * f;
      file.description = longTexts ? std::string(500, static_cast<char>('a' + f % 26)) : "ab";
      file.createOnDisk = !cdRom && f < (longTexts ? 10 : 22);
      area.files.push_back(std::move(file));
    }
    bbs.areas.push_back(std::move(area));
  }
  return bbs;
}

// 704 aliases of files with 2-byte descriptions, then 320 of files with 500-byte ones.
std::vector<std::string> DiskAliases() {
  std::vector<std::string> lines;
  for (int a = 1; a <= kHardDiskAreas; ++a) {
    const int count = a > kHardDiskAreas / 2 ? 10 : 22;
    for (int f = 0; f < count; ++f)
      lines.push_back("M" + std::to_string(a) + "N" + std::to_string(f) + " C:\\FILES\\P" +
                      std::to_string(a) + "\\F" + std::to_string(f) + "V2.ZIP");
  }
  std::stable_partition(lines.begin(), lines.end(), [](const std::string& line) {
    return std::stoi(line.substr(1)) <= kHardDiskAreas / 2;
  });
  return lines;
}

TEST(FullDiskTest, AWriteThatFailsLeavesTheOldDatabases) {
  FaultSite site(DiskAliases());
  site.WriteBase(DiskBase(1));
  ASSERT_EQ(site.Run({"-C", "-R"}).level, 0);
  const Files old = site.Databases();
  site.WriteBase(DiskBase(2));
  const Files bbs = site.BbsFiles();

  const struct {
    std::string temporary;  // the output whose writing meets the full disk
    std::vector<std::string> switches;
    std::uint64_t limit;
  } cases[] = {
      {"KEM/ALIAS/$EM.IDX", {"-A"}, 32 * 1024},
      {"KEM/ALIAS/$EM.DSC", {"-A"}, 130 * 1024},
      {"KEM/DATA/$EM.PTH", {"-C", "-A-"}, 4 * 1024},
      {"KEM/DATA/$EM.IDX", {"-C", "-A-"}, 32 * 1024},
      {"KEM/DATA/$EM.DSC", {"-C", "-A-"}, 200 * 1024},
      {"KEM/CD/$EM.PTH", {"-R"}, 5 * 1024},
      {"KEM/CD/$EM.IDX", {"-R"}, 32 * 1024},
      {"KEM/CD/$EM.DSC", {"-R"}, 200 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.temporary + " limited to " + std::to_string(c.limit) + " bytes");
    site.RemoveLog();
    const Outcome outcome = site.Run(c.switches, Limits{c.limit, std::nullopt, true, std::nullopt});
    EXPECT_EQ(outcome.level, 101) << outcome.output;
    EXPECT_NE(outcome.output.find("Runtime error 101 at "), std::string::npos) << outcome.output;
    std::string dosName = "C:\\" + c.temporary;
    std::replace(dosName.begin(), dosName.end(), '/', '\\');
    EXPECT_NE(outcome.output.find("cannot write " + dosName), std::string::npos)
        << "the write that failed was not to this output\n" << outcome.output;
    EXPECT_TRUE(site.TemporaryFiles().empty()) << "the run's temporary files stayed";
    EXPECT_TRUE(site.Databases() == old) << "an old database changed";
    EXPECT_TRUE(site.BbsFiles() == bbs) << "a file of the BBS changed";
  }
}

// A cron job under `ulimit -f`, whose shell leaves SIGXFSZ as it is: the limit is a failed
// write like any other, not a kill in the middle of the log's last line.
TEST(FullDiskTest, AFileSizeLimitIsAFailedWrite) {
  FaultSite site;
  site.WriteBase(GeneratedBase(6, 20, 30, 1));
  ASSERT_EQ(site.Run({"-C", "-A-"}).level, 0);
  const Files old = site.Databases();
  site.WriteBase(GeneratedBase(6, 400, 60, 2));
  site.RemoveLog();
  const Outcome outcome = site.Run({"-C", "-A-"}, Limits{8 * 1024, std::nullopt, false, std::nullopt});
  ASSERT_TRUE(outcome.Exited()) << "killed by signal " << outcome.signal;
  EXPECT_EQ(outcome.level, 101) << outcome.output;
  EXPECT_NE(outcome.output.find("File too large"), std::string::npos) << outcome.output;
  EXPECT_TRUE(site.Databases() == old) << "an old database changed";
  EXPECT_TRUE(site.TemporaryFiles().empty());
  const std::string log = ReadHost(site.root / "KEM/LOG/TIMBREL.LOG");
  EXPECT_TRUE(log.ends_with("\r\n")) << "the log's last line is torn";
}

}  // namespace
}  // namespace timbrel::faults
