// DOS names on mapped host drives: expansion, case-insensitive resolution, the drive walls,
// the current directory, directory searches, deletion and renaming.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "host_dir.h"
#include "support/faulty_files.h"

namespace timbrel::platform {
namespace {

using testing::HostDir;

// Drive C: is <tmp>/c, drive D: is <tmp>/d; the program runs in C:\BBS.
class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("c/Ezy/Config.ezy", "config");
    dir.Write("c/Ezy/FILES.EZY", "files");
    dir.Write("c/bbs/Kem.cfg", "kem");
    dir.Write("c/readme", "no extension");
    dir.MakeDir("c/Empty");
    dir.Write("d/file.txt", "on d");
    dir.Write("outside.txt", "beside the drives");
  }
  // Gives a directory a modification time a minute back, as a file base's directories have,
  // so that its listing is kept.
  std::filesystem::file_time_type Settle(std::string_view relative) const {
    const std::filesystem::file_time_type then = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    std::filesystem::last_write_time(dir.path / relative, then);
    return then;
  }
  DosFileSystem Drives(std::string_view cwd = "c/bbs") const {
    std::array<std::string, 26> roots{};
    roots['C' - 'A'] = dir / "c";
    roots['D' - 'A'] = dir / "d";
    return DosFileSystem(roots, dir / cwd);
  }
  HostDir dir;
};

