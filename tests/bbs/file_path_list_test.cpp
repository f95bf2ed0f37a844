// FILEPATH.EZY in memory: records in use, the two numberings, the lookup by record number,
// the counters, and the stops of a short or locked file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "fixture/fixture.h"
#include "frame/log.h"
#include "platform/files.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

// FILEPATH.EZY of the given records under C:\EZY, MaxFileAreas set to their number, and the
// file then cut by `cutBytes`; the installation as LoadBbsSystem would give it.
BbsSystem WriteFilePaths(TestBed& bed, const std::vector<std::optional<fixture::Path>>& records,
                    std::uintmax_t cutBytes = 0) {
  fixture::Bbs bbs;
  bbs.paths = records;
  fixture::WriteBbs(bbs, "C:\\EZY", fixture::DriveMap{{{'C', bed.root}}});
  const auto host = bed.Host("EZY/FILEPATH.EZY");
  // A cut of 0 leaves the size as it is; a cut of 1 takes the last byte of the last record, while
  // the configured record count stays whole. The subtraction is unsigned, so the cut must not
  // exceed the file size.
  std::filesystem::resize_file(host, std::filesystem::file_size(host) - cutBytes);
  BbsSystem installation;
  installation.SystemPath = "C:\\EZY\\";
  PutU16(installation.ConstantRecord, BbsSystem::kMaxFileAreasOffset,
         static_cast<std::uint16_t>(records.size()));
  return installation;
}

// Takes eight characters from offset 52 of the row, where a count stands right-aligned: 2 comes
// back as seven blanks and "2". A row text shorter than 52 would make substr throw.
std::string CounterText(const TestBed& bed, int row) { return bed.screen.RowText(row).substr(52, 8); }

fixture::Path HardDisk(std::string path, std::uint16_t security) {
  fixture::Path p;
  p.path = std::move(path);
  p.security = security;
  return p;
}
fixture::Path CdRom(std::string path) {
  fixture::Path p;
  p.path = std::move(path);
  p.cdRom = true;
  return p;
}

// Records 1 hard disk, 2 CD-ROM, 3 not in use ("C:" is too short), 4 hard disk, 5 CD-ROM.
const std::vector<std::optional<fixture::Path>> kMixed = {
    HardDisk("C:\\FILES\\ONE\\", 10), CdRom("D:\\CD\\ONE\\"), HardDisk("C:", 30),
    HardDisk("C:\\", 40), CdRom("D:\\CD\\TWO\\")};

// Path numbers run separately for the two kinds, record numbers follow the place in the file. For
// kMixed that is hard disk 1 and 2 from records 1 and 4, CD-ROM 1 and 2 from records 2 and 5;
// record 3 uses up a record number but no path number.
TEST(LoadFilePathList, NumbersHardDiskAndCdRomPathsSeparately) {
  TestBed bed;
  const BbsSystem bbs = WriteFilePaths(bed, kMixed);
  const FilePathList list = LoadFilePathList(*bed.ctx, bbs);

  std::vector<std::pair<int, int>> numbers;
  for (const auto& n : list.Nodes()) numbers.emplace_back(n.PathNumber, n.RecordNumber);
  EXPECT_EQ(numbers, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 4}, {2, 5}}));
  EXPECT_EQ(list.FilePathCount, 2);
  EXPECT_EQ(list.CdPathCount, 2);
  EXPECT_EQ(list.Nodes()[2].record.Path().Str(), "C:\\");
  EXPECT_EQ(list.Nodes()[2].record.Security(), 40);

  EXPECT_EQ(CounterText(bed, 7), "       2");
  EXPECT_EQ(CounterText(bed, 8), "       2");
  EXPECT_EQ(bed.MessageRows()[0], "Reading Ezy FilePathRecord C:\\EZY\\FILEPATH.EZY");
  EXPECT_EQ(bed.StatusRow(), "");
}

