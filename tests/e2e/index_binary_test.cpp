// Whole runs of the program that build the server's databases: every output byte for byte,
// a second run over the old databases, and the stop for outputs sharing a temporary file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "support/stored_bytes.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;
using testing::StoredText;
using testing::LittleEndian;

// Builds one expected index record byte by byte: 13 bytes of name, 2 of path number and 4 each for
// the start and end of the description, 23 in all. A wrong width anywhere would shift every later
// field and record in the comparisons.
std::string IndexRecord(std::string_view name, std::uint16_t path, std::int32_t start, std::int32_t end) {
  return StoredText(name, 13) + LittleEndian(path, 2) + LittleEndian(static_cast<std::uint32_t>(start), 4) +
         LittleEndian(static_cast<std::uint32_t>(end), 4);
}

// A complete site on a bed of its own, so that each test starts without databases from another
// one. The constructor body uses `bed`, which works because members are built before the body
// runs. The caller chooses the database lines; everything else is fixed, and the numbers expected
// below depend on it.
struct Installation {
  explicit Installation(std::vector<std::string> databases) {
    const fixture::DriveMap drives{{{'C', bed.root}, {'D', bed.root / "cdrom"}}};
    std::filesystem::create_directories(bed.root / "cdrom");
    fixture::Bbs bbs;
    bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
    fixture::Path up{"C:\\FILES\\UP\\", "Uploads", 10, "UP", false, false, false};
    fixture::Path cd{"D:\\", "Shareware CD", 10, "", true, false, true};
    fixture::Path fresh{"C:\\FILES\\NEW", "", 10, "", false, true, false};
    bbs.paths = {up, cd, fresh};
    fixture::File readme{"README.TXT", 1200, 0, 0, "What\r\nthis", {}, {}, true};
    fixture::File hello{"HELLO.ZIP", 51234, 0, 0, "A first upload", {}, {}, false};
    // Its description must not turn up in FILES.DSC, which is compared whole, and the logged total
    // of 3 files leaves it out.
    fixture::File hidden{"OLD.ZIP", 10, 0x10, 0, "never indexed", {}, {}, false};
    fixture::File contents{"CDINDEX.TXT", 30000, 0, 0, "Contents", {}, {}, false};
    bbs.areas = {fixture::Area{"Uploads", 1, true, {readme, hello, hidden}},
                 fixture::Area{"Shareware CD", 2, true, {contents}}};
    fixture::WriteBbs(bbs, "C:\\EZY", drives);

    fixture::KemConfig kem;
    kem.lines = {"HomePath C:\\KEM\\", "LogFile C:\\KEM\\TIMBREL.LOG", "Alias 1 README C:\\FILES\\UP\\README.TXT"};
    // `databases` is the constructor's own copy, so its strings can be moved out without touching
    // the shared constant lists.
    for (auto& line : databases) kem.lines.push_back(std::move(line));
    kem.directories = {"C:\\KEM\\DATA\\", "C:\\KEM\\CD\\", "C:\\KEM\\ALIAS\\"};
    fixture::WriteKemConfig(kem, "C:\\KEM", drives);
  }

  testing::ProcessResult Run(const std::vector<std::string>& args) const {
    return testing::RunBinary(args,
                              {{"TIMBREL_DRIVE_C", bed.root.string()},
                               {"TIMBREL_DRIVE_D", (bed.root / "cdrom").string()},
                               {"EZY", "C:\\EZY"}},
                              bed.root);
  }

  // Looks for a log line whose text after the first 12 characters equals `message` exactly; a part
  // of it is not enough. The size test skips short and empty lines, on which substr(12) could
  // throw.
  bool Logged(std::string_view message) const {
    for (const auto& line : bed.LogLines("KEM/TIMBREL.LOG"))
      if (line.size() > 12 && line.substr(12) == message) return true;
    return false;
  }

  TestBed bed;
};

