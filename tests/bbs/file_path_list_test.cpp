// FILEPATH.EZY in memory: records in use, the two numberings, the lookup by record number,
// the counters, and the stops of a short or locked file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bbs/file_path_list.h"
#include "frame/log.h"
#include "platform/files.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

struct PathSpec {
  std::string path;
  bool cdRom = false;
  std::uint16_t security = 0;
};

// FILEPATH.EZY of the given records under C:\EZY, and MaxFileAreas set to their number.
void WriteFilePaths(TestBed& bed, const std::vector<PathSpec>& records, std::size_t cutBytes = 0) {
  std::vector<std::uint8_t> bytes;
  for (const PathSpec& p : records) {
    FilePathRecord r;
    r.bytes.fill(0x5A);  // bytes no field names are copied as they are
    r.SetPath(p.path);
    r.SetSecurity(p.security);
    r.SetPathFlags(p.cdRom ? 1 : 0);
    bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
  }
  bytes.resize(bytes.size() - cutBytes);
  bed.WriteFile("EZY/FILEPATH.EZY", bytes);
  bed.ctx->bbs.SystemPath = "C:\\EZY\\";
  PutU16(bed.ctx->bbs.ConstantRecord, BbsSystem::kMaxFileAreasOffset,
         static_cast<std::uint16_t>(records.size()));
}

std::string CounterText(const TestBed& bed, int row) { return bed.screen.RowText(row).substr(52, 8); }

const std::vector<PathSpec> kMixed = {
    {"C:\\FILES\\ONE\\", false, 10}, {"D:\\CD\\ONE\\", true, 20}, {"C:", false, 30},
    {"C:\\", false, 40},             {"D:\\CD\\TWO\\", true, 50},
};

TEST(LoadFilePathList, NumbersHardDiskAndCdRomPathsSeparately) {
  TestBed bed;
  WriteFilePaths(bed, kMixed);
  LoadFilePathList(*bed.ctx);

  const FilePathList& list = bed.ctx->filePaths;
  std::vector<std::pair<int, int>> numbers;
  for (const auto& n : list.Nodes()) numbers.emplace_back(n.PathNumber, n.RecordNumber);
  EXPECT_EQ(numbers, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 4}, {2, 5}}));
  EXPECT_EQ(list.FilePathCount, 2);
  EXPECT_EQ(list.CdPathCount, 2);
  EXPECT_TRUE(bed.ctx->FilePathListLoaded);
  EXPECT_EQ(list.Nodes()[2].record.Path().Str(), "C:\\");
  EXPECT_EQ(list.Nodes()[2].record.Security(), 40);
  EXPECT_EQ(list.Nodes()[2].record.bytes[255], 0x5A);

  EXPECT_EQ(CounterText(bed, 7), "       2");
  EXPECT_EQ(CounterText(bed, 8), "       2");
  EXPECT_EQ(bed.MessageRows()[0], "Reading Ezy FilePathRecord C:\\EZY\\FILEPATH.EZY");
  EXPECT_EQ(bed.StatusRow(), "");
}

TEST(FindFilePath, GivesTheNodeOfARecordOrTheAllZeroNode) {
  TestBed bed;
  WriteFilePaths(bed, kMixed);
  LoadFilePathList(*bed.ctx);
  const FilePathList& list = bed.ctx->filePaths;

  const FilePathNode& four = list.FindFilePath(4);
  EXPECT_EQ(four.PathNumber, 2);
  EXPECT_EQ(four.RecordNumber, 4);
  EXPECT_EQ(list.FindFilePath(5).record.Path().Str(), "D:\\CD\\TWO\\");
  for (int none : {0, 3, 6, 65535}) {
    const FilePathNode& n = list.FindFilePath(static_cast<std::uint16_t>(none));
    EXPECT_EQ(n.PathNumber, 0) << none;
    EXPECT_EQ(n.RecordNumber, 0) << none;
    EXPECT_EQ(n.record.bytes, FilePathRecord{}.bytes) << none;
  }
}

TEST(LoadFilePathList, NoRecordsToReadLeavesAnEmptyLoadedList) {
  TestBed bed;
  WriteFilePaths(bed, {});
  LoadFilePathList(*bed.ctx);
  EXPECT_TRUE(bed.ctx->filePaths.Nodes().empty());
  EXPECT_TRUE(bed.ctx->FilePathListLoaded);
  EXPECT_EQ(CounterText(bed, 7), "       0");
  EXPECT_EQ(CounterText(bed, 8), "       0");
}

TEST(LoadFilePathList, AFileShortOfItsLastRecordStopsWithReadError) {
  TestBed bed;
  WriteFilePaths(bed, kMixed, 1);
  EXPECT_EQ(bed.StopLevel([&] { LoadFilePathList(*bed.ctx); }), 100);
}

TEST(LoadFilePathList, LogsTheReadingAndInDebugModeTheCounts) {
  for (bool debug : {false, true}) {
    TestBed bed;
    bed.ctx->options.DebugMode = debug;
    bed.ctx->settings.LOGFILE = "C:\\KEM.LOG";
    OpenLog(*bed.ctx);
    WriteFilePaths(bed, kMixed);
    LoadFilePathList(*bed.ctx);
    std::vector<std::string> records;
    for (const auto& line : bed.LogLines("KEM.LOG"))
      if (line.size() > 12 && line[0] == '.') records.push_back(line.substr(12));
    std::vector<std::string> expected = {"Logfile opened",
                                         "Reading Ezy FilePathRecord C:\\EZY\\FILEPATH.EZY"};
    if (debug) {
      expected.push_back("Reading 2 FilePaths into Memory");
      expected.push_back("Reading 2 CD-Paths into Memory");
    }
    EXPECT_EQ(records, expected);
  }
}

TEST(LoadFilePathList, EscapeWhileTheFileIsLockedEndsWithLevelTwo) {
  TestBed bed;
  WriteFilePaths(bed, kMixed);
  platform::SharedFile holder;
  ASSERT_EQ(holder.Open(*bed.files, "C:\\EZY\\FILEPATH.EZY", platform::OpenMode::kReadWriteDenyAll), 0);
  bed.system.keys = {27};
  EXPECT_EQ(bed.StopLevel([&] { LoadFilePathList(*bed.ctx); }), 2);
  EXPECT_FALSE(bed.ctx->FilePathListLoaded);
}

}  // namespace
}  // namespace timbrel
