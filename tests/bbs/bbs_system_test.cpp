// The EzyCom environment: system directory, task number, the choice and reading of the two
// records, the stops when they are missing, and the per-area file names.
#include "bbs/bbs_system.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_bed.h"
#include "text/codec.h"

namespace timbrel {
namespace {

using testing::TestBed;

// The version field is nine bytes with its length byte, so it holds eight characters. A size below
// 1607 makes a record the loader cannot read in full.
std::vector<std::uint8_t> ConstantRecord(std::string_view version, std::uint16_t maxAreas = 0,
                                         std::uint16_t flags = 0, std::size_t size = 1607) {
  std::vector<std::uint8_t> r(size);
  PutText(r, 0, 9, PString<255>(version));
  // The flags at 183 end at byte 185; a shorter record has no room for them, and PutU16 does not
  // check.
  if (size >= 185) {
    PutU16(r, 161, maxAreas);
    PutU16(r, 183, flags);
  }
  return r;
}

// Tests put a telling text into the file base and learn from FileBasePath which file was read. The
// field is 81 bytes, so 80 characters are kept at most.
std::vector<std::uint8_t> ConfigRecord(std::string_view fileBase, std::size_t size = 6144) {
  std::vector<std::uint8_t> r(size);
  if (size > 513 + 1 + fileBase.size()) PutText(r, 513, 81, PString<255>(fileBase));
  return r;
}

// An installation in C:\<dir>: CONSTANT.EZY and CONFIG.EZY, the file base named after dir.
void WriteSystem(const TestBed& bed, const std::string& dir) {
  const std::string prefix = dir.empty() ? "" : dir + "/";
  bed.WriteFile(prefix + "CONSTANT.EZY", ConstantRecord("1.10"));
  bed.WriteFile(prefix + "CONFIG.EZY", ConfigRecord("FROM " + dir));
}

// The console lines the stops write, from row 1 on.
std::vector<std::string> ConsoleRows(const TestBed& bed, int count) {
  std::vector<std::string> rows;
  for (int y = 1; y <= count; ++y) {
    std::string row = bed.screen.RowText(y);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

TEST(BbsSystemTest, SystemPathComesFromEzyOrTheCurrentDirectory) {
  struct Case {
    std::optional<std::string> ezy;
    std::string cwd;          // below C:\ ("" is the root)
    std::string installedIn;  // where the records lie, below C:\ .
    std::string systemPath;
  };
  const Case cases[] = {
      {std::nullopt, "BBS", "BBS", "C:\\BBS\\"},
      {std::nullopt, "", "", "C:\\"},
      {"", "BBS", "BBS", "C:\\BBS\\"},
      {"c:\\ezy", "", "EZY", "C:\\EZY\\"},
      {"C:\\EZY\\", "", "EZY", "C:\\EZY\\"},
      {"..\\EZY", "BBS", "EZY", "C:\\EZY\\"},
      {"c:/ezy/node1/../", "", "EZY", "C:\\EZY\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ezy.value_or("(unset)") + " in C:\\" + c.cwd);
    TestBed bed({}, c.cwd);
    if (c.ezy) bed.system.env["EZY"] = *c.ezy;
    WriteSystem(bed, c.installedIn);
    const BbsSystem bbs = LoadBbsSystem(*bed.ctx);
    EXPECT_EQ(bbs.SystemPath.View(), c.systemPath);
    EXPECT_EQ(bbs.FileBasePath(), "FROM " + c.installedIn);
  }
}

// TASK gives the number and a switch -N or -n replaces it. The first argument starting with -N
// decides: -NOVERCHECK before -N7 is read as the number OVERCHECK, which is none, and gives 1 even
// with TASK=5. A bare -N leaves TASK in force.
TEST(BbsSystemTest, TaskNumberFromTaskThenTheNSwitch) {
  struct Case {
    std::optional<std::string> task;
    std::vector<std::string> args;
    int expected;
  };
  const Case cases[] = {
      {std::nullopt, {}, 1},
      {"3", {}, 3},
      {"3", {"-N7"}, 7},
      {"3", {"C:\\KEM", "-n7"}, 7},
      {"3", {"-N"}, 3},
      {"0", {}, 1},
      {"abc", {}, 1},
      {"", {}, 1},
      {"250", {}, 250},
      {"251", {}, 250},
      {"300", {}, 250},
      {"5", {"-Nx"}, 1},
      {"5", {"-NOVERCHECK", "-N7"}, 1},
      {"5", {"-N7", "-NOVERCHECK"}, 7},
      {std::nullopt, {"-n12"}, 12},
  };
  for (const Case& c : cases) {
    std::string trace = "TASK=" + c.task.value_or("(unset)");
    for (const auto& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    TestBed bed(c.args);
    bed.system.env["EZY"] = "C:\\EZY";
    if (c.task) bed.system.env["TASK"] = *c.task;
    WriteSystem(bed, "EZY");
    EXPECT_EQ(LoadBbsSystem(*bed.ctx).TaskNumber, c.expected);
  }
}

// The rule is stricter than TextToInt, which skips leading blanks and reads $10 as 16; here both
// give 1. 2147483647 still fits 32 bits and is lowered to 250, while 2147483648 does not fit and
// counts as no number.
TEST(BbsSystemTest, TaskRuleTakesOnlyDecimalNumbersInRange) {
  const std::pair<std::string, int> cases[] = {
      {"1", 1},          {"17", 17},  {"+4", 4},   {"250", 250}, {"251", 250},
      {"2147483647", 250}, {"2147483648", 1}, {"99999999999999999999", 1},
      {"-3", 1},         {"0", 1},    {"$10", 1},  {" 5", 1},    {"5 ", 1},
      {"-", 1},          {"", 1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(TaskRule(text), expected) << "'" << text << "'";
}

// Each configuration file carries its own path as file base, so the test checks the name chosen
// and, apart from it, the record really read.
TEST(BbsSystemTest, ConfigurationFileOfTheTaskThenTheCurrentDirectoryThenTheSystem) {
  struct Case {
    std::vector<std::string> present;  // below C:\, the current directory is C:\BBS
    std::string chosen;
  };
  const Case cases[] = {
      {{"EZY/CONFIG.3", "BBS/CONFIG.EZY", "EZY/CONFIG.EZY"}, "C:\\EZY\\CONFIG.3"},
      {{"BBS/CONFIG.EZY", "EZY/CONFIG.EZY"}, "CONFIG.EZY"},
      {{"EZY/CONFIG.EZY"}, "C:\\EZY\\CONFIG.EZY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    TestBed bed({}, "BBS");
    bed.system.env["EZY"] = "C:\\EZY";
    bed.system.env["TASK"] = "3";
    bed.WriteFile("EZY/CONSTANT.EZY", ConstantRecord("1.10"));
    for (const std::string& name : c.present) bed.WriteFile(name, ConfigRecord(name));
    const BbsSystem bbs = LoadBbsSystem(*bed.ctx);
    EXPECT_EQ(TaskFileName(*bed.ctx, bbs, "CONFIG"), c.chosen);
    // The lists in present name the preferred file first, so the front one must be the one read.
    EXPECT_EQ(bbs.FileBasePath(), c.present.front()) << "the record read";
  }
}

TEST(BbsSystemTest, MissingFilesStopWithTheirTwoLines) {
  struct Case {
    std::string ezy;
    std::vector<std::string> present;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"C:\\NOWHERE",
       {},
       {"\xFE System Path Invalid.", "\xFE Please Change EZY Environment Variable."}},
      {"C:\\EZY", {"EZY/CONSTANT.EZY"}, {"\xFE CONFIG.EZY not found", "\xFE Use CONFIG.EXE to Create it"}},
      {"C:\\EZY", {"EZY/CONFIG.EZY"}, {"\xFE CONSTANT.EZY not found", "\xFE Use CONFIG.EXE to Create it"}},
      // The configuration file is looked for first.
      {"C:\\EZY", {"EZY/README"}, {"\xFE CONFIG.EZY not found", "\xFE Use CONFIG.EXE to Create it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    TestBed bed;
    bed.system.env["EZY"] = c.ezy;
    // Each file gets the 1607-byte constant record, CONFIG.EZY too. Read as a configuration it
    // would be too short and stop with 100, so level 1 shows that the search for both files comes
    // before the reading. README only makes C:\EZY exist.
    for (const std::string& name : c.present) bed.WriteFile(name, ConstantRecord("1.10"));
    EXPECT_EQ(bed.StopLevel([&] { LoadBbsSystem(*bed.ctx); }), 1);
    std::vector<std::string> expected;
    // The stop texts hold 0xFE as a CP437 byte, while the screen rows are compared in UTF-8.
    for (const std::string& line : c.lines) expected.push_back(platform::Cp437ToUtf8(line));
    // A third, empty row proves that no further line follows.
    expected.push_back("");
    EXPECT_EQ(ConsoleRows(bed, 3), expected);
  }
}

TEST(BbsSystemTest, AMissingDriveDirectoryStopsBeforeAnythingIsRead) {
  TestBed bed;
  // Drive C: names a directory that is not there: that is the stop, not the free space.
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = (bed.root / "GONE").string();
  platform::DosFileSystem lost(roots, bed.root.string());
  // The bed's own context would use the bed's drives, so this one is built around the lost drive
  // but shares system and screen.
  RunContext ctx(bed.system, lost, bed.screen, {});
  bed.system.programPath = (bed.root / "GONE" / "BIN" / "TIMBREL").string();
  EXPECT_EQ(bed.StopLevel([&] { LoadBbsSystem(ctx); }), 1);
  // This stop leaves the console empty and reports through diagnostics, in host terms with the
  // mapped path and its variable.
  EXPECT_EQ(ConsoleRows(bed, 2), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(bed.system.diagnostics,
            (std::vector<std::string>{"timbrel: drive C: is mapped to " + (bed.root / "GONE").string() +
                                      " (TIMBREL_DRIVE_C), which cannot be used: No such file or directory"}));
}

// Both records are one byte short, 1606 of 1607 and 6143 of 6144, which is enough for error 100.
TEST(BbsSystemTest, ShortRecordIsAReadError) {
  const std::pair<std::string, std::vector<std::uint8_t>> cases[] = {
      {"CONSTANT.EZY", ConstantRecord("1.10", 0, 0, 1606)},
      {"CONFIG.EZY", ConfigRecord("X", 6143)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TestBed bed;
    bed.system.env["EZY"] = "C:\\EZY";
    WriteSystem(bed, "EZY");
    // Written after WriteSystem, which would otherwise put the full record back over the short
    // one.
    bed.WriteFile("EZY/" + name, bytes);
    EXPECT_EQ(bed.StopLevel([&] { LoadBbsSystem(*bed.ctx); }), 100);
    EXPECT_TRUE(bed.screen.RowText(1).starts_with("Runtime error 100 at ")) << bed.screen.RowText(1);
  }
}

TEST(BbsSystemTest, LockedRecordIsWaitedForEvery500Ms) {
  TestBed bed;
  bed.system.env["EZY"] = "C:\\EZY";
  WriteSystem(bed, "EZY");
  platform::SharedFile holder;
  // While the holder has the file open with sharing denied, the loader's own open fails. Without
  // the lock the load would succeed at once and record no delay, hence the ASSERT.
  ASSERT_EQ(holder.Open(*bed.files, "C:\\EZY\\CONSTANT.EZY", platform::OpenMode::kReadWriteDenyAll), 0);
  // The lock goes away at the third wait, so the next attempt succeeds and exactly three delays
  // are recorded.
  bed.system.onDelay = [&](int waits) {
    if (waits == 3) holder.Close();
  };
  const BbsSystem bbs = LoadBbsSystem(*bed.ctx);
  EXPECT_EQ(bed.system.delays, (std::vector<int>{500, 500, 500}));
  EXPECT_EQ(bbs.VersionText(), "1.10");
}

TEST(BbsSystemTest, EscDuringTheWaitForALockedRecordEndsWithLevelTwo) {
  for (const char* name : {"C:\\EZY\\CONSTANT.EZY", "C:\\EZY\\CONFIG.EZY"}) {
    SCOPED_TRACE(name);
    TestBed bed;
    bed.system.env["EZY"] = "C:\\EZY";
    WriteSystem(bed, "EZY");
    platform::SharedFile holder;
    ASSERT_EQ(holder.Open(*bed.files, name, platform::OpenMode::kReadWriteDenyAll), 0);
    // The x does not end the waiting and 27, Esc, does. One key is taken for each wait, which
    // gives two delays.
    bed.system.keys = {'x', 27};
    EXPECT_EQ(bed.StopLevel([&] { LoadBbsSystem(*bed.ctx); }), 2);
    EXPECT_EQ(bed.system.delays, (std::vector<int>{500, 500}));
  }
}

TEST(BbsSystemTest, FieldsAreDecodedAtTheirOffsets) {
  TestBed bed;
  bed.system.env["EZY"] = "C:\\EZY";
  // The two bytes of 0x1234 differ, so a swapped byte order would show as 0x3412. 0x0200 has only
  // bit 9 set, counted from 0, which BitIsSet must find.
  bed.WriteFile("EZY/CONSTANT.EZY", ConstantRecord("1.50b0", 0x1234, 0x0200));
  bed.WriteFile("EZY/CONFIG.EZY", ConfigRecord("C:\\EZY\\FILEBASE\\"));
  const BbsSystem bbs = LoadBbsSystem(*bed.ctx);
  EXPECT_EQ(bbs.VersionText(), "1.50b0");
  EXPECT_EQ(bbs.MaxFileAreas(), 0x1234);
  EXPECT_EQ(bbs.SystemFlags(), 0x0200);
  EXPECT_TRUE(BitIsSet(9, bbs.SystemFlags()));
  EXPECT_EQ(bbs.FileBasePath(), "C:\\EZY\\FILEBASE\\");
  EXPECT_EQ(bed.screen.Attribute(), 7);
}

// The directory number is (area - 1) / 100 + 1: areas 1 to 100 share AREA1, 101 opens AREA2, and
// 65535 gives 65534 / 100 + 1 = 656. Kinds 0 and 5 have no file and give an empty name.
TEST(BbsSystemTest, AreaFileNames) {
  BbsSystem bbs;
  PutText(bbs.ConfigRecord, 513, 81, PString<255>("D:\\FB\\"));
  const struct {
    std::uint16_t area;
    AreaFile kind;
    std::string name;
  } cases[] = {
      {1, AreaFile::kHeaders, "D:\\FB\\AREA1\\FLH00001.BBS"},
      {100, AreaFile::kHeaders, "D:\\FB\\AREA1\\FLH00100.BBS"},
      {101, AreaFile::kHeaders, "D:\\FB\\AREA2\\FLH00101.BBS"},
      {65535, AreaFile::kHeaders, "D:\\FB\\AREA656\\FLH65535.BBS"},
      {123, AreaFile::kDescriptions, "D:\\FB\\AREA2\\FLT00123.BBS"},
      {123, AreaFile::kListing, "D:\\FB\\AREA2\\FL00123.ASC"},
      {123, AreaFile::kBanner, "D:\\FB\\AREA2\\FL00123.BAN"},
      {123, AreaFile{0}, ""},
      {123, AreaFile{5}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AreaFileName(bbs, c.area, c.kind), c.name) << c.area << "/" << static_cast<int>(c.kind);
}

TEST(BbsSystemTest, AreaFileNamesInARunAreEachAreasName) {
  // Runs across the groups of a hundred, up to the last area there is, for a short file base
  // path and for one so long that the names of one-, two- and three-digit groups end below,
  // at and past the length a name is cut to.
  const std::uint16_t firsts[] = {1, 98, 990, 65400};
  for (const std::string& base : {std::string("D:\\FB\\"), "D:\\" + std::string(232, 'X') + "\\"}) {
    BbsSystem bbs;
    // The field is written 256 bytes wide here, since 81 bytes would cut the long base to 80
    // characters; the ASSERT below confirms that it is read back whole.
    PutText(bbs.ConfigRecord, 513, 256, PString<255>(base));
    ASSERT_EQ(bbs.FileBasePath(), base);
    for (const AreaFile kind : {AreaFile::kHeaders, AreaFile::kDescriptions, AreaFile::kListing, AreaFile::kBanner,
                                AreaFile{0}})
      for (const std::uint16_t first : firsts) {
        // From 65400, 136 names end exactly at 65535; 250 would run past the 16-bit area number.
        // The old text in each string must be replaced, also by the empty name of kind 0.
        std::vector<std::string> names(first == 65400 ? 136 : 250, "left from before");
        AreaFileNames(bbs, first, kind, names);
        for (std::size_t i = 0; i < names.size(); ++i) {
          const auto area = static_cast<std::uint16_t>(first + i);
          ASSERT_EQ(names[i], AreaFileName(bbs, area, kind)) << base.size() << " " << area;
        }
      }
  }
}

}  // namespace
}  // namespace timbrel
