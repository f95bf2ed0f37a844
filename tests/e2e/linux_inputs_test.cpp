// The sample BBS with its text files as Linux editors write them, and inputs that must not let
// a run go on with a wider or narrower index than the sysop meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "platform/screen.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

namespace fs = std::filesystem;
using testing::TestBed;

// Everything a full run writes, as KEM names them below the sample's C:\KEM.
const std::vector<std::string> kOutputs = {
    "DATA/FILES.IDX", "DATA/FILES.DSC", "DATA/FILES.PTH",  "CD/CDFILES.IDX", "CD/CDFILES.DSC",
    "CD/CDFILES.PTH", "ALIAS/MAGIC.IDX", "ALIAS/MAGIC.DSC", "PASSWORD.INC",   "PATHS.LST"};

// A bundled sample installation on a test bed of its own, run with every switch.
struct Sample {
  explicit Sample(std::string_view description = "sample/sample-bbs.yaml") {
    const fixture::Installation inst = fixture::LoadSiteDescription(fs::path(TIMBREL_SOURCE_DIR) / description);
    const fixture::DriveMap drives = fixture::MapDrives(inst, bed.root);
    fixture::WriteInstallation(inst, drives);
    env = {{"EZY", inst.systemDir}};
    for (const auto& [letter, host] : drives.drives)
      env.emplace_back(std::string("TIMBREL_DRIVE_") + letter, host.string());
  }

  testing::ProcessResult Run() const {
    return testing::RunBinary({"C:\\KEM", "-C", "-R", "-PC:\\KEM\\PASSWORD.INC", "-LC:\\KEM\\PATHS.LST", "-F"},
                              env, bed.root);
  }

  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> outputs;
    for (const std::string& name : kOutputs)
      if (bed.Exists("KEM/" + name)) outputs[name] = bed.ReadFile("KEM/" + name);
    return outputs;
  }

  TestBed bed;
  std::vector<std::pair<std::string, std::string>> env;
};

std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

TEST(LinuxInputsTest, ConfigurationAndListsWithLinuxLineEndsGiveTheSameDatabases) {
  Sample reference;
  ASSERT_EQ(reference.Run().level, 0);
  const std::map<std::string, std::string> expected = reference.Outputs();
  ASSERT_EQ(expected.size(), kOutputs.size());

  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* file;
    bool lf;
    bool mark;
  } cases[] = {
      {"KEM/KEM.CFG", true, false},     {"KEM/KEM.CFG", false, true},     {"KEM/KEM.CFG", true, true},
      {"KEM/EZYLIST.TXT", true, false}, {"KEM/EZYLIST.TXT", false, true}, {"KEM/EZYLIST.TXT", true, true},
      {"KEM/MAGIC.LST", true, false},   {"KEM/MAGIC.LST", false, true},   {"KEM/MAGIC.LST", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.lf ? " LF" : " CR LF") + (c.mark ? " with a byte-order mark" : ""));
    Sample sample;
    const std::string text = sample.bed.ReadFile(c.file);
    sample.bed.WriteFile(c.file, (c.mark ? bom : "") + (c.lf ? WithoutCr(text) : text));
    const testing::ProcessResult result = sample.Run();
    EXPECT_EQ(result.level, 0) << result.output;
    const std::map<std::string, std::string> outputs = sample.Outputs();
    for (const auto& [name, bytes] : expected)
      EXPECT_TRUE(outputs.contains(name) && outputs.at(name) == bytes) << name << " differs";
  }
}