TEST_F(DrivesTest, ResolveMatchesCaseAndNeverLeavesTheDrive) {
  // Two spellings of one directory: the exact one wins, else the first in byte order.
  dir.Write("c/Data/x.dat", "mixed");
  // In byte order DATA comes before Data, since 'A' is 0x41 and 'a' is 0x61. So C:\data, which
  // matches neither exactly, leads to DATA, while C:\Data finds its own directory.
  dir.Write("c/DATA/x.dat", "upper");
  const DosFileSystem fs = Drives();
  // The codes tell what is missing: file not found if only the last part is absent, path not found
  // if a directory on the way is absent, is really a file, or lies on an unmapped drive.
  // D:FILE.TXT has no directory and starts at D:'s root, as the program runs on C:.
  struct Case {
    const char* name;
    int code;
    const char* host;  // below the test directory
  } cases[] = {
      {"C:\\EZY\\CONFIG.EZY", 0, "c/Ezy/Config.ezy"},
      {"c:/ezy/config.ezy", 0, "c/Ezy/Config.ezy"},
      {"C:\\Ezy\\Config.ezy", 0, "c/Ezy/Config.ezy"},
      {"C:\\Data\\X.DAT", 0, "c/Data/x.dat"},
      {"C:\\data\\X.DAT", 0, "c/DATA/x.dat"},
      {"C:\\Data\\", 0, "c/Data"},
      {"KEM.CFG", 0, "c/bbs/Kem.cfg"},
      {"..\\Ezy\\Files.Ezy", 0, "c/Ezy/FILES.EZY"},
      {"\\EZY", 0, "c/Ezy"},
      {"C:\\", 0, "c"},
      {"D:FILE.TXT", 0, "d/file.txt"},
      {"C:\\..\\..\\EZY\\CONFIG.EZY", 0, "c/Ezy/Config.ezy"},
      {"C:\\EZY\\MISSING.EZY", dos::kFileNotFound, ""},
      {"C:\\NODIR\\CONFIG.EZY", dos::kPathNotFound, ""},
      {"C:\\EZY\\CONFIG.EZY\\X", dos::kPathNotFound, ""},
      {"C:\\EZY\\CONFIG.EZY\\", dos::kPathNotFound, ""},
      {"E:\\X", dos::kPathNotFound, ""},
      // ".." stops at the drive root: the neighbours of C:'s host directory are out of reach.
      {"C:\\..\\D\\FILE.TXT", dos::kPathNotFound, ""},
      {"..\\..\\OUTSIDE.TXT", dos::kFileNotFound, ""},
      {"D:\\..\\..\\C\\EZY", dos::kPathNotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DosFileSystem::Resolved r = fs.Resolve(c.name);
    EXPECT_EQ(r.code, c.code);
    // The host path is compared only for names that resolve; for the others the code is the whole
    // answer.
    if (c.code == 0) {
      EXPECT_EQ(std::filesystem::path(r.hostPath), dir.path / c.host);
    }
  }
}

TEST_F(DrivesTest, FullPathExpandsAsDos) {
  const DosFileSystem fs = Drives();
  // The names are expanded as text, so directories such as C:\A\B need not exist. Further rules
  // show in the cases: capitals throughout, a closing backslash is kept, surplus ".." stays at the
  // root, and an empty name or a bare drive gives the current directory.
  const std::pair<const char*, const char*> cases[] = {
      {"kem.cfg", "C:\\BBS\\KEM.CFG"},
      {"\\ezy/config.ezy", "C:\\EZY\\CONFIG.EZY"},
      {"/ezy/", "C:\\EZY\\"},
      {"C:\\EZY\\", "C:\\EZY\\"},
      {"C:\\EZY\\..\\", "C:\\"},
      {"..\\..\\..\\x", "C:\\X"},
      {"C:.", "C:\\BBS"},
      {"c:", "C:\\BBS"},
      {"d:files", "D:\\FILES"},
      {"C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"", "C:\\BBS"},
      {"C:\\", "C:\\"},
  };
  for (const auto& [name, full] : cases) EXPECT_EQ(fs.FullPath(name), full) << name;
}

TEST_F(DrivesTest, CurrentDirectoryFollowsTheHostWorkingDirectory) {
  // The link leads to the same directory as drive C:. The last case maps the drive through it
  // while the working directory is given by its real path, so the two must be compared after links
  // are followed.
  std::filesystem::create_directory_symlink(dir.path / "c", dir.path / "link");
  dir.MakeDir("c/bbs/node");
  struct Case {
    // The drives may overlap or not contain the working directory. With C: at c and D: at c/bbs,
    // c/bbs/node is D:\NODE and not C:\BBS\NODE. If no drive contains it, the lowest mapped letter
    // is used: D: before F:.
    std::map<char, std::string> drives;  // below the test directory
    const char* cwd;
    const char* current;
  } cases[] = {
      {{{'C', "c"}}, "c/bbs", "C:\\BBS"},
      {{{'C', "c/"}}, "c", "C:\\"},
      {{{'C', "c"}, {'D', "c/bbs"}}, "c/bbs/node", "D:\\NODE"},  // the deepest drive
      {{{'C', "c"}}, "d", "C:\\"},                                 // outside: the first drive's root
      {{{'F', "c"}, {'D', "d"}}, "", "D:\\"},
      {{{'C', "link"}}, "c/bbs", "C:\\BBS"},  // a drive given through a symbolic link
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd);
    std::array<std::string, 26> roots{};
    for (const auto& [letter, host] : c.drives) roots[letter - 'A'] = dir / host;
    const DosFileSystem fs(roots, dir / c.cwd);
    EXPECT_EQ(fs.CurrentDirectory(), c.current);
    // The drive is the first letter of the current directory, so the two answers may not disagree.
    EXPECT_EQ(fs.CurrentDrive(), c.current[0]);
  }
}

TEST(DriveMapTest, FromEnvironment) {
  // No drive variable: C: is the host root, so host paths are DOS names as they stand.
  const DosFileSystem plain = DosFileSystem::FromEnvironment(
      [](std::string_view) { return std::optional<std::string>(); }, "/srv/bbs/kem");
  EXPECT_EQ(plain.CurrentDirectory(), "C:\\SRV\\BBS\\KEM");
  EXPECT_EQ(plain.DosNameOf("/opt/timbrel/timbrel"), "C:\\OPT\\TIMBREL\\TIMBREL");
  EXPECT_EQ(plain.Resolve("C:\\").hostPath, "/");

  HostDir dir;
  dir.Write("bbs/ezy/config.ezy", "x");
  const std::string bbs = dir / "bbs";
  const DosFileSystem mapped = DosFileSystem::FromEnvironment(
      [&](std::string_view name) {
        // One drive variable is enough to switch off the default mapping of C:, which the last
        // check of this test shows.
        return name == "TIMBREL_DRIVE_E" ? std::optional<std::string>(bbs) : std::nullopt;
      },
      "/");
  // The working directory "/" lies outside the mapped directory, so the program starts at the root
  // of E:, and the relative name in the next check is looked up from there.
  EXPECT_EQ(mapped.CurrentDirectory(), "E:\\");
  EXPECT_EQ(mapped.Resolve("ezy\\config.ezy").hostPath, dir / "bbs/ezy/config.ezy");
  EXPECT_EQ(mapped.Resolve("C:\\ETC").code, dos::kPathNotFound);  // C: is no longer mapped
}

TEST_F(DrivesTest, DosNameOfAHostPath) {
  const DosFileSystem fs = Drives();
  EXPECT_EQ(fs.DosNameOf(dir / "c/Ezy/Config.ezy"), "C:\\EZY\\CONFIG.EZY");
  EXPECT_EQ(fs.DosNameOf(dir / "d"), "D:\\");
  // The ".." is worked out before the path is matched against the drives, so no trace of bbs is
  // left in the DOS name.
  EXPECT_EQ(fs.DosNameOf(dir / "c/bbs/../Ezy"), "C:\\EZY");
  EXPECT_EQ(fs.DosNameOf(dir / "outside.txt"), std::nullopt);
  EXPECT_EQ(fs.DosNameOf(dir / "cd/x"), std::nullopt);  // a neighbour whose name starts alike
  // A relative host path gets no DOS name, even if its text looks like one below a drive.
  EXPECT_EQ(fs.DosNameOf("c/Ezy"), std::nullopt);
}

TEST_F(DrivesTest, ExistsSearchesLikeDos) {
  // Links are looked at as they stand: one to a directory leads into it, a dangling one exists.
  std::filesystem::create_directory_symlink("Ezy", dir.path / "c/Link");
  std::filesystem::create_symlink("nowhere", dir.path / "c/Gone");
  dir.Write("c/Ezy/lower.txt", "lower");
  dir.Write("c/Ezy/LOWER.TXT", "upper");
  const DosFileSystem fs = Drives();
  struct Case {
    const char* name;
    bool exists;
    int code;
  } cases[] = {
      {"C:\\EZY\\CONFIG.EZY", true, 0},
      {"C:\\Ezy\\Config.ezy", true, 0},
      {"c:\\ezy\\lower.txt", true, 0},
      {"C:\\LINK\\CONFIG.EZY", true, 0},
      {"C:\\Link\\Config.ezy", true, 0},
      {"C:\\GONE", true, 0},
      {"C:\\Gone", true, 0},
      {"C:\\README\\X", false, dos::kPathNotFound},  // a file is no directory
      {"C:\\EZY\\CONFIG.EZY\\", false, dos::kPathNotFound},
      {"C:\\EZY\\", false, dos::kFileNotFound},
      // ".." stops at the drive root, whatever lies beside it.
      {"C:\\..\\outside.txt", false, dos::kFileNotFound},
      {"C:\\..\\D\\file.txt", false, dos::kPathNotFound},
      {"C:\\EZY", true, 0},  // a directory counts
      {"c:\\ezy\\*.ezy", true, 0},
      {"C:\\EZY\\C?NFIG.*", true, 0},
      {"C:\\EZY\\*.*", true, 0},
      {"C:\\README", true, 0},
      {"C:\\R*", true, 0},
      {"C:\\EZY\\*.ZIP", false, dos::kFileNotFound},
      {"C:\\EZY\\CONFIG", false, dos::kFileNotFound},
      {"C:\\EMPTY\\*.*", false, dos::kFileNotFound},
      {"C:\\NODIR\\*.*", false, dos::kPathNotFound},
      {"C:\\NODIR\\CONFIG.EZY", false, dos::kPathNotFound},
      {"C:\\E*\\CONFIG.EZY", false, dos::kPathNotFound},
      {"E:\\CONFIG.EZY", false, dos::kPathNotFound},
  };
  for (const Case& c : cases) {
    Status why;
    EXPECT_EQ(fs.Exists(c.name, &why), c.exists) << c.name;
    EXPECT_EQ(why.Code(), c.code) << c.name;
  }
}

// A search that could not look is no answer of absence: it gives back the failed look with the
// name it was for and the host's reason.
TEST_F(DrivesTest, ASearchThatCouldNotLookAnswersTheFailedLook) {
  ::timbrel::testing::FaultyFiles faulty;
  faulty.reads = true;
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = dir / "c";
  const DosFileSystem fs(roots, dir / "c/bbs", faulty);
  faulty.failAt = faulty.calls.size() + 1;
  Status why;
  EXPECT_FALSE(fs.Exists("C:\\EZY\\NONE.EZY", &why));
  EXPECT_EQ(why.Code(), dos::kGeneralFailure);
  ASSERT_NE(why.Failure(), nullptr);
  EXPECT_EQ(Describe(*why.Failure()), "cannot look for C:\\EZY\\NONE.EZY: Input/output error");
}

TEST_F(DrivesTest, SpeltPathKeepsFindingDirectoriesBeyondTheKeptOnes) {
  // More directories than are kept, below one spelt on disk in another case, visited there
  // and back.
  constexpr int kDirectories = 1100;
  // The directory base is in small letters on disk and asked for as BASE, so its spelling has to
  // come from the disk and cannot be taken from the name.
  for (int d = 0; d < kDirectories; ++d) dir.MakeDir("c/base/AREA" + std::to_string(d));
  const DosFileSystem fs = Drives();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kDirectories; ++i) {
      // The first round goes from 0 up to 1099, the second from 1099 down to 0. The second thus
      // begins with the directories seen last and ends with those seen longest ago, so both kept
      // and dropped ones are asked for again.
      const int d = round == 0 ? i : kDirectories - 1 - i;
      // ASSERT ends the test at the first wrong path, instead of printing up to 2200 failures of
      // the same kind.
      ASSERT_EQ(fs.SpeltPath("C:\\BASE\\AREA" + std::to_string(d) + "\\FLH.BBS"),
                dir / ("c/base/AREA" + std::to_string(d) + "/FLH.BBS"));
    }
  }
  // A missing directory gives an empty path, also after so many successful lookups.
  EXPECT_EQ(fs.SpeltPath("C:\\BASE\\NOAREA\\FLH.BBS"), "");
}

