// The file index and CD index: which files go where, the index records and descriptions, the
// statistics, and the six databases put in place at the end.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "index/description.h"
#include "index/file_index.h"
#include "index/path_databases.h"
#include "platform/executor.h"
#include "index_site.h"

namespace timbrel {
namespace {

using testing::FileOf;
using testing::IndexSite;

// A half goes to the even neighbour: 1536 is 1.5 and gives 2, 2560 is 2.5 and also gives 2, 3584
// is 3.5 and gives 4. The largest size checks for overflow, since adding 512 to it would not fit
// in 32 bits. The smallest is written as a subtraction because its digits alone exceed an int.
TEST(RoundedKilobytes, RoundsHalvesToEven) {
  const struct {
    std::int32_t size, kilobytes;
  } cases[] = {{0, 0},     {511, 0},    {512, 0},     {513, 1},    {1535, 1},   {1536, 2},
               {2560, 2},  {3584, 4},   {1024, 1},    {-512, 0},   {-1536, -2}, {-1535, -1},
               {-2560, -2}, {2147483647, 2097152}, {-2147483647 - 1, -2097152}};
  for (const auto& c : cases) EXPECT_EQ(RoundedKilobytes(c.size), c.kilobytes) << c.size;
}

// A file with a description and given attribute bits. The tests use the bits to decide whether the
// file is indexed at all.
fixture::File Attributed(std::string name, std::uint8_t attr1, std::int32_t size) {
  fixture::File f = FileOf(std::move(name), "described", size);
  f.attr1 = attr1;
  return f;
}

// Gives the file a path record of its own, which takes precedence over that of its area. The
// number counts from 1 into the site's list of paths.
fixture::File OnPath(std::string name, std::uint16_t pathRecord, std::string description, std::int32_t size) {
  fixture::File f = FileOf(std::move(name), std::move(description), size);
  f.pathRecord = pathRecord;
  return f;
}

// Paths 1 C:\FILES\ONE\ (hard disk), 2 D:\CD\ (CD-ROM), 3 D:\CD\EXTRA\ (CD-ROM), 4 C:\FILES\TWO\;
// area 1 on path 1 with a file on path 3, area 2 on path 2 with a file on path 4, area 3 unused,
// area 4 on a path record that does not exist.
void MixedSite(IndexSite& site, bool c, bool r) {
  site.bbs.paths = {testing::HardDiskPath("C:\\FILES\\ONE\\"), testing::CdRomPath("D:\\CD\\"),
                    testing::CdRomPath("D:\\CD\\EXTRA\\"), testing::HardDiskPath("C:\\FILES\\TWO\\")};
  // C.ZIP (0x10) and S.ZIP (0x20) are expected in neither index. E.ZIP (0x04) is indexed unless
  // EZYALLOWOFFLINE is off. B.ZIP has an empty description and so receives the fallback text.
  fixture::Area hard{"Hard disk area", 1, true,
                     {FileOf("A.ZIP", "ten bytes!", 512), FileOf("B.ZIP", "", 1536),
                      Attributed("C.ZIP", 0x10, 1535), Attributed("S.ZIP", 0x20, 1535),
                      OnPath("D.ZIP", 3, "on cd", 2560), Attributed("E.ZIP", 0x04, 3584)}};
  fixture::Area cd{"CD area", 2, true, {FileOf("F.ZIP", "cd file", 100), OnPath("I.ZIP", 4, "on disk", 100)}};
  // Path record 9 does not exist, as there are four paths. G.ZIP has nothing else to go by and is
  // stored with path 0, while H.ZIP names path 4 itself and is placed normally.
  fixture::Area orphan{"No path", 9, true,
                       {FileOf("G.ZIP", "own", 10), OnPath("H.ZIP", 4, "two", 5000)}};
  // The empty slot still takes a number, so the last area is area 4 and not 3.
  site.bbs.areas = {hard, cd, std::nullopt, orphan};
  site.ctx().options.CompileIndices = c;
  site.ctx().options.CompileCdIndex = r;
}

struct Expected {
  std::string name;
  std::uint16_t pathNumber;
  std::int32_t start, end;
};

void ExpectIndex(const std::vector<IndexRecord>& records, const std::vector<Expected>& expected) {
  // A failed ASSERT leaves this helper but not the test that called it, whose later checks still
  // run. It guards the indexing of both vectors below.
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(records[i].FileName.Str(), expected[i].name);
    EXPECT_EQ(records[i].PathNumber, expected[i].pathNumber);
    EXPECT_EQ(records[i].DescStart, expected[i].start);
    EXPECT_EQ(records[i].DescEnd, expected[i].end);
  }
}

const std::string kNone(kNoDescription);

// Runs both switches together and follows the result through the databases, the window, the
// counters and the log.
TEST(BuildFileIndex, BuildsBothIndexesAndReplacesAllSix) {
  IndexSite site;
  MixedSite(site, true, true);
  site.Install();
  // An old FILES.IDX is put in place so that its deletion can be found in the log. No old
  // FILES.PTH exists, and the last check expects no deletion of it.
  site.bed.WriteFile("KEM/FILES.IDX", "old index");
  // Has to come before the build: the path numbers in the records refer to these two databases,
  // and the build puts them in place along with the four it writes itself.
  site.WritePathDatabases();
  // The window is cleared and its line counter set back after the path databases are written, so
  // that the full list of messages below holds just those of the build.
  DefineWindow(site.ctx(), kMessageWindow);
  site.bed.screen.ClrScr();
  site.ctx().MessageLine = 1;
  site.BuildFileIndex();

  // A file goes into the index of its own path's kind, whatever its area's kind, so that its path
  // number is that of a record of the path database of that kind: D of the hard-disk area on a
  // CD-ROM path into the CD index, I of the CD-ROM area on a hard-disk path into the file index.
  // The area without a path record stores G with path 0.
  ExpectIndex(site.Index("KEM/FILES.IDX"), {{"A.ZIP", 1, 0, 10},
                                            {"B.ZIP", 1, 10, 36},
                                            {"E.ZIP", 1, 36, 45},
                                            {"I.ZIP", 2, 45, 52},
                                            {"G.ZIP", 0, 52, 55},
                                            {"H.ZIP", 2, 55, 58}});
  // Follows the offsets above: 10 bytes, the fallback text of 26 up to 36, "described" up to 45,
  // "on disk" up to 52, then "own" and "two" up to 58. Nothing separates the texts; the offsets
  // alone tell where one ends.
  EXPECT_EQ(site.bed.ReadFile("KEM/FILES.DSC"), "ten bytes!" + kNone + "describedon diskowntwo");
  ExpectIndex(site.Index("KEM/CD.CIX"), {{"D.ZIP", 2, 0, 5}, {"F.ZIP", 1, 5, 12}});
  EXPECT_EQ(site.bed.ReadFile("KEM/CD.CDS"), "on cdcd file");
  // Each path database holds two records. The two kinds differ in length, 128 bytes for a
  // hard-disk path and 169 for a CD-ROM path.
  EXPECT_EQ(site.bed.ReadFile("KEM/FILES.PTH").size(), 2u * 128);
  EXPECT_EQ(site.bed.ReadFile("KEM/CD.CPT").size(), 2u * 169);
  for (const char* temporary : {"$EM.IDX", "$EM.DSC", "$EM.PTH", "$EM.CIX", "$EM.CDS", "$EM.CPT"})
    EXPECT_FALSE(site.bed.Exists(std::string("KEM/") + temporary)) << temporary;

  // The eight files are the six of the file index and the two of the CD index. B.ZIP alone lacks a
  // description, and 1 of 8 is 12.5%. The unused area 3 has no line and is not counted.
  EXPECT_EQ(site.Messages(), (std::vector<std::string>{
                                 "    1  Hard disk area",
                                 "    2  CD area",
                                 "    4  No path",
                                 "Total 8 files in 3 fileareas countet",
                                 "No Descriptions aviable or corruptet on 1 files (12.5%)",
                             }));
  EXPECT_EQ(site.bed.StatusRow(), "Ready!");
  // The window's counters are right-aligned in eight columns: files in row 7, areas in row 8.
  EXPECT_EQ(site.bed.screen.RowText(7).substr(9, 8), "       8");
  EXPECT_EQ(site.bed.screen.RowText(8).substr(9, 8), "       3");

  const std::vector<std::string> log = site.Log();
  const std::vector<std::string> expected = {
      "D Indexing A 1 Hard disk area                 -> C:\\FILES\\ONE\\",
      "!                \xC0\xC4\xC4\xC4> D.ZIP          -> D:\\CD\\EXTRA\\",
      "D Indexing A 2 CD area                        -> D:\\CD\\",
      "!                \xC0\xC4\xC4\xC4> I.ZIP          -> C:\\FILES\\TWO\\",
      "D Indexing A 4 No path                        -> ",
      "!                \xC0\xC4\xC4\xC4> H.ZIP          -> C:\\FILES\\TWO\\",
      "* Generated index with 8 files in 3 areas with 13 KBytes",
      "* No Descriptions aviable or corruptet on 1 files",
  };
  // Skips what was logged before the first area, such as the records of writing the path
  // databases.
  const auto first = std::find(log.begin(), log.end(), expected[0]);
  ASSERT_NE(first, log.end());
  std::vector<std::string> replaced;
  for (auto it = first; it != log.end(); ++it)
    if (it->starts_with("D Rename ")) replaced.push_back(it->substr(it->find(" to ") + 4));
  // Makes sure that the eight records compared next exist before the range is taken.
  ASSERT_GE(log.end() - first, 8);
  EXPECT_EQ(std::vector<std::string>(first, first + 8), expected);
  // The order is part of the check: paths, index and descriptions of the file index first, then
  // the same three of the CD index.
  EXPECT_EQ(replaced, (std::vector<std::string>{"C:\\KEM\\FILES.PTH", "C:\\KEM\\FILES.IDX", "C:\\KEM\\FILES.DSC",
                                                "C:\\KEM\\CD.CPT", "C:\\KEM\\CD.CIX", "C:\\KEM\\CD.CDS"}));
  EXPECT_TRUE(site.Logged("D Delete C:\\KEM\\FILES.IDX - Request: 0"));
  EXPECT_FALSE(site.Logged("D Delete C:\\KEM\\FILES.PTH - Request: 0")) << "there was none";
}

// Compared with the run for both indexes, D.ZIP is missing because its path is on a CD-ROM, and
// E.ZIP because offline files are not allowed. I.ZIP is missing although it lies on the hard disk:
// its area is a CD-ROM area, which this run does not take.
TEST(BuildFileIndex, FileIndexAloneSkipsCdRomPathsAndOfflineFilesWhenAsked) {
  IndexSite site;
  MixedSite(site, true, false);
  site.config.settings.EZYALLOWOFFLINE = false;
  site.Install();
  site.WritePathDatabases();
  site.BuildFileIndex();
  // The offsets close up over the files left out: G.ZIP now begins at 36, right after the fallback
  // text of B.ZIP.
  ExpectIndex(site.Index("KEM/FILES.IDX"),
              {{"A.ZIP", 1, 0, 10}, {"B.ZIP", 1, 10, 36}, {"G.ZIP", 0, 36, 39}, {"H.ZIP", 2, 39, 42}});
  EXPECT_FALSE(site.bed.Exists("KEM/CD.CIX"));
  EXPECT_FALSE(site.bed.Exists("KEM/$EM.CIX"));
  EXPECT_TRUE(site.Shown("Total 4 files in 2 fileareas countet")) << "the CD-ROM area is not taken";
}

TEST(BuildFileIndex, CountsMissingAndDamagedDescriptions) {
  IndexSite site;
  site.bbs.paths = {testing::HardDiskPath("C:\\FILES\\")};
  fixture::File damaged = FileOf("BAD.ZIP", "x", 1);
  // The start lies past the end of the area's short description file, so the read fails and the
  // file counts both as damaged and as one without a description.
  damaged.descStart = 5000;
  damaged.descLength = 20;
  // Three of the eight files end up without a description: 2.ZIP is empty, 5.ZIP has one byte,
  // which is too short to count, and BAD.ZIP is damaged. That gives the 37.5% below, with one file
  // reported as corrupt.
  fixture::Area area{"Area", 1, true,
                     {FileOf("1.ZIP", "one", 1), FileOf("2.ZIP", "", 1), FileOf("3.ZIP", "two", 1),
                      FileOf("4.ZIP", "three", 1), FileOf("5.ZIP", "Z", 1), damaged,
                      FileOf("7.ZIP", "four", 1), FileOf("8.ZIP", "five", 1)}};
  site.bbs.areas = {area};
  site.ctx().options.CompileIndices = true;
  site.Install();
  site.WritePathDatabases();
  site.BuildFileIndex();

  const auto messages = site.Messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()),
            (std::vector<std::string>{"Total 8 files in 1 fileareas countet",
                                      "Filedescription corruptet on 1 files",
                                      "No Descriptions aviable or corruptet on 3 files (37.5%)"}));
  // Turns a place counted from the end of the messages into a screen row and returns the text
  // colour, the low four bits of the attribute. The first message stands in row 10, so with five
  // messages a place of 3 means row 12. The three calls look at the total, the damage line and the
  // summary.
  auto colourOfRow = [&](std::size_t fromEnd) {
    const int row = static_cast<int>(messages.size() - fromEnd);
    return site.bed.screen.At(3, 10 + row).attribute & 0x0F;
  };
  EXPECT_EQ(colourOfRow(3), colour::kResult);
  EXPECT_EQ(colourOfRow(2), colour::kError);
  EXPECT_EQ(colourOfRow(1), colour::kStatus);
  EXPECT_TRUE(site.Shown("! \xC0> Error 100 (Area 1, File BAD.ZIP, Start 5000, Length 20)"));
  EXPECT_TRUE(site.Logged("* Filedescription corruptet on 1 files"));
  EXPECT_TRUE(site.Logged("* No Descriptions aviable or corruptet on 3 files"));
}

