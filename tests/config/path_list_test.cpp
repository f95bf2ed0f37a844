// The path list file: which lines give entries, and the directory part each entry keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/path_list.h"
#include "frame/log.h"
#include "platform/dos_error.h"
#include "platform/screen.h"
#include "support/test_bed.h"
#include "text/strings.h"

namespace timbrel {
namespace {

using testing::TestBed;

// Turns the entries into plain strings so that a whole list can be compared at once, order and
// duplicates included.
std::vector<std::string> Directories(const PathList& list) {
  std::vector<std::string> dirs;
  for (const auto& e : list) dirs.emplace_back(e.directory);
  return dirs;
}

TEST(ReadPathList, EachLineOfThreeOrMoreCharactersGivesItsDirectory) {
  struct Case {
    std::string line;
    std::vector<std::string> entries;
  } cases[] = {
      {"c:\\files\\upload\\", {"C:\\FILES\\UPLOAD\\"}},
      {"   C:\\FILES\\UPLOAD\\   ", {"C:\\FILES\\UPLOAD\\"}},
      {"C:\\FILES\\UPLOAD", {"C:\\FILES\\"}},  // the last component counts as a file name
      {"C:\\FILES\\*.*", {"C:\\FILES\\"}},
      {"D:X", {"D:\\"}},
      {"D:", {}},
      {"AB", {}},
      {"ABC", {""}},
      {"   ", {""}},
      {"; old upload area", {""}},
      {"; was C:\\OLD\\", {"; WAS C:\\OLD\\"}},
      {"C:\\TAB\tDIR\\", {"C:\\TAB\tDIR\\"}},
  };
  for (const Case& c : cases) {
    TestBed bed;
    bed.WriteFile("KEM/PATHS.LST", c.line + "\r\n");
    PathList list;
    EXPECT_TRUE(ReadPathList(*bed.ctx, "C:\\KEM\\PATHS.LST", list).Ok());
    EXPECT_EQ(Directories(list), c.entries) << "'" << c.line << "'";
  }
}

TEST(PathList, GivesEachDirectoryBackAsKeptAcrossItsGroups) {
  // Directories that share more, less or nothing with the one before, repeat it, are empty or
  // cut at 68 characters, over several groups of those kept from the one before.
  std::vector<std::string> kept;
  for (int i = 0; i < 50; ++i) {
    const std::string topic = i % 7 == 3 ? "D:\\CD" : i % 3 == 0 ? "C:\\FILES\\OS2" : "C:\\FILES\\EDITORS";
    kept.push_back(i % 11 == 5 ? "" : i % 13 == 6 ? kept.back() : topic + std::to_string(i * 37) + "\\");
  }
  kept[20] = std::string(70, 'X');
  PathList list;
  for (const std::string& d : kept) list.push_back(d);
  kept[20].resize(68);

  ASSERT_EQ(list.size(), kept.size());
  EXPECT_EQ(Directories(list), kept);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(list[i].directory.View(), kept[i]) << i;
}

TEST(ReadPathList, AppendsInFileOrderKeepingDuplicates) {
  TestBed bed;
  PathList list{{"C:\\EARLIER\\"}};
  bed.WriteFile("KEM/PATHS.LST", "C:\\ONE\\\r\nAB\r\nC:\\TWO\\\nC:\\ONE\\\r\n\x1A" "C:\\AFTER\\\r\n");
  EXPECT_TRUE(ReadPathList(*bed.ctx, "C:\\KEM\\PATHS.LST", list).Ok());
  // A lone line feed ends a line as CR LF does; character 26 ends the file.
  EXPECT_EQ(Directories(list),
            (std::vector<std::string>{"C:\\EARLIER\\", "C:\\ONE\\", "C:\\TWO\\", "C:\\ONE\\"}));
}

TEST(ReadPathList, AMissingFileIsToldAndGivesNothing) {
  const struct {
    const char* name;
    int code;
  } cases[] = {{"C:\\none.lst", dos::kFileNotFound}, {"C:\\NODIR\\NONE.LST", dos::kPathNotFound}};
  for (const auto& c : cases) {
    TestBed bed;
    PathList list;
    const platform::Status read = ReadPathList(*bed.ctx, c.name, list);
    EXPECT_EQ(read.Code(), c.code) << c.name;
    // Where it was looked for goes with it, for the warning of a missing list.
    ASSERT_NE(read.Failure(), nullptr) << c.name;
    EXPECT_EQ(read.Failure()->dosName, c.name);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(bed.MessageRows().empty() || bed.MessageRows()[0].empty());
  }
}

TEST(ReadPathList, EmptyFileIsLoadedWithoutEntriesAndReported) {
  TestBed bed;
  ASSERT_TRUE(OpenLog(*bed.ctx, "C:\\KEM.LOG", "", 1));
  bed.WriteFile("KEM/EMPTY.LST", "");
  PathList list;
  EXPECT_TRUE(ReadPathList(*bed.ctx, "C:\\KEM\\EMPTY.LST", list).Ok());
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(bed.MessageRows()[0], "Reading PathList C:\\KEM\\EMPTY.LST");
  EXPECT_EQ(bed.ctx->MessageLine, 2);
  const auto log = bed.LogLines("KEM.LOG");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().substr(0, 1) + log.back().substr(12), ".Reading PathList C:\\KEM\\EMPTY.LST");
}

}  // namespace
}  // namespace timbrel