TEST_F(DrivesTest, SpeltPathOfNamesOneAfterAnotherInOneDirectory) {
  dir.MakeDir("c/base/Area1");
  const DosFileSystem fs = Drives();
  // Neither file exists. SpeltPath takes the directories as they are spelt on disk, Area1, and the
  // last part as given, so it says where a name would be without looking for it.
  EXPECT_EQ(fs.SpeltPath("C:\\BASE\\AREA1\\FLH1.BBS"), dir / "c/base/Area1/FLH1.BBS");
  EXPECT_EQ(fs.SpeltPath("C:\\BASE\\AREA1\\FLT1.BBS"), dir / "c/base/Area1/FLT1.BBS");
  // The ".." is worked out first and leaves C:\BASE, so BASE is now the last part and stays as
  // given, in capitals, though the disk has base.
  EXPECT_EQ(fs.SpeltPath("C:\\BASE\\AREA1\\.."), dir / "c/BASE");  // the directory's own directory
  // After the closing backslash there is no last part, so there is no path to give.
  EXPECT_EQ(fs.SpeltPath("C:\\BASE\\AREA1\\"), "");
  // A directory spelt anew on disk is found once the old one is given up.
  std::filesystem::rename(dir / "c/base/Area1", dir / "c/base/area1");
  // The call takes the name of a file and gives up what is kept about the directory it lies in. It
  // belongs after a change of that directory on disk and before the next lookup.
  fs.ForgetDirectoryOf("C:\\BASE\\AREA1\\FLH1.BBS");
  EXPECT_EQ(fs.SpeltPath("C:\\BASE\\AREA1\\FLH1.BBS"), dir / "c/base/area1/FLH1.BBS");
}