// Areas of more files than are read ahead at once, with their headers and descriptions past
// the first bytes read with the open, and damaged descriptions among them: every file comes out
// in file order, each damaged one reported in its place, as on one thread.
TEST(BuildFileIndex, LargeAreasComeOutInFileOrderWithTheirDamageReportedInPlace) {
  const std::string more(80, '.');  // so that the description files pass the first bytes read
  // The control character takes the "X" along with it, so "File 7 \x01Xof many" is cleaned to
  // "File 7 of many". The stored text is thus two bytes longer than the written one, and offsets
  // copied from the source file would not match.
  const auto description = [&](int n) { return "File " + std::to_string(n) + " \x01Xof many" + more; };
  const auto cleaned = [&](int n) { return "File " + std::to_string(n) + " of many" + more; };
  const auto name = [](int area, int n) { return std::to_string(area) + "F" + std::to_string(n) + ".ZIP"; };
  // area -> the files that are damaged: past the end, before the start, or too short to count
  const std::map<int, std::map<int, std::pair<std::int32_t, std::uint16_t>>> damage = {
      {1, {{300, {10'000'000, 20}}, {700, {-5, 10}}, {1000, {0, 1}}}}, {2, {}}, {3, {{10, {10'000'000, 2}}}}};
  // The area of 1300 files holds far more than 100,000 bytes of descriptions. The small area
  // between two large ones checks that results are not carried over from one area to the next.
  const std::map<int, int> files = {{1, 1300}, {2, 3}, {3, 600}};

  // The same site is built twice, first with the limit at 0 and then held to one thread. Both runs
  // must meet the same expectations.
  for (const std::size_t threads : {0, 1}) {
    SCOPED_TRACE(threads == 0 ? "threads" : "one thread");
    platform::LimitThreads(threads);
    IndexSite site;
    site.bbs.paths = {testing::HardDiskPath("C:\\FILES\\")};
    std::string expectedText;
    std::vector<std::string> expectedNames;
    for (const auto& [area, count] : files) {
      fixture::Area a{"Area " + std::to_string(area), 1, true, {}};
      for (int n = 0; n < count; ++n) {
        fixture::File f = FileOf(name(area, n), description(n), 1);
        expectedNames.push_back(name(area, n));
        // Two of the damaged files in area 1 have offsets outside the file; number 1000 just has a
        // length of 1. All of them get the fallback text, but number 1000 raises no error.
        if (const auto d = damage.at(area).find(n); d != damage.at(area).end()) {
          f.descStart = d->second.first;
          f.descLength = d->second.second;
          expectedText += kNone;
        } else {
          expectedText += cleaned(n);
        }
        a.files.push_back(std::move(f));
      }
      site.bbs.areas.push_back(a);
    }
    site.ctx().options.CompileIndices = true;
    site.Install();
    site.WritePathDatabases();
    site.BuildFileIndex();
    // Put back before the first ASSERT, which may leave the test early and would otherwise pass
    // the limit on to the tests that run after this one.
    platform::LimitThreads(0);

    const std::vector<IndexRecord> records = site.Index("KEM/FILES.IDX");
    ASSERT_EQ(records.size(), expectedNames.size());
    // Each record must start where the one before it ended, so a gap, an overlap or two exchanged
    // descriptions would show at the first file concerned.
    std::int32_t at = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(records[i].FileName.Str(), expectedNames[i]);
      ASSERT_EQ(records[i].DescStart, at) << expectedNames[i];
      at = records[i].DescEnd;
    }
    EXPECT_EQ(site.bed.ReadFile("KEM/FILES.DSC"), expectedText);

    // Each report between the line of its own area and that of the next.
    std::vector<std::string> seen;
    for (const std::string& record : site.Log()) {
      // The area number follows the 13 characters of the prefix. One character is enough because
      // the areas here are 1 to 3.
      if (record.starts_with("D Indexing A ")) seen.push_back(record.substr(13, 1));
      if (record.starts_with("! Error 100 Reading ")) seen.push_back(record.substr(record.find("FLT") + 3, 5));
    }
    // Area 1 has two reports and area 3 has one, each after the line of its own area. The file
    // with length 1 is absent, as it is short and not damaged.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "00001", "00001", "2", "3", "00003"}));
    // 1300, 3 and 600 files make 1903. Each is one byte long and rounds to 0, so the sum stays 0
    // however many there are.
    EXPECT_TRUE(site.Logged("* Generated index with 1903 files in 3 areas with 0 KBytes"));
    EXPECT_TRUE(site.Logged("* Filedescription corruptet on 3 files"));
  }
}

