// The installation builder: what it writes reads back through the program's own record types.
#include "fixture/fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "bbs/file_records.h"

namespace timbrel {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty C: and D: of its own in a fresh temporary directory. TearDown removes
// them even after a failed assertion, so no test sees files from another.
class FixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run side by side out of each other's
    // directories.
    root = fs::temp_directory_path() / ("timbrel-fixture-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "c");
    fs::create_directories(root / "d");
    drives.drives = {{'C', root / "c"}, {'D', root / "d"}};
  }
  void TearDown() override { fs::remove_all(root); }

  // A file that is missing reads as an empty string, not as an error, so callers check the size or
  // compare the whole text. Binary mode keeps CR LF as it is on disk.
  std::string Read(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Copies record `index`, counted from 0, so EzyCom's record 101 is index 100. Nothing checks the
  // range here: the caller must first assert that the file holds enough whole records.
  template <typename Record>
  Record RecordAt(const std::string& bytes, std::size_t index) const {
    Record r;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(index * Record::kSize), Record::kSize, r.bytes.begin());
    return r;
  }

  fs::path root;
  fixture::DriveMap drives;
};

TEST_F(FixtureTest, HostPathMapsDosNamesOntoDriveDirectories) {
  // The drive letter is taken in either case, but the rest keeps its case, as host names need. A
  // name without a letter lies on C:. In the third case the first ".." takes CD1 away and the
  // other two have nothing left to remove.
  struct Case {
    const char* dos;
    fs::path host;
  } cases[] = {
      {"C:\\Ezy\\CONFIG.EZY", root / "c" / "Ezy" / "CONFIG.EZY"},
      {"c:/kem/x", root / "c" / "kem" / "x"},
      {"D:\\CD1\\..\\..\\..\\A", root / "d" / "A"},  // ".." stops at the drive root
      {"\\KEM\\.\\KEM.CFG", root / "c" / "KEM" / "KEM.CFG"},
      {"C:\\", root / "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(drives.HostPath(c.dos), c.host) << c.dos;
  // A letter without a directory throws, so a mistyped drive in a test cannot end up somewhere on
  // the host.
  EXPECT_THROW(drives.HostPath("E:\\X"), std::invalid_argument);
}

TEST_F(FixtureTest, BbsRecordsReadBackThroughTheRecordTypes) {
  fixture::Bbs bbs;
  bbs.versionText = "1.20";
  bbs.systemFlags = 512;
  bbs.fileBasePath = "C:\\EZY\\FB\\";
  // Only the first and last of the 101 entries are filled. The empty ones between must still be
  // written as blank records, or number 101 would not lie at index 100.
  bbs.paths.resize(101);
  bbs.paths[0] = fixture::Path{"C:\\FILES\\UP\\", "Uploads", 10, "SECRET", false, true, false};
  bbs.paths[100] = fixture::Path{"D:\\CD1\\", "Disc one", 20, "", true, false, true};
  bbs.areas.resize(101);
  fixture::Area up{"Uploads", 1, false, {}};
  // The last value decides whether the file itself is made in the path's directory: A.ZIP is, with
  // 1536 bytes, while B.ZIP is only listed.
  up.files.push_back({"A.ZIP", 1536, 0, 0, "First", {}, {}, true});
  up.files.push_back({"B.ZIP", 10, 4, 101, "Second\r", {}, {}, false});
  // An explicit start and length go into the header unchanged, even where they point outside the
  // description file. This is how tests get damaged headers; the text is still appended.
  up.files.push_back({"C.ZIP", 0, 0, 0, "Bad", 9999, 3000, false});
  bbs.areas[0] = up;
  bbs.areas[100] = fixture::Area{"CD", 101, true, {}};
  fixture::WriteBbs(bbs, "C:\\EZY", drives);

  fs::path ezy = root / "c" / "EZY";
  std::string config = Read(ezy / "CONFIG.EZY"), constant = Read(ezy / "CONSTANT.EZY");
  // These must be ASSERTs: the copies below go into records of fixed size and would run past their
  // end if a file were longer.
  ASSERT_EQ(config.size(), BbsSystem::kConfigSize);
  ASSERT_EQ(constant.size(), BbsSystem::kConstantSize);
  BbsSystem system;
  std::copy(config.begin(), config.end(), system.ConfigRecord.begin());
  std::copy(constant.begin(), constant.end(), system.ConstantRecord.begin());
  // Strings are stored with their length in front. "C:\EZY\FB\" has 10 characters, so the byte at
  // the offset is 10 and the text follows one byte later.
  EXPECT_EQ(system.ConfigRecord[BbsSystem::kFileBasePathOffset], 10);
  EXPECT_EQ(std::string(config, BbsSystem::kFileBasePathOffset + 1, 10), "C:\\EZY\\FB\\");
  EXPECT_EQ(std::string(constant, 1, static_cast<unsigned char>(constant[0])), "1.20");
  // The count comes from the size of the area list, blank entries included: 101, though two areas
  // are filled.
  EXPECT_EQ(GetU16(system.ConstantRecord, BbsSystem::kMaxFileAreasOffset), 101);
  EXPECT_EQ(GetU16(system.ConstantRecord, BbsSystem::kSystemFlagsOffset), 512);

  std::string paths = Read(ezy / "FILEPATH.EZY"), areas = Read(ezy / "FILES.EZY");
  ASSERT_EQ(paths.size(), 101 * FilePathRecord::kSize);
  ASSERT_EQ(areas.size(), 101 * FileAreaRecord::kSize);
  auto p1 = RecordAt<FilePathRecord>(paths, 0), p101 = RecordAt<FilePathRecord>(paths, 100);
  EXPECT_EQ(p1.Path().Str(), "C:\\FILES\\UP\\");
  EXPECT_EQ(p1.PathLabel().Str(), "Uploads");
  EXPECT_EQ(p1.Security(), 10);
  EXPECT_EQ(p1.Password(PasswordLayout::kBefore148).Str(), "SECRET");
  // The middle flag alone gives 2. Record 101 sets the outer two, 1 + 4 = 5.
  EXPECT_EQ(p1.PathFlags(), 2);
  EXPECT_EQ(p101.PathFlags(), 5);
  EXPECT_TRUE(RecordAt<FilePathRecord>(paths, 50).Path().Empty());
  auto a1 = RecordAt<FileAreaRecord>(areas, 0);
  EXPECT_EQ(a1.AreaName().Str(), "Uploads");
  EXPECT_FALSE(a1.MasterlistFlag());
  EXPECT_EQ(a1.PathRecordNumber(), 1);
  EXPECT_TRUE(RecordAt<FileAreaRecord>(areas, 100).MasterlistFlag());
  EXPECT_TRUE(RecordAt<FileAreaRecord>(areas, 1).AreaName().Empty());

  std::string flh = Read(root / "c" / "EZY" / "FB" / "AREA1" / "FLH00001.BBS");
  std::string flt = Read(root / "c" / "EZY" / "FB" / "AREA1" / "FLT00001.BBS");
  ASSERT_EQ(flh.size(), 3 * FileHeaderRecord::kSize);
  // Descriptions follow each other with no separator, so only the headers tell them apart: "First"
  // is 0 to 4, and "Second\r" starts at 5 with length 7, its CR counted.
  EXPECT_EQ(flt, "FirstSecond\rBad");
  auto h1 = RecordAt<FileHeaderRecord>(flh, 0), h2 = RecordAt<FileHeaderRecord>(flh, 1),
       h3 = RecordAt<FileHeaderRecord>(flh, 2);
  EXPECT_EQ(h1.FileName().Str(), "A.ZIP");
  EXPECT_EQ(h1.DescStart(), 0);
  EXPECT_EQ(h1.DescLength(), 5);
  EXPECT_EQ(h1.FileSize(), 1536);
  EXPECT_EQ(h2.DescStart(), 5);
  EXPECT_EQ(h2.DescLength(), 7);
  EXPECT_EQ(h2.Attr1(), 4);
  EXPECT_EQ(h2.PathRecordNumber(), 101);
  EXPECT_EQ(h3.DescStart(), 9999);
  EXPECT_EQ(h3.DescLength(), 3000);

  // Area 101 lies in the second group; an area without files still gets both files.
  EXPECT_EQ(fs::file_size(root / "c" / "EZY" / "FB" / "AREA2" / "FLH00101.BBS"), 0u);
  EXPECT_TRUE(fs::exists(root / "c" / "EZY" / "FB" / "AREA2" / "FLT00101.BBS"));
  EXPECT_EQ(fs::file_size(root / "c" / "FILES" / "UP" / "A.ZIP"), 1536u);
  EXPECT_FALSE(fs::exists(root / "c" / "FILES" / "UP" / "B.ZIP"));
}

// The bytes themselves, not read back through the record types the builder shares with the
// program: a wrong offset in those types would otherwise pass unseen on both sides.
TEST_F(FixtureTest, BbsRecordFieldsLieAtTheirEzyComOffsets) {
  // The numbers below have a different value in each byte, so that a swapped byte order or a
  // shifted field shows.
  fixture::Bbs bbs;
  bbs.fileBasePath = "C:\\FB\\";
  bbs.paths = {fixture::Path{"C:\\UP\\", "Label", 0x1234, "PW", true, true, true}};
  fixture::Area area{"Area", 0x0201, true, {}};
  // In the header this becomes start -2 as FE FF FF FF, length 07 08, attribute 34, then the name
  // from byte 7. The name takes 13 bytes with its length, so the path number 05 06 stands at 20
  // and the size 04 03 02 01 at 22.
  area.files.push_back({"A.ZIP", 0x01020304, 0x34, 0x0605, "desc", -2, 0x0807, false});
  bbs.areas = {area};
  fixture::WriteBbs(bbs, "C:\\EZY", drives);

  // The literals are split after the length byte because a hex escape takes every hex digit that
  // follows: "\x06C" would be read as one number.
  const struct {
    fs::path file;
    std::size_t offset;
    std::string bytes;
  } fields[] = {
      {"EZY/FILEPATH.EZY", 0, "\x06" "C:\\UP\\"},
      {"EZY/FILEPATH.EZY", 61, "\x05" "Label"},
      {"EZY/FILEPATH.EZY", 123, "\x34\x12"},
      {"EZY/FILEPATH.EZY", 138, "\x02" "PW"},
      {"EZY/FILEPATH.EZY", 145, "\x07"},
      {"EZY/FILES.EZY", 0, "\x04" "Area"},
      {"EZY/FILES.EZY", 31, "\x80"},
      {"EZY/FILES.EZY", 41, "\x01\x02"},
      {"FB/AREA1/FLH00001.BBS", 0, "\xFE\xFF\xFF\xFF\x07\x08\x34\x05" "A.ZIP"},
      {"FB/AREA1/FLH00001.BBS", 20, std::string("\x05\x06\x04\x03\x02\x01", 6)},
  };
  for (const auto& f : fields) {
    const std::string bytes = Read(root / "c" / f.file);
    // Guards the substr below, which throws when the offset lies beyond the end of the file.
    ASSERT_GE(bytes.size(), f.offset + f.bytes.size()) << f.file;
    EXPECT_EQ(bytes.substr(f.offset, f.bytes.size()), f.bytes) << f.file << " at " << f.offset;
  }
}

// EzyCom 1.48 and 1.50 keep a longer request password three bytes earlier; 144 is then their
// minimum age, and the flags stay at 145.
TEST_F(FixtureTest, ThePasswordLiesWhereTheVersionKeepsIt) {
  // Both layouts are compared over bytes 135 to 145. The older one has its length at 138 and cuts
  // PASSWORD to six characters, 139 to 144; the newer has its length at 135 and all eight at 136
  // to 143. The 7 at 145 is the three flags. The explicit 11 is needed because the text contains
  // zero bytes.
  const struct {
    const char* version;
    std::size_t offset;
    std::string bytes;
  } cases[] = {
      {"1.10", 135, std::string("\0\0\0\x06" "PASSWO\x07", 11)},
      {"1.20", 135, std::string("\0\0\0\x06" "PASSWO\x07", 11)},
      {"1.48b", 135, std::string("\x08" "PASSWORD\0\x07", 11)},
      {"1.50b0", 135, std::string("\x08" "PASSWORD\0\x07", 11)},
  };
  for (const auto& c : cases) {
    fixture::Bbs bbs;
    bbs.versionText = c.version;
    bbs.fileBasePath = "C:\\FB\\";
    bbs.paths = {fixture::Path{"C:\\UP\\", "Label", 0, "PASSWORD", true, true, true}};
    // Each round writes over the FILEPATH.EZY of the round before, so the bytes read next belong
    // to this version.
    fixture::WriteBbs(bbs, "C:\\EZY", drives);
    EXPECT_EQ(Read(root / "c" / "EZY" / "FILEPATH.EZY").substr(c.offset, c.bytes.size()), c.bytes) << c.version;
  }
}

TEST_F(FixtureTest, KemConfigAndListsEndTheirLinesWithCrLf) {
  fixture::KemConfig kem;
  kem.lines = {"DATABASE C:\\KEM\\FILES.IDX", "EZYLIST EZYLIST.TXT"};
  // A bare name goes into the KEM directory, a name with a drive goes where it says. The empty
  // string is a line too and gives a CR LF of its own.
  kem.textFiles = {{"EZYLIST.TXT", {"C:\\FILES\\UP\\"}}, {"D:\\ALIAS.LST", {"NL C:\\NL.ZIP", ""}}};
  fixture::WriteKemConfig(kem, "C:\\KEM\\", drives);
  EXPECT_EQ(Read(root / "c" / "KEM" / "KEM.CFG"), "DATABASE C:\\KEM\\FILES.IDX\r\nEZYLIST EZYLIST.TXT\r\n");
  EXPECT_EQ(Read(root / "c" / "KEM" / "EZYLIST.TXT"), "C:\\FILES\\UP\\\r\n");
  EXPECT_EQ(Read(root / "d" / "ALIAS.LST"), "NL C:\\NL.ZIP\r\n\r\n");
}

TEST_F(FixtureTest, DescriptionGivesRecordsByNumberInCodePage437) {
  fs::path file = root / "bbs.yaml";
  // Single quotes keep the backslashes of DOS names literal. The description is in double quotes,
  // so YAML itself turns \r and \x07 into control characters. The temporary stream closes at the
  // end of this statement, before the file is loaded.
  std::ofstream(file) << "system: 'C:\\EZY\\'\n"
                         "kem: 'C:\\KEM\\'\n"
                         "file-base: 'C:\\EZY\\FB\\'\n"
                         "colour-codes: true\n"
                         "paths:\n"
                         "  3: {path: 'D:\\CD\\', label: Disc, cd-rom: true, free: true}\n"
                         "areas:\n"
                         "  3:\n"
                         "    name: CD\n"
                         "    path: 3\n"
                         "    files:\n"
                         "      - {name: A.ZIP, size: 10, desc: \"\xE2\x96\x91 x\\r\\x07y\", offline: true, desc-length: 1}\n"
                         "kem-cfg: |\n"
                         "  DATABASE C:\\KEM\\F.IDX\n"
                         "  LOGFILE K.LOG\n";
  auto inst = fixture::LoadSiteDescription(file);
  EXPECT_EQ(inst.systemDir, "C:\\EZY\\");
  EXPECT_EQ(inst.kemDir, "C:\\KEM\\");
  EXPECT_EQ(inst.drives.size(), 2u);  // C: the root, D: cdrom below it
  EXPECT_EQ(inst.bbs.systemFlags, 512);
  // Record 3 is the only one given, so the list grows to three and entries 1 and 2 stay empty:
  // number n lies at index n - 1.
  ASSERT_EQ(inst.bbs.paths.size(), 3u);
  EXPECT_FALSE(inst.bbs.paths[0]);
  ASSERT_TRUE(inst.bbs.paths[2]);
  EXPECT_TRUE(inst.bbs.paths[2]->cdRom && inst.bbs.paths[2]->freePath && !inst.bbs.paths[2]->showBad);
  ASSERT_TRUE(inst.bbs.areas.size() == 3u && inst.bbs.areas[2]);
  const auto& f = inst.bbs.areas[2]->files.at(0);
  // U+2591, three bytes in UTF-8, becomes the single byte B0; the control characters pass through
  // unchanged.
  EXPECT_EQ(f.description, "\xB0 x\r\x07y");
  EXPECT_EQ(f.attr1, 4);
  EXPECT_EQ(f.descLength, 1);
  // Start and length are set independently: desc-length alone leaves the start to be worked out
  // when the files are written.
  EXPECT_FALSE(f.descStart);
  EXPECT_EQ(inst.kem.lines, (std::vector<std::string>{"DATABASE C:\\KEM\\F.IDX", "LOGFILE K.LOG"}));
}

TEST_F(FixtureTest, MalformedDescriptionsNameTheirFault) {
  // One fault for each description: a key that is not known, a required key left out, a record
  // number below 1, and a character that code page 437 lacks.
  struct Case {
    const char* yaml;
    const char* fault;
  } cases[] = {
      {"system: X\nkem: Y\nfile-base: Z\nmax-areas: 3\n", "unknown key 'max-areas'"},
      {"system: X\nkem: Y\n", "'file-base' is missing"},
      {"system: X\nkem: Y\nfile-base: Z\npaths:\n  0: {path: A}\n", "record numbers run from 1"},
      {"system: X\nkem: Y\nfile-base: Z\nareas:\n  1: {name: \"\xE2\x82\xAC\"}\n", "U+20AC is not in code page 437"},
  };
  for (const auto& c : cases) {
    fs::path file = root / "bad.yaml";
    std::ofstream(file) << c.yaml;
    try {
      fixture::LoadSiteDescription(file);
      // Reached only if the load did not throw. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << c.yaml;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
  }
}

TEST_F(FixtureTest, TheBundledSampleIsAValidDescription) {
  auto inst = fixture::LoadSiteDescription(fs::path(TIMBREL_SOURCE_DIR) / "sample" / "sample-bbs.yaml");
  EXPECT_EQ(inst.kemDir, "C:\\KEM\\");
  // The size is the highest area number, not the count of filled areas. Above 100 the sample also
  // reaches the second group, AREA2, which other tests name files in.
  EXPECT_GT(inst.bbs.areas.size(), 100u);
}

}  // namespace
}  // namespace timbrel