TEST(DosStoredName, IsTheNameDosWritesIntoItsDirectory) {
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {
      {"FILES.IDX", "FILES.IDX"},
      {"$em.Idx", "$EM.IDX"},
      {"Tabc.LOG", "TABC.LOG"},
      {"Tlongnodename.LOG", "TLONGNOD.LOG"},
      {"NAME.LONGEXT", "NAME.LON"},
      {"A.B.C", "A.B"},
      {"README", "README"},
      {"TRAIL.", "TRAIL"},
      {"T\x82t\x84.l\x94g", "T\x90T\x8E.L\x99G"},         // é ä ö have capitals in code page 437
      {"\x83\x85\x88\x8B\x93\x96\x98\xA0", "AAEIOUYA"},  // these do not: DOS takes the plain letter
      {"\x87\xA4\x91\x81", "\x80\xA5\x92\x9A"},
      {"\x90\xE1\xB0", "\x90\xE1\xB0"},                   // capitals, sharp s and box art stay
  };
  for (const Case& c : cases) EXPECT_EQ(DosStoredName(c.given), c.stored) << c.given;
}

TEST_F(DrivesTest, CreateGivesNewNamesTheirDosNameAndReusesExistingOnes) {
  const DosFileSystem fs = Drives();
  EXPECT_EQ(fs.ResolveForCreate("C:\\EZY\\$em.Idx").hostPath, dir / "c/Ezy/$EM.IDX");
  EXPECT_EQ(fs.ResolveForCreate("C:\\EZY\\CONFIG.EZY").hostPath, dir / "c/Ezy/Config.ezy");
  EXPECT_EQ(fs.ResolveForCreate("new.log").hostPath, dir / "c/bbs/NEW.LOG");
  EXPECT_EQ(fs.ResolveForCreate("C:\\Ezy\\Tlongnodename.LOG").hostPath, dir / "c/Ezy/TLONGNOD.LOG");
  // A file that has a longer or smaller spelling on the host keeps it.
  dir.Write("c/Ezy/Tlongnodename.LOG", "made before");
  EXPECT_EQ(fs.ResolveForCreate("C:\\EZY\\TLONGNODENAME.LOG").hostPath, dir / "c/Ezy/Tlongnodename.LOG");
  EXPECT_EQ(fs.ResolveForCreate("C:\\NODIR\\X").code, dos::kPathNotFound);
  EXPECT_EQ(fs.ResolveForCreate("C:\\EZY\\").code, dos::kPathNotFound);
  EXPECT_EQ(fs.ResolveForCreate("E:\\X").code, dos::kPathNotFound);
}