// One directory for each group of databases. The temporary file lies beside its target and is
// named $EM with the target's extension, so FILES.IDX and CDFILES.IDX in one directory would both
// need $EM.IDX. The order matters too: the second test replaces element 3, the CDIndex line.
const std::vector<std::string> kApart = {
    "Database C:\\KEM\\DATA\\FILES.IDX",   "DescBase C:\\KEM\\DATA\\FILES.DSC",
    "PathBase C:\\KEM\\DATA\\FILES.PTH",   "CDIndex C:\\KEM\\CD\\CDFILES.IDX",
    "CDDescBase C:\\KEM\\CD\\CDFILES.DSC", "CDPathIndex C:\\KEM\\CD\\CDFILES.PTH",
    "AliasFile C:\\KEM\\ALIAS\\MAGIC.IDX", "AliasDescBase C:\\KEM\\ALIAS\\MAGIC.DSC"};

// No -A here, yet the alias databases are expected as well.
const std::vector<std::string> kEverything = {"C:\\KEM", "-C", "-R", "-PC:\\KEM\\PW.INC",
                                              "-LC:\\KEM\\PATHS.LST", "-F", "-DEBUG"};

TEST(IndexBinaryTest, WritesEveryDatabaseAndList) {
  Installation site(kApart);
  const testing::ProcessResult result = site.Run(kEverything);
  ASSERT_EQ(result.level, 0) << result.output;
  const TestBed& bed = site.bed;

  // Descriptions lie end to end in FILES.DSC, and each end is the next start. README takes 0 to 8,
  // and the 14 characters of "A first upload" take HELLO.ZIP from 8 to 22.
  EXPECT_EQ(bed.ReadFile("KEM/DATA/FILES.IDX"),
            IndexRecord("README.TXT", 1, 0, 8) + IndexRecord("HELLO.ZIP", 1, 8, 22));
  // README's description goes in as 10 characters and comes out as 8: the carriage return stays,
  // and the line feed and the "t" after it are gone. The offsets above count the shortened text.
  EXPECT_EQ(bed.ReadFile("KEM/DATA/FILES.DSC"), "What\rhisA first upload");
  // The CD path is left out here and has its own database, where numbering starts again at 1.
  // C:\FILES\NEW is listed although no area's files refer to it, and is stored without a closing
  // backslash, just as configured.
  EXPECT_EQ(bed.ReadFile("KEM/DATA/FILES.PTH"),
            StoredText("C:\\FILES\\UP\\", 128) + StoredText("C:\\FILES\\NEW", 128));
  EXPECT_EQ(bed.ReadFile("KEM/CD/CDFILES.IDX"), IndexRecord("CDINDEX.TXT", 1, 0, 8));
  EXPECT_EQ(bed.ReadFile("KEM/CD/CDFILES.DSC"), "Contents");
  EXPECT_EQ(bed.ReadFile("KEM/CD/CDFILES.PTH"), StoredText("D:\\", 128) + StoredText("Shareware CD", 41));
  const std::string alias = bed.ReadFile("KEM/ALIAS/MAGIC.IDX");
  ASSERT_EQ(alias.size(), 100u);
  // Only the fields with a fixed expectation are compared: 13 + 61 = 74 bytes of name and path,
  // then the two offsets at 87. Bytes 74 to 86 and the last 5 are left unchecked.
  EXPECT_EQ(alias.substr(0, 74), StoredText("README", 13) + StoredText("C:\\FILES\\UP\\README.TXT", 61));
  EXPECT_EQ(alias.substr(87, 8), LittleEndian(0, 4) + LittleEndian(8, 4));
  EXPECT_EQ(bed.ReadFile("KEM/ALIAS/MAGIC.DSC"), "What\rhis");
  EXPECT_EQ(bed.ReadFile("KEM/PW.INC"),
            "RequestPassword\r\n   PATH C:\\FILES\\UP\\\r\n   PSWD UP\r\n   SHOWBAD OFF\r\n"
            "   INCLUDE ALL_User\r\n\r\nFreeFile        D:\\*.*\r\n\r\n");
  // Unlike the path database, the list closes each path with a backslash, so C:\FILES\NEW gains
  // one.
  EXPECT_EQ(bed.ReadFile("KEM/PATHS.LST"), "C:\\FILES\\UP\\\r\nC:\\FILES\\NEW\\\r\n");

  for (const char* text : {"Total 1 Aliases counted!", "Total 3 files in 2 fileareas countet"})
    EXPECT_NE(result.output.find(text), std::string::npos) << text;
  // 1200 + 51234 + 30000 = 82434 bytes, which is 80 whole KBytes of 1024.
  EXPECT_TRUE(site.Logged("Generated index with 3 files in 2 areas with 80 KBytes"));
  EXPECT_TRUE(site.Logged("Rename C:\\KEM\\DATA\\$EM.IDX to C:\\KEM\\DATA\\FILES.IDX"));
  // There was no old index to delete yet. This has to be checked before the second run, because it
  // shows that the Delete line found later came from that run.
  EXPECT_FALSE(site.Logged("Delete C:\\KEM\\DATA\\FILES.IDX - Request: 0"));

  // The next run replaces every database and leaves no temporary file behind.
  site.bed.WriteFile("KEM/DATA/FILES.IDX", "an old index");
  const testing::ProcessResult again = site.Run(kEverything);
  ASSERT_EQ(again.level, 0) << again.output;
  EXPECT_EQ(bed.ReadFile("KEM/DATA/FILES.IDX"),
            IndexRecord("README.TXT", 1, 0, 8) + IndexRecord("HELLO.ZIP", 1, 8, 22));
  EXPECT_TRUE(site.Logged("Delete C:\\KEM\\DATA\\FILES.IDX - Request: 0"));
  for (const auto& dir : {"KEM", "KEM/DATA", "KEM/CD", "KEM/ALIAS"})
    for (const auto& entry : std::filesystem::directory_iterator(bed.Host(dir)))
      EXPECT_NE(entry.path().filename().string()[0], '$') << entry.path();
}