TEST(LoadFilePathList, EachNodeGivesTheFieldsOfItsRecord) {
  // Enough long texts to fill several of the blocks the texts are kept in.
  std::vector<std::optional<fixture::Path>> records;
  // The path is 4 to 61 characters long, never under three, so no record drops out and node r lies
  // beside record r + 1. The flags run on different periods, so they meet in several mixtures: r =
  // 57 sets three at once, as 57 % 4 is 1, 57 % 5 is 2 and 57 % 6 is 3.
  for (int r = 0; r < 400; ++r) {
    fixture::Path p = HardDisk("C:\\" + std::string(static_cast<std::size_t>(r % 58), static_cast<char>('A' + r % 26)) + "\\",
                               static_cast<std::uint16_t>(r * 7));
    p.label = std::string(static_cast<std::size_t>(r % 3 == 0 ? 61 : r % 61), static_cast<char>('a' + r % 26));
    p.password = std::string(static_cast<std::size_t>(r % 9), 'P');
    p.cdRom = r % 4 == 1;
    p.showBad = r % 5 == 2;
    p.freePath = r % 6 == 3;
    records.emplace_back(p);
  }
  TestBed bed;
  const FilePathList list = LoadFilePathList(*bed.ctx, WriteFilePaths(bed, records));

  std::ifstream file(bed.Host("EZY/FILEPATH.EZY"), std::ios::binary);
  // An assert, because the loop below reads one stored record per node in file order; with a node
  // missing, the comparisons after it would be against the wrong records.
  ASSERT_EQ(list.Nodes().size(), records.size());
  for (const FilePathNode& node : list.Nodes()) {
    FilePathRecord stored;
    file.read(reinterpret_cast<char*>(stored.bytes.data()), FilePathRecord::kSize);
    const FilePathKept& kept = node.record;
    EXPECT_EQ(kept.Path(), stored.Path()) << node.RecordNumber;
    EXPECT_EQ(kept.PathView(), stored.Path().View()) << node.RecordNumber;
    // Only the CD path database writes a label: a hard-disk path keeps none.
    EXPECT_EQ(kept.PathLabel(), kept.CdRom() ? stored.PathLabel() : PString<61>()) << node.RecordNumber;
    EXPECT_EQ(kept.Security(), stored.Security()) << node.RecordNumber;
    for (PasswordLayout layout : {PasswordLayout::kBefore148, PasswordLayout::kFrom148})
      EXPECT_EQ(kept.Password(layout), stored.Password(layout)) << node.RecordNumber;
    EXPECT_EQ(kept.PathFlags(), stored.PathFlags()) << node.RecordNumber;
  }
}

TEST(LoadFilePathList, LengthBytesPastTheirFieldsAreCutAndDecideWhatIsInUse) {
  TestBed bed;
  const BbsSystem bbs = WriteFilePaths(bed, {CdRom("D:\\ONE\\"), HardDisk("C:\\TWO\\", 2), HardDisk("C:\\SIX\\", 3)});
  {
    // Record 1 (a CD-ROM path, which keeps its label): both length bytes 255; record 2: a path
    // of three characters; record 3: of two.
    std::fstream file(bed.Host("EZY/FILEPATH.EZY"), std::ios::in | std::ios::out | std::ios::binary);
    // Records are 256 bytes, so 256 and 512 are the path length bytes of records 2 and 3. In
    // record 1 the path takes its length byte and 60 characters, which puts the label's length
    // byte at 61. The stream closes with the block, before the load reads the file.
    for (const auto& [at, length] : {std::pair{0, 255}, {61, 255}, {256, 3}, {512, 2}}) {
      file.seekp(at);
      file.put(static_cast<char>(length));
    }
  }
  const FilePathList list = LoadFilePathList(*bed.ctx, bbs);

  std::ifstream file(bed.Host("EZY/FILEPATH.EZY"), std::ios::binary);
  FilePathRecord first;
  file.read(reinterpret_cast<char*>(first.bytes.data()), FilePathRecord::kSize);
  // Record 3 still holds the letters of C:\SIX\, but its length byte of 2 leaves "C:", which is
  // not in use. Record 2 is cut to "C:\" and stays.
  ASSERT_EQ(list.Nodes().size(), 2u);
  EXPECT_EQ(list.Nodes()[0].record.PathView(), first.Path().View());
  EXPECT_EQ(list.Nodes()[0].record.PathView().size(), 60u);
  EXPECT_EQ(list.Nodes()[0].record.PathLabel(), first.PathLabel());
  EXPECT_EQ(list.Nodes()[0].record.PathLabel().Size(), 61u);
  EXPECT_EQ(list.Nodes()[1].record.PathView(), "C:\\");
  EXPECT_EQ(list.CdPathCount, 1);
  EXPECT_EQ(list.FilePathCount, 1);
}