TEST_F(DrivesTest, AFileCreatedUnderItsDosNameIsFoundAgainByTheNameGiven) {
  const DosFileSystem fs = Drives();
  const std::string given = "C:\\BBS\\Tlongnodename.log";
  dir.Write("c/bbs/TLONGNOD.LOG", "made by an earlier run");
  EXPECT_EQ(fs.Resolve(given).hostPath, dir / "c/bbs/TLONGNOD.LOG");
  EXPECT_TRUE(fs.Exists(given));
  EXPECT_EQ(fs.ResolveForCreate(given).hostPath, dir / "c/bbs/TLONGNOD.LOG");
  // Two names that DOS stores as one are one file before either exists.
  EXPECT_EQ(fs.Identity("C:\\BBS\\LONGNAME1.IDX"), fs.Identity("C:\\BBS\\LONGNAME2.IDX"));
  EXPECT_NE(fs.Identity("C:\\BBS\\LONGNAME.IDX"), fs.Identity("C:\\BBS\\LONGNAM2.IDX"));
}

TEST_F(DrivesTest, RenameReplacesTheTargetAndDeleteRemoves) {
  const DosFileSystem fs = Drives();
  dir.Write("c/Ezy/$EM.EZY", "new files");
  // The target exists and is replaced by the rename itself, so no separate deletion is needed
  // first.
  EXPECT_EQ(fs.Rename("C:\\EZY\\$EM.EZY", "C:\\EZY\\FILES.EZY"), 0);
  EXPECT_EQ(dir.Read("c/Ezy/FILES.EZY"), "new files");
  EXPECT_FALSE(dir.Exists("c/Ezy/$EM.EZY"));
  // The same call again fails with file not found, because the source went away with the first
  // one, and the target keeps its new contents. A missing target directory gives path not found
  // instead.
  EXPECT_EQ(fs.Rename("C:\\EZY\\$EM.EZY", "C:\\EZY\\FILES.EZY"), dos::kFileNotFound);
  EXPECT_EQ(fs.Rename("C:\\EZY\\FILES.EZY", "C:\\NODIR\\FILES.EZY"), dos::kPathNotFound);

  EXPECT_EQ(fs.Delete("c:\\ezy\\files.ezy"), 0);
  EXPECT_FALSE(dir.Exists("c/Ezy/FILES.EZY"));
  EXPECT_EQ(fs.Delete("C:\\EZY\\FILES.EZY"), dos::kFileNotFound);
  EXPECT_EQ(fs.Delete("C:\\EZY"), dos::kAccessDenied);  // a directory is not a file
  EXPECT_TRUE(dir.Exists("c/Ezy"));
}