TEST(IndexBinaryTest, OutputsSharingATemporaryFileTouchNoDatabase) {
  std::vector<std::string> databases = kApart;
  // Moves the CD index next to FILES.IDX, so both now need C:\KEM\DATA\$EM.IDX.
  databases[3] = "CDIndex C:\\KEM\\DATA\\CD.IDX";
  Installation site(databases);
  site.bed.WriteFile("KEM/DATA/FILES.IDX", "an old index");
  site.bed.WriteFile("KEM/ALIAS/MAGIC.IDX", "an old alias index");
  // The alias databases are fine on their own, but the run stops before writing them.
  const testing::ProcessResult result = site.Run({"C:\\KEM", "-C", "-R", "-A"});
  EXPECT_EQ(result.level, 1) << result.output;
  EXPECT_NE(result.output.find("DATABASE and CDINDEX share the temporary file C:\\KEM\\DATA\\$EM.IDX"),
            std::string::npos)
      << result.output;
  // The old contents were planted so that an untouched file can be told from one that was
  // rewritten or deleted.
  EXPECT_EQ(site.bed.ReadFile("KEM/DATA/FILES.IDX"), "an old index");
  EXPECT_EQ(site.bed.ReadFile("KEM/ALIAS/MAGIC.IDX"), "an old alias index");
  EXPECT_FALSE(site.bed.Exists("KEM/ALIAS/$EM.IDX"));
  EXPECT_FALSE(site.bed.Exists("KEM/DATA/$EM.IDX"));
  EXPECT_FALSE(site.bed.Exists("KEM/DATA/$EM.PTH"));
  EXPECT_TRUE(site.Logged("DATABASE and CDINDEX share the temporary file C:\\KEM\\DATA\\$EM.IDX"));
}

}  // namespace
}  // namespace timbrel