// A path list that is not there would let the run judge the areas by EzyCom's masterlist flag
// and admit the sysop-only area the list keeps out; an alias list that is not there leaves out
// its aliases, and says so.
TEST(LinuxInputsTest, AMissingPathListStopsTheRunAndAMissingAliasListIsReported) {
  const struct {
    const char* removed;
    int level;
    std::string shown;
    bool written;
    std::string logged;
  } cases[] = {
      {"KEM/EZYLIST.TXT", 1, platform::Cp437ToUtf8("\xFE C:\\KEM\\EZYLIST.TXT not found"), false, ""},
      {"KEM/MAGIC.LST", 0, "timbrel: ALIASLIST C:\\KEM\\MAGIC.LST not found; its aliases are left out", true,
       "!Aliaslist C:\\KEM\\MAGIC.LST not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    Sample sample;
    fs::remove(sample.bed.Host(c.removed));
    const testing::ProcessResult result = sample.Run();
    EXPECT_EQ(result.level, c.level) << result.output;
    EXPECT_NE(result.output.find(c.shown + "\n"), std::string::npos) << result.output;
    EXPECT_EQ(sample.Outputs().size(), c.written ? kOutputs.size() : 0u);
    bool logged = false;
    for (const std::string& line : sample.bed.LogLines("KEM/LOG/TIMBREL.LOG"))
      logged = logged || (line.size() > 12 && line.substr(0, 1) + line.substr(12) == c.logged);
    EXPECT_EQ(logged, !c.logged.empty());
  }
}

// FILEPATH.EZY bytes as each EzyCom version writes them, set by hand rather than by the record
// type the program reads them with: EzyCom 1.48 and 1.50 keep a password of up to 8 characters
// at 135 (and a minimum age at 144), earlier versions one of up to 6 at 138.
TEST(LinuxInputsTest, TheRequestPasswordIsReadWhereTheInstallationsVersionKeepsIt) {
  const struct {
    const char* version;
    std::size_t offset;
    std::string bytes;
    std::string password;  // empty: no RequestPassword block
  } cases[] = {
      {"1.10", 138, "\x06" "SECRET", "SECRET"},
      {"1.20", 138, "\x03" "ABC", "ABC"},
      {"1.48b", 135, "\x08" "PASSWORD" "\x12", "PASSWORD"},
      {"1.50b0", 135, "\x07" "GOLDMIN", "GOLDMIN"},
      // Left-overs of a longer password where the older versions keep theirs.
      {"1.50b0", 135, std::string("\x00" "AB" "\x04" "JUNK", 8), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " at " + std::to_string(c.offset) + ": '" + c.password + "'");
    TestBed bed;
    const fixture::DriveMap drives{{{'C', bed.root}}};
    fixture::Bbs bbs;
    bbs.versionText = c.version;
    bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
    bbs.paths = {fixture::Path{"C:\\FILES\\UP\\", "Uploads", 10, "", false, false, false}};
    fixture::WriteBbs(bbs, "C:\\EZY", drives);
    std::string paths = bed.ReadFile("EZY/FILEPATH.EZY");
    paths.replace(c.offset, c.bytes.size(), c.bytes);
    bed.WriteFile("EZY/FILEPATH.EZY", paths);
    fixture::WriteKemConfig(fixture::KemConfig{{"HomePath C:\\KEM\\"}, {}, "KEM.CFG", {}}, "C:\\KEM", drives);

    const testing::ProcessResult result = testing::RunBinary(
        {"C:\\KEM", "-PC:\\KEM\\PW.INC"}, {{"TIMBREL_DRIVE_C", bed.root.string()}, {"EZY", "C:\\EZY"}}, bed.root);
    ASSERT_EQ(result.level, 0) << result.output;
    EXPECT_EQ(bed.ReadFile("KEM/PW.INC"),
              c.password.empty() ? std::string()
                                 : "RequestPassword\r\n   PATH C:\\FILES\\UP\\\r\n   PSWD " + c.password +
                                       "\r\n   SHOWBAD OFF\r\n   INCLUDE ALL_User\r\n\r\n");
  }
}

TEST(LinuxInputsTest, TheEzyCom150SampleKeepsItsEightCharacterPasswords) {
  Sample sample("sample/ezycom150/ezycom150.yaml");
  const testing::ProcessResult result = sample.Run();
  ASSERT_EQ(result.level, 0) << result.output;
  const std::string list = sample.bed.ReadFile("KEM/PASSWORD.INC");
  for (const char* line : {"   PSWD MEMBERS8\r\n", "   PSWD SYSOP\r\n", "   PSWD CDROM150\r\n"})
    EXPECT_NE(list.find(line), std::string::npos) << line << list;
}

// Lines a sysop may get wrong, each warned of on standard error while the run does what it
// always did. The installation's KEM.CFG has 10 lines; the case's lines follow from line 11.
// A file base of two areas and a KEM.CFG of the usual keys and `lines`, below bed.root.
void WriteTwoAreaSite(const TestBed& bed, const std::vector<std::string>& lines) {
  const fixture::DriveMap drives{{{'C', bed.root}, {'D', bed.root / "cdrom"}}};
  fs::create_directories(bed.root / "cdrom" / "UTILS");  // a disc is in the drive
  fixture::Bbs bbs;
  bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
  bbs.paths = {fixture::Path{"C:\\FILES\\UP\\", "Uploads", 20, "", false, false, false},
               fixture::Path{"D:\\", "CD", 10, "", true, false, false}};
  bbs.areas = {fixture::Area{"Uploads", 1, true, {{"A.ZIP", 10, 0, 0, "An upload", {}, {}, true}}},
               fixture::Area{"CD", 2, true, {{"B.ZIP", 10, 0, 0, "On the disc", {}, {}, false}}}};
  fixture::WriteBbs(bbs, "C:\\EZY", drives);
  fixture::KemConfig kem;
  kem.lines = {"HomePath C:\\KEM\\",          "LogFile C:\\KEM\\TIMBREL.LOG",
               "Database C:\\KEM\\FILES.IDX", "DescBase C:\\KEM\\FILES.DSC",
               "PathBase C:\\KEM\\FILES.PTH", "CDIndex C:\\KEM\\CD\\CDFILES.IDX",
               "CDDescBase C:\\KEM\\CD\\CDFILES.DSC", "CDPathIndex C:\\KEM\\CD\\CDFILES.PTH",
               "AliasFile C:\\KEM\\ALIAS\\MAGIC.IDX", "AliasDescBase C:\\KEM\\ALIAS\\MAGIC.DSC"};
  kem.lines.insert(kem.lines.end(), lines.begin(), lines.end());
  kem.textFiles = {{"EZYLIST.TXT", {"C:\\FILES\\UP\\"}}};
  kem.directories = {"C:\\KEM\\CD\\", "C:\\KEM\\ALIAS\\"};
  fixture::WriteKemConfig(kem, "C:\\KEM", drives);
}

TEST(LinuxInputsTest, DoubtfulConfigurationLinesAreWarnedOf) {
  const std::string at = "timbrel: C:\\KEM\\KEM.CFG line ";
  const struct {
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
  } cases[] = {
      {{"DATABSE C:\\KEM\\OTHER.IDX", "EzyDlSecc 10", "ALIASLIS C:\\KEM\\MAGIC.LST", "Aliass 1 A C:\\A.ZIP"},
       {at + "11: key DATABSE is not read; did you mean DATABASE?",
        at + "12: key EZYDLSECC is not read; did you mean EZYDLSEC?",
        at + "13: key ALIASLIS is not read; did you mean ALIASLIST?",
        at + "14: key ALIASS is not read; did you mean ALIAS?"}},
      // The server's own keys, comments and keys written out: no word.
      {{"; DATABASE C:\\OLD.IDX", ";Database C:\\OLD.IDX", "BaudRate 38400", "Index C:\\X", "Aliases 3",
        "database C:\\KEM\\FILES.IDX", "DATABASE"},
       {}},
      {{"ALIAS NODELIST C:\\NODES\\NL.ZIP", "ALIAS 5 NODELIST", "ALIAS X NL C:\\NL.ZIP", "ALIAS 5 NL C:\\NL.ZIP"},
       {at + "11: ALIAS line without its number and path: ALIAS NODELIST C:\\NODES\\NL.ZIP",
        at + "12: ALIAS line without its path: ALIAS 5 NODELIST",
        at + "13: ALIAS line without its number: ALIAS X NL C:\\NL.ZIP"}},
      {{"EZYDLSEC 10-abc;20;x-10;5-65600;10-;-5;30-20;$14;0-5;1-2-3"},
       {"timbrel: EZYDLSEC item 10-ABC is no level or range; it admits 10 to 65000",
        "timbrel: EZYDLSEC item X-10 is no level or range; it admits nothing",
        "timbrel: EZYDLSEC item 5-65600 is no level or range; it admits 5 to 64",
        "timbrel: EZYDLSEC item 10- is no level or range; it admits nothing",
        "timbrel: EZYDLSEC item -5 is no level or range; it admits nothing",
        "timbrel: EZYDLSEC item 1-2-3 is no level or range; it admits nothing"}},
      // With a path list in force the levels decide nothing.
      {{"EZYDLSEC 10-abc", "EZYLIST C:\\KEM\\EZYLIST.TXT"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    TestBed bed;
    WriteTwoAreaSite(bed, c.lines);

    const testing::ProcessResult result = testing::RunBinary(
        {"C:\\KEM", "-C", "-R"},
        {{"TIMBREL_DRIVE_C", bed.root.string()}, {"TIMBREL_DRIVE_D", (bed.root / "cdrom").string()}, {"EZY", "C:\\EZY"}},
        bed.root);
    EXPECT_EQ(result.level, 0) << result.output;
    std::vector<std::string> warnings;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1)
      if (result.output.compare(start, 9, "timbrel: ") == 0 && result.output.compare(start, 20, "timbrel: running as ") != 0)
        warnings.push_back(result.output.substr(start, end - start));
    EXPECT_EQ(warnings, c.warnings);
  }
}


// Standard output and standard error captured together keep the order the run wrote them in,
// though plain output sends its lines out only now and then.
TEST(LinuxInputsTest, WarningsComeBetweenTheLinesAroundThemInOneCapture) {
  TestBed bed;
  WriteTwoAreaSite(bed, {"EZYDLSEC 10-abc"});
  const testing::ProcessResult result = testing::RunBinary(
      {"-c", "exec \"$0\" \"$@\" 2>&1", TIMBREL_BINARY, "C:\\KEM", "-C", "-R"},
      {{"TIMBREL_DRIVE_C", bed.root.string()}, {"TIMBREL_DRIVE_D", (bed.root / "cdrom").string()}, {"EZY", "C:\\EZY"}},
      bed.root, "/bin/sh");
  EXPECT_EQ(result.level, 0) << result.output;
  const std::size_t before = result.output.find("Write kEM FilePath Database");
  const std::size_t warning = result.output.find("timbrel: EZYDLSEC item 10-ABC is no level or range");
  const std::size_t after = result.output.find("Checking File-Area Security with Ezycom.FilePath.Security");
  ASSERT_NE(warning, std::string::npos) << result.output;
  EXPECT_LT(before, warning) << result.output;
  EXPECT_LT(warning, after) << result.output;
}

}  // namespace
}  // namespace timbrel