TEST_F(DrivesTest, IdentityTellsOneHostFileBehindDifferentNames) {
  // E: is C:\EZY under another letter; C:\LINK.EZY a symbolic link to FILES.EZY.
  std::filesystem::create_symlink(dir / "c/Ezy/FILES.EZY", dir / "c/LINK.EZY");
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = dir / "c";
  roots['E' - 'A'] = dir / "c/Ezy";
  const DosFileSystem fs(roots, dir / "c/bbs");
  // Both names must have an identity. Without that test two names that cannot be resolved would be
  // two empty values and count as the same file.
  auto same = [&fs](std::string_view a, std::string_view b) {
    const std::optional<HostIdentity> x = fs.Identity(a), y = fs.Identity(b);
    return x && y && *x == *y;
  };
  EXPECT_TRUE(same("C:\\EZY\\FILES.EZY", "E:\\files.ezy"));
  EXPECT_TRUE(same("C:\\EZY\\FILES.EZY", "C:\\LINK.EZY"));
  EXPECT_TRUE(same("C:\\EZY\\FILES.EZY", "..\\EZY\\.\\FILES.EZY"));
  EXPECT_TRUE(same("C:\\EZY\\FILES.EZY", "c:/ezy/files.ezy"));
  EXPECT_FALSE(same("C:\\EZY\\FILES.EZY", "C:\\EZY\\CONFIG.EZY"));
  // Names not on disk yet: one directory and one name, in any case, under either letter.
  EXPECT_TRUE(same("C:\\EZY\\$EM.IDX", "e:\\$em.idx"));
  EXPECT_FALSE(same("C:\\EZY\\$EM.IDX", "C:\\EZY\\$EM.DSC"));
  EXPECT_FALSE(same("C:\\EZY\\$EM.IDX", "C:\\BBS\\$EM.IDX"));
  EXPECT_FALSE(fs.Identity("C:\\NODIR\\X").has_value());
  // D: is not mapped in this test, as only C: and E: have a directory.
  EXPECT_FALSE(fs.Identity("D:\\X").has_value());
}

// Enough names to be looked at side by side, among them every kind Identity and Stamp tell
// apart, names in a directory that is not there, one of them leading out of it again, and names
// right after one in another directory whose name is as long.
std::vector<std::string> ManyNames(HostDir& dir) {
  std::filesystem::create_symlink(dir / "c/Ezy/FILES.EZY", dir / "c/LINK.EZY");
  std::filesystem::create_symlink(dir / "c/gone", dir / "c/DANGLING");
  for (int i = 0; i < 3000; i += 3) dir.Write("c/area/FL" + std::to_string(i) + ".BBS", "x");
  dir.Write("c/area/fl1.bbs", "in another case");
  dir.Write("c/area/LONGNAME.BBS", "as DOS stored a longer name");
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("C:\\AREA\\FL" + std::to_string(i) + ".BBS");
  for (const char* odd : {"c:\\ezy\\config.ezy", "C:\\LINK.EZY", "C:\\DANGLING", "C:\\NODIR\\X", "D:\\X",
                          "C:\\EMPTY", "C:\\EZY\\", "C:\\AREA\\FL1?.*", "C:\\AREA\\*.TXT",
                          "C:\\NODIR\\Y", "C:\\NODIR\\..", "C:\\NODIR\\..\\EZY\\FILES.EZY", "C:\\EMPTY\\X",
                          "C:\\NODIR\\Z", "c:\\Area\\FL3.BBS", "C:\\AREA\\fl6.bbs", "C:/AREA/FL9.BBS",
                          "C:\\EZY\\FILES.EZY\\X", "C:\\AREA\\FL12.BBS", "C:\\BBS\\FILES.EZY", "C:\\EZY\\CONFIG.EZY",
                          "C:\\AREA\\FL15.BBS", "C:FILES.EZY", "C:\\AREA\\longnamex.bbs",
                          "C:\\AREA\\NEWLONGNAME.TEXT", "FILES.EZY", "..\\EZY\\CONFIG.EZY", "C:\\", "C:\\AREA"})
    names.insert(names.begin() + 1500, odd);
  return names;
}

TEST_F(DrivesTest, ManyNamesAtOnceGetEachNamesAnswer) {
  const std::vector<std::string> names = ManyNames(dir);
  // Once with every directory read anew for each question, once with their listings kept.
  for (const bool settled : {false, true}) {
    if (settled) Settle("c/area");
    const DosFileSystem fs = Drives();
    std::vector<std::optional<HostIdentity>> identities(1, HostIdentity{1, 2, "LEFT.OVER"});
    fs.Identities(names, identities);
    ASSERT_EQ(identities.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(identities[i], fs.Identity(names[i])) << names[i] << (settled ? ", settled" : "");
    }
  }
}

TEST_F(DrivesTest, StampersOnManyThreadsGiveStampsAnswers) {
  const std::vector<std::string> names = ManyNames(dir);
  for (const bool settled : {false, true}) {
    if (settled) Settle("c/area");
    const DosFileSystem fs = Drives();
    // Each thread takes every fourth name, so that it meets directories in another order.
    std::vector<std::optional<FileStamp>> stamps(names.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        DosFileSystem::Stamper stamper(fs);
        for (std::size_t i = t; i < names.size(); i += 4) stamps[i] = stamper.Stamp(names[i]);
      });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(stamps[i], fs.Stamp(names[i])) << names[i] << (settled ? ", settled" : "");
  }
}