// An area counts by being processed, not by holding files: the index is empty, yet the total names
// one area.
TEST(BuildFileIndex, AnAreaWithoutFilesIsStillCounted) {
  IndexSite site;
  site.bbs.paths = {testing::HardDiskPath("C:\\FILES\\")};
  site.bbs.areas = {fixture::Area{"Empty", 1, true, {}}};
  site.ctx().options.CompileIndices = true;
  site.Install();
  site.WritePathDatabases();
  site.BuildFileIndex();
  EXPECT_EQ(site.bed.ReadFile("KEM/FILES.IDX"), "");
  EXPECT_TRUE(site.Shown("Total 0 files in 1 fileareas countet"));
}

TEST(BuildFileIndex, ShortFilesEzyIsARuntimeFailure) {
  IndexSite site;
  site.bbs.paths = {testing::HardDiskPath("C:\\FILES\\")};
  site.bbs.areas = {fixture::Area{"Area", 1, true, {FileOf("A.ZIP", "one", 1)}}};
  site.bbs.maxFileAreas = 2;
  site.ctx().options.CompileIndices = true;
  site.Install();
  // The area list is shortened after Install has created it, so that the build runs into the end
  // of the file while reading it.
  std::filesystem::resize_file(site.bed.Host("EZY/FILES.EZY"), 128 + 100);
  site.bed.WriteFile("KEM/FILES.IDX", "old index");
  site.WritePathDatabases();
  // The stop comes with level 100 and before the databases are replaced, which happens at the end
  // of the build. The old index therefore still has its content.
  EXPECT_EQ(site.bed.StopLevel([&] { site.BuildFileIndex(); }), 100);
  EXPECT_EQ(site.bed.ReadFile("KEM/FILES.IDX"), "old index");
}

}  // namespace
}  // namespace timbrel
