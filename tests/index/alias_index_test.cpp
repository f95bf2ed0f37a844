// The alias index: which aliases are written, the description each gets from the file base,
// the messages on the way, and the old alias databases kept when the stage cannot finish.
#include <gtest/gtest.h>

#include <string>

#include "index/alias_index.h"
#include "index/alias_record.h"
#include "index/description.h"
#include "index_site.h"

namespace timbrel {
namespace {

using testing::FileOf;
using testing::IndexSite;

// Fills the option, date and number with fixed values so that a test can check that they reach the
// written record unchanged. The description offsets are left as the constructor sets them; the
// stage fills those in.
AliasEntry Alias(std::string name, std::string path) {
  AliasEntry e;
  e.AliasName = name;
  e.AliasPath = path;
  e.AliasOption = "opt";
  e.AliasDate = 0x21C47000;
  e.AliasNumber = 3;
  return e;
}

// Marks the file as one to be created on the host disk as well as listed in its area. It takes and
// returns a copy, so the call can stand inside an area's initialiser list.
fixture::File OnDisk(fixture::File f) {
  f.createOnDisk = true;
  return f;
}

// Reads the finished index back as records of 100 bytes. The loop condition drops a trailing piece
// shorter than a record, so a count of records alone does not prove the file length to be a
// multiple of 100.
std::vector<AliasEntry> AliasRecords(const IndexSite& site) {
  const std::string bytes = site.bed.ReadFile("KEM/ALIAS.AIX");
  std::vector<AliasEntry> records;
  for (std::size_t at = 0; at + 100 <= bytes.size(); at += 100)
    records.push_back(DecodeAliasRecord(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, 100)));
  return records;
}

// Paths 7 and 8 both C:\FILES\TOOLS\, path 9 C:\FILES\Other\ (not as the aliases spell it).
void ToolsSite(IndexSite& site) {
  // Path and area numbers count from 1 while the vectors count from 0, so path 7 is paths[6] and
  // area 7 is areas[6]. Areas 1 to 6 stay empty slots, which keeps the numbers in the expected
  // messages at 7 and up.
  site.ctx().options.CompileAliasIndex = true;
  site.bbs.paths.resize(9);
  site.bbs.paths[6] = testing::HardDiskPath("C:\\FILES\\TOOLS\\");
  site.bbs.paths[7] = testing::HardDiskPath("C:\\FILES\\TOOLS\\");
  site.bbs.paths[8] = testing::HardDiskPath("C:\\FILES\\Other\\");
  // The first of two TWICE.ZIP entries in area 7. Its offset 9999 lies far past the end of a
  // description file of 17 bytes (11 for PKZ204G.EXE, 0 for this one, 1 for the second TWICE.ZIP,
  // 5 for LAST.ZIP), so reading it gives error 100.
  fixture::File damaged = OnDisk(FileOf("TWICE.ZIP", ""));
  damaged.descStart = 9999;
  damaged.descLength = 5;
  site.bbs.areas.resize(9);
  site.bbs.areas[6] = fixture::Area{"Seven", 7, true,
                                    {OnDisk(FileOf("PKZ204G.EXE", "PKZip 2.04g")), damaged,
                                     FileOf("TWICE.ZIP", "x"), OnDisk(FileOf("LAST.ZIP", "seven"))}};
  // Area 8 lists LAST.ZIP again in the same directory. As the later match it has to win over area
  // 7, so the alias gets "eight" and not "seven".
  site.bbs.areas[7] = fixture::Area{"Eight", 8, true, {FileOf("LAST.ZIP", "eight")}};
  // THING.ZIP exists on disk, but its path is spelt "Other" where the alias says "OTHER". The
  // alias is therefore written and counted, yet gets the not-found text as its description.
  site.bbs.areas[8] = fixture::Area{"Nine", 9, true, {OnDisk(FileOf("THING.ZIP", "thing"))}};
}

// Covers the ways an alias can end: described, missing on disk, damaged first match, later match
// in another area, path spelt differently, wildcard, and an empty path. The empty path of STOP
// ends the list, so AFTER is neither written nor counted, although its file exists.
TEST(BuildAliasIndex, TakesTheDescriptionOfTheLastMatch) {
  IndexSite site;
  ToolsSite(site);
  site.Install();
  site.config.aliasList = {
      Alias("PKZIP", "C:\\FILES\\TOOLS\\PKZ204G.EXE"),  Alias("GONE", "C:\\FILES\\TOOLS\\GONE.ZIP"),
      Alias("TWICE", "C:\\FILES\\TOOLS\\TWICE.ZIP"),    Alias("LAST", "C:\\FILES\\TOOLS\\LAST.ZIP"),
      Alias("THING", "C:\\FILES\\OTHER\\THING.ZIP"),    Alias("WILD", "C:\\FILES\\TOOLS\\*.EXE"),
      Alias("STOP", ""),                                Alias("AFTER", "C:\\FILES\\TOOLS\\PKZ204G.EXE"),
  };
  // The old index is 700 bytes, longer than the 500 bytes of the five new records. Were it written
  // over in place, seven records would be read back and the size check below would fail.
  site.bed.WriteFile("KEM/ALIAS.AIX", std::string(700, 'o'));
  site.BuildAliasIndex();

  const std::string notFound(kAliasDescriptionNotFound), none(kNoDescription);
  // TWICE takes the no-description text because its last match has a description of one byte,
  // which is too short to count. The readable entry replaces the damaged one even though it brings
  // no text of its own.
  EXPECT_EQ(site.bed.ReadFile("KEM/ALIAS.ADS"), "PKZip 2.04g" + none + "eight" + notFound + notFound);
  const struct {
    std::string name;
    // Each start is the end of the record before. PKZIP takes 11 bytes, the no-description text of
    // TWICE 26 (11 to 37), "eight" 5 (37 to 42), and the not-found text 33, once for THING and
    // once for WILD.
    std::int32_t start, end;
  } expected[] = {{"PKZIP", 0, 11}, {"TWICE", 11, 37}, {"LAST", 37, 42}, {"THING", 42, 75}, {"WILD", 75, 108}};
  const auto records = AliasRecords(site);
  ASSERT_EQ(records.size(), std::size(expected));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(records[i].AliasName.Str(), expected[i].name);
    EXPECT_EQ(records[i].DescStart, expected[i].start);
    EXPECT_EQ(records[i].DescEnd, expected[i].end);
    EXPECT_EQ(records[i].AliasOption.Str(), "opt");
    EXPECT_EQ(records[i].AliasDate, 0x21C47000u);
    EXPECT_EQ(records[i].AliasNumber, 3);
  }
  EXPECT_EQ(site.config.aliasList[2].DescEnd, 37) << "the entries carry their places";