TEST_F(DrivesTest, AKeptDirectoryListingSeesWhatChangesInTheDirectory) {
  dir.Write("c/Old/Mixed.Txt", "x");
  Settle("c/Old");
  const DosFileSystem fs = Drives();
  EXPECT_EQ(fs.Resolve("C:\\OLD\\MIXED.TXT").hostPath, dir / "c/Old/Mixed.Txt");
  EXPECT_EQ(fs.Resolve("C:\\OLD\\NEW.TXT").code, dos::kFileNotFound);
  EXPECT_EQ(fs.Resolve("C:\\OLD\\SUB\\X").code, dos::kPathNotFound);
  EXPECT_TRUE(fs.Exists("C:\\OLD\\M*.TXT"));

  // Made and removed by another program after the listing was read.
  dir.Write("c/Old/new.txt", "n");
  dir.Write("c/Old/sub/x", "x");
  std::filesystem::remove(dir.path / "c/Old/Mixed.Txt");
  EXPECT_EQ(fs.Resolve("C:\\OLD\\NEW.TXT").hostPath, dir / "c/Old/new.txt");
  EXPECT_EQ(fs.Resolve("C:\\OLD\\SUB\\X").hostPath, dir / "c/Old/sub/x");
  EXPECT_EQ(fs.Resolve("C:\\OLD\\MIXED.TXT").code, dos::kFileNotFound);
  EXPECT_FALSE(fs.Exists("C:\\OLD\\M*.TXT"));

  // A rename whose directory is given its old modification time back.
  const std::filesystem::file_time_type then = Settle("c/Old");
  EXPECT_EQ(fs.Resolve("C:\\OLD\\OTHER.TXT").code, dos::kFileNotFound);
  std::filesystem::rename(dir.path / "c/Old/new.txt", dir.path / "c/Old/other.txt");
  std::filesystem::last_write_time(dir.path / "c/Old", then);
  EXPECT_EQ(fs.Resolve("C:\\OLD\\OTHER.TXT").hostPath, dir / "c/Old/other.txt");
}

TEST_F(DrivesTest, RenameAllResolvesEveryNameBeforeTheFirstRename) {
  const DosFileSystem fs = Drives();
  dir.Write("c/Ezy/$EM.EZY", "new files");
  dir.Write("c/Ezy/$EM.CFG", "new config");
  using Moves = std::vector<std::pair<std::string, std::string>>;
  // 9 is no possible result for two moves, so the 0 after the failed call must have been written
  // by RenameAll.
  std::size_t done = 9;
  // The second source is missing: not even the first is renamed.
  const Moves broken = {{"C:\\EZY\\$EM.EZY", "C:\\EZY\\FILES.EZY"}, {"C:\\EZY\\$EM.NO", "C:\\EZY\\X.NO"}};
  // Had the names been resolved one by one, FILES.EZY would already be replaced when the missing
  // second source is noticed, and the set would be half new.
  EXPECT_EQ(fs.RenameAll(broken, done), dos::kFileNotFound);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(dir.Read("c/Ezy/FILES.EZY"), "files");
  const Moves both = {{"C:\\EZY\\$EM.EZY", "C:\\EZY\\FILES.EZY"}, {"c:/ezy/$em.cfg", "C:\\EZY\\CONFIG.EZY"}};
  EXPECT_EQ(fs.RenameAll(both, done), 0);
  // The count says how many renames were carried out, so a caller can tell a failure before the
  // first rename from one further on.
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(dir.Read("c/Ezy/FILES.EZY"), "new files");
  // The target was given as CONFIG.EZY, yet the file keeps its spelling on disk, Config.ezy, so no
  // second file appears beside it.
  EXPECT_EQ(dir.Read("c/Ezy/Config.ezy"), "new config");
  // The call takes the name of a file and works on the directory that holds it, so it fails with
  // path not found if that directory is missing.
  EXPECT_EQ(fs.SyncDirectory("C:\\EZY\\FILES.EZY"), 0);
  EXPECT_EQ(fs.SyncDirectory("C:\\NODIR\\FILES.EZY"), dos::kPathNotFound);
}