TEST(FindFilePath, GivesTheNodeOfARecordOrTheAllZeroNode) {
  TestBed bed;
  const FilePathList list = LoadFilePathList(*bed.ctx, WriteFilePaths(bed, kMixed));

  const FilePathNode& four = list.FindFilePath(4);
  EXPECT_EQ(four.PathNumber, 2);
  EXPECT_EQ(four.RecordNumber, 4);
  EXPECT_EQ(list.FindFilePath(5).record.Path().Str(), "D:\\CD\\TWO\\");
  // Misses at both ends and in the middle: 0 lies before the first record, 3 is a record not in
  // use, 6 is past the last and 65535 is the largest 16-bit number. RecordNumber 0 marks the miss,
  // since real ones start at 1.
  for (int none : {0, 3, 6, 65535}) {
    const FilePathNode& n = list.FindFilePath(static_cast<std::uint16_t>(none));
    EXPECT_EQ(n.PathNumber, 0) << none;
    EXPECT_EQ(n.RecordNumber, 0) << none;
    EXPECT_TRUE(n.record.Path().Empty()) << none;
    EXPECT_TRUE(n.record.PathLabel().Empty()) << none;
    EXPECT_EQ(n.record.Security(), 0) << none;
    EXPECT_EQ(n.record.PathFlags(), 0) << none;
  }
}

TEST(LoadFilePathList, NoRecordsToReadLeavesAnEmptyLoadedList) {
  TestBed bed;
  // A record count of 0 still gets its counters written, as zeros. The temporary list lives to the
  // end of the statement, long enough for Nodes() to be asked.
  EXPECT_TRUE(LoadFilePathList(*bed.ctx, WriteFilePaths(bed, {})).Nodes().empty());
  EXPECT_EQ(CounterText(bed, 7), "       0");
  EXPECT_EQ(CounterText(bed, 8), "       0");
}

TEST(LoadFilePathList, AFileShortOfItsLastRecordStopsWithReadError) {
  TestBed bed;
  const BbsSystem bbs = WriteFilePaths(bed, kMixed, 1);
  // The cut falls in record 5, and the load does not settle for the four whole records before it;
  // it stops the run.
  EXPECT_EQ(bed.StopLevel([&] { LoadFilePathList(*bed.ctx, bbs); }), 100);
}

TEST(LoadFilePathList, LogsTheReadingAndInDebugModeTheCounts) {
  for (bool debug : {false, true}) {
    TestBed bed;
    bed.ctx->options.DebugMode = debug;
    ASSERT_TRUE(OpenLog(*bed.ctx, "C:\\KEM.LOG", "", 1));
    LoadFilePathList(*bed.ctx, WriteFilePaths(bed, kMixed));
    std::vector<std::string> records;
    // Keeps the lines marked '.' without their first 12 characters, so that the messages compare
    // without what precedes them.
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
  const BbsSystem bbs = WriteFilePaths(bed, kMixed);
  platform::SharedFile holder;
  ASSERT_EQ(holder.Open(*bed.files, "C:\\EZY\\FILEPATH.EZY", platform::OpenMode::kReadWriteDenyAll), 0);
  // The key is queued before the load begins: the holder keeps the file locked to the end of the
  // test, so Escape is what ends the wait.
  bed.system.keys = {27};
  EXPECT_EQ(bed.StopLevel([&] { LoadFilePathList(*bed.ctx, bbs); }), 2);
}

}  // namespace
}  // namespace timbrel