  // GONE is the one file reported missing. THING and WILD count among the five aliases, since
  // their files are on disk and just their descriptions were not found.
  EXPECT_EQ(site.Messages(), (std::vector<std::string>{
                                 "Alias file not found C:\\FILES\\TOOLS\\GONE.ZIP",
                                 testing::U("! \xC0> Error 100 (Area 7, File TWICE.ZIP, Start 9999, Length 5)"),
                                 "Total 5 Aliases counted!",
                                 "Please check your Alias/Magic list, 1 files not found",
                             }));
  EXPECT_EQ(site.bed.StatusRow(), "Ready!");
  const auto log = site.Log();
  ASSERT_GE(log.size(), 5u);
  // Compares the first five log records alone, because the records of the renaming follow them.
  // The size check before it keeps begin() + 5 inside the vector.
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5),
            (std::vector<std::string>{
                ". Searching for ALIAS Descriptions...",
                "! Alias File not found C:\\FILES\\TOOLS\\GONE.ZIP",
                "! Error 100 Reading C:\\EZY\\FILEBASE\\AREA1\\FLT00007.BBS, Filepos 9999, Length 5",
                "! \xC0\xC4\xC4\xC4> FileArea 7, File TWICE.ZIP, DescFilesize 17, Attr1: 0",
                "* Generated Alias index with 5 Aliases",
            }));
  EXPECT_TRUE(site.Logged("D Rename C:\\KEM\\$EM.AIX to C:\\KEM\\ALIAS.AIX"));
  EXPECT_TRUE(site.Logged("D Rename C:\\KEM\\$EM.ADS to C:\\KEM\\ALIAS.ADS"));
}

// More aliases than are planned and read ahead together: each still gets its own description,
// in its order, and a missing file in between takes none of the others'.
TEST(BuildAliasIndex, ManyAliasesKeepTheirOrder) {
  IndexSite site;
  ToolsSite(site);
  site.Install();
  const struct {
    const char* path;
    std::string description;  // empty: not found
  } kinds[] = {
      {"C:\\FILES\\TOOLS\\PKZ204G.EXE", "PKZip 2.04g"},
      {"C:\\FILES\\TOOLS\\GONE.ZIP", ""},
      {"C:\\FILES\\OTHER\\THING.ZIP", std::string(kAliasDescriptionNotFound)},  // not as its path spells it
      {"C:\\FILES\\TOOLS\\LAST.ZIP", "eight"},
  };
  constexpr std::size_t kAliases = 9000;
  std::string expected;
  // The index is divided by 3 at multiples of 7, which breaks the cycle of four kinds. For
  // example, 6 gives kind 2, 7 gives 7 / 3 = 2 instead of 3, and 8 gives 0 again.
  for (std::size_t i = 0; i < kAliases; ++i) {
    // Runs of one kind now and then, so that the kinds do not keep one rhythm.
    const auto& kind = kinds[(i / (i % 7 == 0 ? 3 : 1)) % std::size(kinds)];
    site.config.aliasList.push_back(Alias("A" + std::to_string(i), kind.path));
    expected += kind.description;
  }
  site.BuildAliasIndex();

  // Compared inside EXPECT_TRUE, so that a mismatch does not print both texts, some 110,000
  // characters each.
  EXPECT_TRUE(site.bed.ReadFile("KEM/ALIAS.ADS") == expected);
  const auto records = AliasRecords(site);
  std::size_t r = 0;
  std::int32_t at = 0;
  for (std::size_t i = 0; i < kAliases; ++i) {
    const AliasEntry entry = site.config.aliasList[i];
    // Zero can stand for "not written" because the first alias is found and its description ends
    // at 11. Ends grow from there, so a written alias cannot have an end of 0.
    if (entry.DescEnd == 0) continue;  // not found, not written
    ASSERT_LT(r, records.size());
    EXPECT_EQ(records[r].AliasName, entry.AliasName);
    EXPECT_EQ(records[r].DescStart, at);
    EXPECT_EQ(records[r].DescEnd, entry.DescEnd);
    at = entry.DescEnd;
    ++r;
  }
  // Catches surplus records that the walk over the configuration would not meet. The next check
  // does the same for the text: the last end must be the length of the whole description base.
  EXPECT_EQ(r, records.size());
  EXPECT_EQ(static_cast<std::size_t>(at), expected.size());
}