TEST_F(DrivesTest, OnlyAWritableFileMayBeReplaced) {
  const DosFileSystem fs = Drives();
  EXPECT_EQ(fs.MayReplace("C:\\EZY\\FILES.EZY"), 0);
  // Only the owner's right to read is left. A rename on the host needs rights to the directory and
  // not to the file, so it would succeed here; MayReplace has to look at the file itself.
  std::filesystem::permissions(dir / "c/Ezy/FILES.EZY", std::filesystem::perms::owner_read);
  EXPECT_EQ(fs.MayReplace("C:\\EZY\\FILES.EZY"), dos::kAccessDenied);
  EXPECT_EQ(fs.MayReplace("C:\\EZY\\NONE.EZY"), dos::kFileNotFound);
}

// The exact figure depends on the host's disk, so the test asks only for more than nothing.
TEST_F(DrivesTest, FreeSpaceOfTheCurrentDirectory) { EXPECT_GT(Drives().FreeSpace(), 0); }

TEST(DosPathTest, DeviceNamesInAnyDirectoryWithAnyExtension) {
  struct Case {
    const char* name;
    const char* device;
  } cases[] = {
      {"NUL", "NUL"},          {"c:\\kem\\nul.idx", "NUL"}, {"C:/LOG/Nul.Log", "NUL"},
      {"D:NUL", "NUL"},        {"CON", "CON"},             {"C:\\KEM\\aux.inc", "AUX"},
      {"PRN.", "PRN"},         {"\\COM1", "COM1"},          {"COM4.LST", "COM4"},
      {"LPT3", "LPT3"},        {"COM5", ""},               {"LPT4", ""},
      {"NULL", ""},            {"C:\\NUL\\FILES.IDX", ""},  {"CONFIG.EZY", ""},
      {"C:\\KEM\\", ""},
  };
  // The directory and the extension are left out of the comparison, as is the case, and the answer
  // is in capitals. A directory called NUL does not make a device of the file in it, and COM5 and
  // LPT4 are ordinary names.
  for (const Case& c : cases) EXPECT_EQ(DeviceName(c.name), c.device) << c.name;
  EXPECT_TRUE(IsNullDevice("c:\\x\\nul.dsc"));
  EXPECT_FALSE(IsNullDevice("CON"));
}

TEST(DosPathTest, SplitPathCutsEachPart) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\KEM\\FILES.IDX", "C:\\KEM\\", "FILES", ".IDX"},
      {"FILES.IDX", "", "FILES", ".IDX"},
      {"C:FILES.IDX", "C:", "FILES", ".IDX"},
      {"C:\\KEM\\FILES", "C:\\KEM\\", "FILES", ""},
      {"C:\\K.EM\\FILES", "C:\\K.EM\\", "FILES", ""},
      {"C:\\KEM\\A.B.CDEF", "C:\\KEM\\", "A.B", ".CDE"},
      {"C:\\KEM\\LONGFILENAME.TXT", "C:\\KEM\\", "LONGFILE", ".TXT"},
      {"C:/KEM/FILES.IDX", "C:/KEM/", "FILES", ".IDX"},  // '/' separates like '\'
      {"C:\\KEM/DATA\\FILES.IDX", "C:\\KEM/DATA\\", "FILES", ".IDX"},
      {"", "", "", ""},
  };
  // The name is split at its last dot and then cut to DOS lengths: 8 characters for the name and 4
  // for the extension with its dot. So A.B.CDEF gives A.B and .CDE, and LONGFILENAME gives
  // LONGFILE.
  for (const Case& c : cases) {
    const SplitName s = SplitPath(c.path);
    EXPECT_EQ(s.directory, c.directory) << c.path;
    EXPECT_EQ(s.name, c.name) << c.path;
    EXPECT_EQ(s.extension, c.extension) << c.path;
  }
  // The directory is 71 characters long with its backslash and is cut to 67, so here it loses the
  // backslash as well as three D's.
  const std::string longDirectory = std::string(70, 'D') + "\\F.X";
  EXPECT_EQ(SplitPath(longDirectory).directory, std::string(67, 'D'));
}

TEST(DosErrorTest, HostErrorsAsDosCodes) {
  // Several host errors share one DOS code. EAGAIN, which a lock call that does not wait sets when
  // another holds the lock, becomes 5 like a refused permission, so callers cannot tell the two
  // apart by the code.
  const std::pair<int, int> cases[] = {
      {0, 0},      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},   {EACCES, 5},  {EPERM, 5},
      {EROFS, 5},  {EAGAIN, 5}, {EISDIR, 5},  {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},
      {EBADF, 103}, {EIO, 162},
  };
  for (const auto& [err, code] : cases) EXPECT_EQ(dos::FromErrno(err), code) << err;
}

}  // namespace
}  // namespace timbrel::platform
