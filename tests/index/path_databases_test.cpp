// PATHBASE, CDPATHINDEX and the two request lists from the file path records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "index/path_databases.h"
#include "index_site.h"
#include "support/stored_bytes.h"

namespace timbrel {
namespace {

using testing::IndexSite;
using testing::StoredText;

// C:\FILES\A (password, ShowBad clear), D:\CD1\ (CD-ROM, DISC ONE), C:\FILES\B\ (free path).
void Example(IndexSite& site, bool c, bool r, bool p, bool l, bool f) {
  // A is stored without a trailing backslash and B with one. The lists must show both with one,
  // while the path database holds each as it was given, so the pair tells the two treatments
  // apart.
  fixture::Path a = testing::HardDiskPath("C:\\FILES\\A");
  a.password = "SECRET";
  fixture::Path b = testing::HardDiskPath("C:\\FILES\\B\\");
  b.freePath = true;
  // The order gives the record numbers: A is 1, the CD-ROM path 2 and B 3. Install writes site.bbs
  // to the installation, so paths set here reach the stages only when Install runs afterwards.
  site.bbs.paths = {a, testing::CdRomPath("D:\\CD1\\", "DISC ONE"), b};
  RunOptions& o = site.ctx().options;
  o.CompileIndices = c;
  o.CompileCdIndex = r;
  o.CreatePasswordList = p;
  o.PasswordListFile = "C:\\KEM\\PW.INC";
  o.CreatePathCheckList = l;
  o.PathCheckListFile = "C:\\KEM\\PATHS.LST";
  o.AddFreePath = f;
}

// Expected for path A: the writer adds the backslash the record lacks, and includes SHOWBAD OFF
// because showBad is clear. With showBad set the block has no such line, as the CD-ROM test below
// expects.
const std::string kPasswordBlock =
    "RequestPassword\r\n   PATH C:\\FILES\\A\\\r\n   PSWD SECRET\r\n   SHOWBAD OFF\r\n"
    "   INCLUDE ALL_User\r\n\r\n";
const std::string kFreeBlock = "FreeFile        C:\\FILES\\B\\*.*\r\n\r\n";

// The example with a fourth path, record 4, then installed.
void AddFourthPath(IndexSite& site, const std::string& path, const std::string& password, bool freePath = false,
                   const std::string& label = "") {
  // Example must run first, since it assigns the list of paths anew; the push then makes this path
  // record 4. Install is done here, so callers set their options beforehand.
  fixture::Path fourth = testing::HardDiskPath(path);
  fourth.label = label;
  fourth.password = password;
  fourth.freePath = freePath;
  site.bbs.paths.push_back(fourth);
  site.Install();
}

TEST(WritePathDatabases, WritesBothDatabasesAndBothLists) {
  IndexSite site;
  Example(site, true, true, true, true, true);
  site.Install();
  // The old list is longer than the new one, so left-over text would show at the end if the file
  // were only overwritten from its start.
  site.bed.WriteFile("KEM/PW.INC", "an older list that is longer than the new one" + std::string(300, '.'));
  site.WritePathDatabases();

  EXPECT_EQ(site.bed.ReadFile("KEM/$EM.PTH"),
            StoredText("C:\\FILES\\A", 128) + StoredText("C:\\FILES\\B\\", 128));
  EXPECT_EQ(site.bed.ReadFile("KEM/$EM.CPT"), StoredText("D:\\CD1\\", 128) + StoredText("DISC ONE", 41));
  EXPECT_EQ(site.bed.ReadFile("KEM/PW.INC"), kPasswordBlock + kFreeBlock);
  EXPECT_EQ(site.bed.ReadFile("KEM/PATHS.LST"), "C:\\FILES\\A\\\r\nC:\\FILES\\B\\\r\n");
  // The lists already have their final names when the stage ends and their temporary files $EP and
  // $EL are gone, while the databases are still at $EM.
  EXPECT_FALSE(site.bed.Exists("KEM/$EP.INC"));
  EXPECT_FALSE(site.bed.Exists("KEM/$EL.LST"));
  EXPECT_FALSE(site.bed.Exists("KEM/FILES.PTH")) << "the databases wait for the file index";

  struct stat st {};
  ASSERT_EQ(::stat(site.bed.Host("KEM/PW.INC").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the passwords are readable by the owner and the directory's group only";

  EXPECT_EQ(site.Messages(), (std::vector<std::string>{
                                 "Write kEM FilePath Database C:\\KEM\\$EM.PTH",
                                 "Write kEM CD-Path Database C:\\KEM\\$EM.CPT",
                                 "Write kEM Password include List C:\\KEM\\PW.INC",
                                 "Write Timbrel Request Path CheckList C:\\KEM\\PATHS.LST",
                             }));
  // The comparison is exact, so order counts too: the lists are announced before the path counts,
  // which are 2 for A and B and 1 for the CD-ROM path.
  EXPECT_EQ(site.Log(), (std::vector<std::string>{
                            "D Creating RequestPassword file C:\\KEM\\PW.INC",
                            "D Creating RequestPathList C:\\KEM\\PATHS.LST",
                            ". Writing FilePath 2 Paths into Database",
                            ". Writing CD-Path 1 Paths into Database",
                        }));
  EXPECT_EQ(site.bed.StatusRow(), "");
  // The list has to hold the password in plain text; the log must not, even in debug mode, which
  // IndexSite switches on.
  for (const auto& line : site.Log()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

TEST(WritePathDatabases, WritesOnlyWhatTheSwitchesAsk) {
  {  // without -F the free path block is missing
    IndexSite site;
    Example(site, true, true, true, true, false);
    site.Install();
    site.WritePathDatabases();
    EXPECT_EQ(site.bed.ReadFile("KEM/PW.INC"), kPasswordBlock);
  }
  {  // -P alone: no database is created
    IndexSite site;
    // Example still fills in PathCheckListFile, so the missing PATHS.LST shows that the switch
    // decides and not the file name.
    Example(site, false, false, true, false, true);
    site.Install();
    site.WritePathDatabases();
    EXPECT_EQ(site.bed.ReadFile("KEM/PW.INC"), kPasswordBlock + kFreeBlock);
    EXPECT_FALSE(site.bed.Exists("KEM/$EM.PTH"));
    EXPECT_FALSE(site.bed.Exists("KEM/$EM.CPT"));
    EXPECT_FALSE(site.bed.Exists("KEM/PATHS.LST"));
  }
}

TEST(WritePathDatabases, CdRomPathsGetPasswordBlocksButNoCheckLines) {
  IndexSite site;
  // The 45-character label is too long on purpose: the expectation for $EM.CPT keeps 40 characters
  // of it.
  fixture::Path cd = testing::CdRomPath("D:\\CD2", std::string(45, 'L'));
  cd.password = "PW";
  cd.showBad = true;
  // 3 + 57 makes 60 characters with no backslash at the end. The check list must add one and write
  // all 61.
  const std::string longPath = "C:\\" + std::string(57, 'P');
  site.bbs.paths = {cd, testing::HardDiskPath(longPath)};
  RunOptions& o = site.ctx().options;
  o.CompileIndices = o.CompileCdIndex = o.CreatePasswordList = o.CreatePathCheckList = true;
  o.PasswordListFile = "C:\\KEM\\PW.INC";
  o.PathCheckListFile = "C:\\KEM\\PATHS.LST";
  site.Install();
  site.WritePathDatabases();
  EXPECT_EQ(site.bed.ReadFile("KEM/$EM.PTH"), StoredText(longPath, 128));
  EXPECT_EQ(site.bed.ReadFile("KEM/$EM.CPT"),
            StoredText("D:\\CD2", 128) + StoredText(std::string(40, 'L'), 41));
  EXPECT_EQ(site.bed.ReadFile("KEM/PW.INC"),
            "RequestPassword\r\n   PATH D:\\CD2\\\r\n   PSWD PW\r\n   INCLUDE ALL_User\r\n\r\n");
  EXPECT_EQ(site.bed.ReadFile("KEM/PATHS.LST"), longPath + "\\\r\n");
}

// A path with a control character stays out of the lists when it gives only a FreeFile or a
// check line; the label is in neither list, so its bytes change nothing.
TEST(WritePathDatabases, AControlCharacterKeepsAPathOutOfTheListsOnlyWhereItWouldStand) {
  struct Case {
    const char* what;
    std::string path, label, password;
    bool listed;
  } cases[] = {
      {"CR LF in a free path", "C:\\FILES\\DOORS\\\r\nFreeFile C:\\*.*\r\n", "", "", false},
      {"DEL in a free path", "C:\\FILES\\C\x7F\\", "", "", false},
      {"ESC in the label of a path with a password", "C:\\FILES\\C\\", "\x1B[2J", "SECRET", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexSite site;
    Example(site, true, false, true, true, true);
    AddFourthPath(site, c.path, c.password, true, c.label);
    // None of the three cases may stop here: the first two have no password, and the third has its
    // control character only in the label.
    site.RefuseUnwritablePasswordBlocks();
    site.WritePathDatabases();
    // A path that is both free and protected gets its FreeFile line before its password block. It
    // ends in a backslash already, so none is added.
    const std::string blocks = c.listed ? "FreeFile        " + c.path + "*.*\r\n\r\nRequestPassword\r\n   PATH " +
                                              c.path + "\r\n   PSWD SECRET\r\n   SHOWBAD OFF\r\n   INCLUDE ALL_User\r\n\r\n"
                                        : "";
    EXPECT_EQ(site.bed.ReadFile("KEM/PW.INC"), kPasswordBlock + kFreeBlock + blocks);
    EXPECT_EQ(site.bed.ReadFile("KEM/PATHS.LST"),
              "C:\\FILES\\A\\\r\nC:\\FILES\\B\\\r\n" + (c.listed ? c.path + "\r\n" : ""));
    // The path database keeps the record as stored: the file index numbers its paths by it.
    EXPECT_EQ(site.bed.ReadFile("KEM/$EM.PTH"), StoredText("C:\\FILES\\A", 128) +
                                                    StoredText("C:\\FILES\\B\\", 128) +
                                                    StoredText(c.path.substr(0, 60), 128));
    const std::string told = "FILEPATH.EZY record 4 holds a control character, left out of the lists";
    EXPECT_EQ(site.Shown(told), !c.listed);
    EXPECT_EQ(site.Logged("! " + told), !c.listed);
  }
}

// A password block that cannot be written whole stops the run: left out, it would serve the
// path's files without their password.
TEST(WritePathDatabases, AControlCharacterInAPasswordBlockStopsTheRun) {
  struct Case {
    std::string path, password, field;
  } cases[] = {
      {"C:\\FILES\\DOORS\\\r\nFreeFile C:\\*.*\r\n", "SECRET", "Path"},
      {"C:\\FILES\\C\\", "SE\x01RET", "Password"},
      {"C:\\FILES\\C\\", "SECRE\x7F", "Password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    IndexSite site;
    Example(site, false, false, true, false, false);
    AddFourthPath(site, c.path, c.password);
    // StopLevel gives the level the run ends with. The stop must come from this check, before
    // WritePathDatabases has created a list.
    EXPECT_EQ(site.bed.StopLevel([&] { site.RefuseUnwritablePasswordBlocks(); }), 1);
    const std::string told = "FILEPATH.EZY record 4: a control character in its " + c.field;
    EXPECT_TRUE(site.Shown(told));
    EXPECT_TRUE(site.Logged("! " + told));
  }
  // Without -P nothing is refused.
  IndexSite site;
  // The check list carries only the path, so the 0x01 in the password does not keep record 4 out
  // of it.
  Example(site, true, false, false, true, false);
  AddFourthPath(site, "C:\\FILES\\C\\", "SE\x01RET");
  site.WritePathDatabases();
  EXPECT_EQ(site.bed.ReadFile("KEM/PATHS.LST"), "C:\\FILES\\A\\\r\nC:\\FILES\\B\\\r\nC:\\FILES\\C\\\r\n");
}

TEST(WritePathDatabases, AListThatCannotBeCreatedEndsTheRun) {
  IndexSite site;
  Example(site, false, false, true, false, false);
  // Set after Example, which assigns this name itself. Level 3 is the DOS error for a path not
  // found.
  site.ctx().options.PasswordListFile = "C:\\NOWHERE\\PW.INC";
  site.Install();
  EXPECT_EQ(site.bed.StopLevel([&] { site.WritePathDatabases(); }), 3);
}

TEST(WritePathDatabases, CollidingTemporaryNamesTouchNothing) {
  IndexSite site;
  Example(site, true, true, false, false, false);
  // A temporary name keeps directory and extension and replaces the rest by $EM, so FILES.PTH and
  // CD.PTH would both be written at C:\KEM\$EM.PTH. The clash is found while the outputs are
  // claimed, before either is created.
  site.config.settings.CDPATHINDEX = "C:\\KEM\\CD.PTH";
  site.Install();
  EXPECT_EQ(site.bed.StopLevel([&] { site.Pending(); }), 1);
  EXPECT_TRUE(site.Shown("PATHBASE and CDPATHINDEX share the temporary file C:\\KEM\\$EM.PTH"));
  EXPECT_FALSE(site.bed.Exists("KEM/$EM.PTH"));
}

}  // namespace
}  // namespace timbrel