TEST(BuildAliasIndex, SearchesNoAreaForAWildcard) {
  IndexSite site;
  ToolsSite(site);
  site.Install();
  // Reading area 7 would now stop the run with its "not found" line.
  std::filesystem::remove(site.bed.Host("EZY/FILEBASE/AREA1/FLH00007.BBS"));
  // The pattern fits PKZ204G.EXE on disk, so the alias is kept and gets the not-found text. That
  // the run reaches the end shows that area 7, whose header file is gone, was not read.
  site.config.aliasList = {Alias("WILD", "C:\\FILES\\TOOLS\\PKZ204?.EXE")};
  site.BuildAliasIndex();
  EXPECT_EQ(site.bed.ReadFile("KEM/ALIAS.ADS"), kAliasDescriptionNotFound);
}

// Finding no file at all is a finished run, not a failed one: the old databases give way to empty
// ones. This is the opposite of a run that is given up, which keeps them.
TEST(BuildAliasIndex, NoAliasedFileReplacesBothWithEmptyFiles) {
  IndexSite site;
  ToolsSite(site);
  site.Install();
  site.bed.WriteFile("KEM/ALIAS.AIX", "old");
  site.bed.WriteFile("KEM/ALIAS.ADS", "old");
  site.config.aliasList = {Alias("A", "C:\\FILES\\TOOLS\\NONE.ZIP"), Alias("B", "C:\\NOWHERE\\NONE.ZIP")};
  site.BuildAliasIndex();
  EXPECT_EQ(site.bed.ReadFile("KEM/ALIAS.AIX"), "");
  EXPECT_EQ(site.bed.ReadFile("KEM/ALIAS.ADS"), "");
  const auto messages = site.Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], "Total 0 Aliases counted!");
  EXPECT_EQ(messages.back(), "Please check your Alias/Magic list, 2 files not found");
}

TEST(BuildAliasIndex, KeepsTheOldDatabasesWhenTheDescriptionBaseIsGivenUp) {
  IndexSite site;
  ToolsSite(site);
  // The temporary file is created as $EM.ads and opened as $EM.ADS: on this host two files,
  // the second held by another process, so the open waits and the sysop gives up.
  site.config.settings.ALIASDESCBASE = "C:\\KEM\\ALIAS.ads";
  site.Install();
  site.bed.WriteFile("KEM/ALIAS.AIX", "old index");
  site.bed.WriteFile("KEM/ALIAS.ads", "old descriptions");
  site.bed.WriteFile("KEM/$EM.ADS", "");
  site.bed.WriteFile("KEM/$EM.ads", "");
  site.config.aliasList = {Alias("PKZIP", "C:\\FILES\\TOOLS\\PKZ204G.EXE")};
  testing::Holder other(*site.bed.files, "C:\\KEM\\$EM.ADS");
  ASSERT_TRUE(other.Held());
  // 27 is the Escape key. It is the sole key queued, so the first wait for the held file ends in
  // giving up, and exactly one delay is recorded.
  site.bed.system.keys = {27};
  EXPECT_EQ(site.bed.StopLevel([&] { site.BuildAliasIndex(); }), -1);
  EXPECT_EQ(site.bed.system.delays.size(), 1u);
  EXPECT_EQ(site.bed.ReadFile("KEM/ALIAS.AIX"), "old index");
  EXPECT_EQ(site.bed.ReadFile("KEM/ALIAS.ads"), "old descriptions");
  // No totals and no "Ready!" may appear, since the stop comes before any alias is reported.
  EXPECT_TRUE(site.Messages().empty());
  EXPECT_EQ(site.bed.StatusRow(), "");
}

TEST(BuildAliasIndex, OutputsSharingATemporaryFileStopTheRun) {
  IndexSite site;
  site.ctx().options.CompileAliasIndex = true;
  site.config.settings.ALIASDESCBASE = "C:\\KEM\\ALIASD.AIX";
  site.Install();
  EXPECT_EQ(site.bed.StopLevel([&] { site.Pending(); }), 1);
  EXPECT_TRUE(site.Shown("ALIASFILE and ALIASDESCBASE share the temporary file C:\\KEM\\$EM.AIX"));
  EXPECT_FALSE(site.bed.Exists("KEM/$EM.AIX"));
}

}  // namespace
}  // namespace timbrel
