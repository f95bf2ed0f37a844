// Outputs that settings turn against the BBS or the host on the sample BBS: a database, list or
// log that is a file the run reads, under any name that leads there, and DOS device names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "support/sample_site.h"

namespace timbrel {
namespace {

namespace fs = std::filesystem;
using testing::SampleSite;

// Every file below the site's root with its bytes, the log and the lock files left out.
std::map<std::string, std::string> Snapshot(const SampleSite& site) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(site.bed.root)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const std::string relative = fs::relative(entry.path(), site.bed.root).string();
    if (relative == "KEM/LOG/TIMBREL.LOG" || entry.path().filename() == ".timbrel.lock") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[relative] = bytes.str();
  }
  return files;
}

// The sample's KEM.CFG with lines before and after its own (the first LOGFILE and the last
// text setting win).
void RewriteKemConfig(SampleSite& site, const std::vector<std::string>& before,
                      const std::vector<std::string>& after) {
  fixture::KemConfig kem = site.installation.kem;
  kem.lines.insert(kem.lines.begin(), before.begin(), before.end());
  kem.lines.insert(kem.lines.end(), after.begin(), after.end());
  fixture::WriteKemConfig(kem, site.installation.kemDir, site.drives);
}

testing::ProcessResult RunWith(const SampleSite& site, std::vector<std::string> args,
                               const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) {
  args.insert(args.begin(), site.kemDir);
  auto env = site.Environment();
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return testing::RunBinary(args, env, site.bed.root);
}

const std::vector<std::string> kAllWork = {"-C", "-R", "-PC:\\KEM\\PASSWORD.INC", "-LC:\\KEM\\PATHS.LST", "-F"};

TEST(HostileOutputs, AnOutputThatIsAFileTheRunReadsIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> before, after, args;
    std::string message;
  } cases[] = {
      {{}, {"DATABASE C:\\EZY\\FILES.EZY"}, kAllWork, "DATABASE is C:\\EZY\\FILES.EZY, a file the run reads"},
      // E: is the EzyCom directory under a second letter; the host compares what names lead to.
      {{}, {"DESCBASE E:\\filepath.ezy"}, kAllWork, "DESCBASE is C:\\EZY\\FILEPATH.EZY, a file the run reads"},
      {{}, {"CDINDEX C:\\EZY\\FILEBASE\\AREA1\\FLT00003.BBS"}, kAllWork,
       "CDINDEX is C:\\EZY\\FILEBASE\\AREA1\\FLT00003.BBS, a file the run reads"},
      // Area 119 has no description file yet; the run would read one that appeared there.
      {{}, {"DESCBASE c:\\ezy\\filebase\\area2\\flt00119.bbs"}, kAllWork,
       "DESCBASE is C:\\EZY\\FILEBASE\\AREA2\\FLT00119.BBS, a file the run reads"},
      // A host link in the KEM directory that leads to an area's record list.
      {{}, {"PATHBASE C:\\KEM\\LINK.PTH"}, kAllWork,
       "PATHBASE is C:\\EZY\\FILEBASE\\AREA2\\FLH00101.BBS, a file the run reads"},
      {{}, {"ALIASDESCBASE C:\\KEM\\MAGIC.LST"}, {"-A"}, "ALIASDESCBASE is C:\\KEM\\MAGIC.LST, a file the run reads"},
      {{}, {}, {"-C", "-Le:\\Constant.Ezy"}, "-L is C:\\EZY\\CONSTANT.EZY, a file the run reads"},
      {{}, {}, {"-R", "-PC:\\KEM\\KEM.CFG"}, "-P is C:\\KEM\\KEM.CFG, a file the run reads"},
      {{"LOGFILE C:\\EZY\\CONFIG.EZY"}, {}, kAllWork, "LOGFILE is C:\\EZY\\CONFIG.EZY, a file the run reads"},
      {{"LOGFILE C:\\KEM\\EZYLIST.TXT"}, {}, kAllWork, "LOGFILE is C:\\KEM\\EZYLIST.TXT, a file the run reads"},
      {{}, {}, {"-C", "-PC:\\KEM\\EZYLIST.TXT"}, "-P is C:\\KEM\\EZYLIST.TXT, a file the run reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SampleSite site;
    fs::create_symlink(site.bed.root / "EZY/FILEBASE/AREA2/FLH00101.BBS", site.bed.root / "KEM/LINK.PTH");
    RewriteKemConfig(site, c.before, c.after);
    const auto before = Snapshot(site);
    const auto result = RunWith(site, c.args, {{"TIMBREL_DRIVE_E", (site.bed.root / "EZY").string()}});
    EXPECT_EQ(result.level, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_TRUE(Snapshot(site) == before) << "nothing but the log is written";
  }
}

TEST(HostileOutputs, DeviceNamesOtherThanNulAreRefusedNamingTheSetting) {
  struct Case {
    std::vector<std::string> before, after, args;
    std::string message;
  } cases[] = {
      {{}, {}, {"-C", "-PCON"}, "-P names the device CON"},
      {{}, {}, {"-R", "-LLPT1"}, "-L names the device LPT1"},
      {{}, {"DATABASE C:\\KEM\\DATA\\COM1"}, {"-C"}, "DATABASE names the device COM1"},
      {{}, {"ALIASFILE C:\\KEM\\ALIAS\\aux.idx"}, {"-A"}, "ALIASFILE names the device AUX"},
      {{"LOGFILE C:\\KEM\\LOG\\PRN.LOG"}, {}, {"-C"}, "LOGFILE names the device PRN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SampleSite site;
    RewriteKemConfig(site, c.before, c.after);
    const auto before = Snapshot(site);
    const auto result = RunWith(site, c.args);
    EXPECT_EQ(result.level, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_TRUE(Snapshot(site) == before) << "no file is created for a device";
  }
}

TEST(HostileOutputs, WhatGoesToNulVanishesAndNothingIsCreated) {
  SampleSite reference;
  ASSERT_EQ(RunWith(reference, kAllWork).level, 0);
  const auto expected = Snapshot(reference);

  SampleSite site;
  RewriteKemConfig(site, {"LOGFILE NUL"},
                   {"DESCBASE C:\\KEM\\DATA\\NUL.DSC", "CDINDEX NUL", "CDDESCBASE C:\\KEM\\CD\\NUL.X"});
  const auto result = RunWith(site, {"-C", "-R", "-PC:\\KEM\\NUL.INC", "-Lnul", "-F", "-DEBUG"});
  EXPECT_EQ(result.level, 0) << result.output;
  auto written = Snapshot(site);
  for (const auto& [name, bytes] : written)
    EXPECT_EQ(fs::path(name).stem().string().find("NUL"), std::string::npos) << name << " was created";
  // The other databases are those of a plain run; the index points into a description
  // database that took nothing.
  for (const char* name : {"KEM/DATA/FILES.PTH", "KEM/CD/CDFILES.PTH", "KEM/ALIAS/MAGIC.IDX",
                                  "KEM/ALIAS/MAGIC.DSC"})
    EXPECT_EQ(written[name], expected.at(name)) << name;
  EXPECT_EQ(written["KEM/DATA/FILES.IDX"].size(), expected.at("KEM/DATA/FILES.IDX").size());
  EXPECT_FALSE(written.contains("KEM/DATA/FILES.DSC"));
  EXPECT_FALSE(written.contains("KEM/PASSWORD.INC"));
  EXPECT_FALSE(fs::exists(site.bed.root / "KEM/LOG/TIMBREL.LOG"));
}

// A label is in neither list, so its bytes change neither; a password block that cannot be
// written whole stops the run before anything is written, and the old lists stay in force.
TEST(HostileOutputs, ControlCharactersInFilePathRecordsAndThePasswordList) {
  SampleSite site;
  ASSERT_EQ(RunWith(site, kAllWork).level, 0);
  const std::string passwords = site.bed.ReadFile("KEM/PASSWORD.INC");
  const std::string paths = site.bed.ReadFile("KEM/PATHS.LST");
  ASSERT_NE(passwords.find("RequestPassword"), std::string::npos);

  fixture::Bbs bbs = site.installation.bbs;
  for (std::optional<fixture::Path>& p : bbs.paths)
    if (p) p->label = "\x1B[2J";
  fixture::WriteBbs(bbs, site.installation.systemDir, site.drives);
  ASSERT_EQ(RunWith(site, kAllWork).level, 0);
  EXPECT_EQ(site.bed.ReadFile("KEM/PASSWORD.INC"), passwords);
  EXPECT_EQ(site.bed.ReadFile("KEM/PATHS.LST"), paths);

  std::size_t withPassword = 0;
  while (!bbs.paths[withPassword] || bbs.paths[withPassword]->password.empty()) ++withPassword;
  bbs.paths[withPassword]->password = "SE\x01RET";
  fixture::WriteBbs(bbs, site.installation.systemDir, site.drives);
  const auto before = Snapshot(site);
  const auto run = RunWith(site, kAllWork);
  EXPECT_EQ(run.level, 1);
  EXPECT_NE(run.errors.find("FILEPATH.EZY record " + std::to_string(withPassword + 1) +
                            ": a control character in its Password"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(Snapshot(site), before);
}

// The usage text offers -L as the path list for this program: -L may replace the EZYLIST file,
// which the run has read whole before, so the areas are judged by the old list.
TEST(HostileOutputs, ThePathCheckListMayReplaceThePathList) {
  SampleSite site;
  ASSERT_EQ(RunWith(site, {"-C", "-A-", "-LC:\\KEM\\OTHER.LST"}).level, 0);
  const std::string index = site.bed.ReadFile("KEM/DATA/FILES.IDX");
  const std::string list = site.bed.ReadFile("KEM/OTHER.LST");
  ASSERT_NE(site.bed.ReadFile("KEM/EZYLIST.TXT"), list);

  const auto run = RunWith(site, {"-C", "-A-", "-Lc:\\kem\\ezylist.txt"});
  EXPECT_EQ(run.level, 0) << run.output;
  EXPECT_EQ(site.bed.ReadFile("KEM/DATA/FILES.IDX"), index);
  EXPECT_EQ(site.bed.ReadFile("KEM/EZYLIST.TXT"), list);
}

// The report, its temporary and the screen dump are never written through what stands at their
// names: links are replaced, a planted temporary's mode is not kept, and a pipe, a device or a
// directory is refused at once with level 1.
TEST(HostileOutputs, TheReportAndTheScreenDumpAreNeverWrittenThroughWhatStandsThere) {
  SampleSite site;
  const fs::path victim = site.bed.root / "victim", report = site.bed.root / "r.json", dump = site.bed.root / "d.txt";
  site.bed.WriteFile("victim", "not the program's");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(victim, report);
  fs::create_symlink(victim, dump);
  site.bed.WriteFile("r.json.tmp", "planted");
  ::chmod((site.bed.root / "r.json.tmp").c_str(), 04777);
  fs::create_symlink(victim, site.bed.root / "d.txt.tmp");
  const auto run = RunWith(site, {"-C", "--report", report.string()}, {{"TIMBREL_SCREEN_DUMP", dump.string()}});
  EXPECT_EQ(run.level, 0) << run.output;
  EXPECT_EQ(site.bed.ReadFile("victim"), "not the program's");
  for (const fs::path& written : {report, dump}) {
    struct stat st {};
    ASSERT_EQ(::lstat(written.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << written;
    EXPECT_EQ(st.st_mode & 07000, 0u) << written;
  }

  for (const std::string variable : {"--report", "TIMBREL_SCREEN_DUMP"}) {
    SCOPED_TRACE(variable);
    const fs::path pipe = site.bed.root / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto refused = variable == "--report" ? RunWith(site, {"-C", "--report", pipe.string()})
                                                : RunWith(site, {"-C"}, {{variable, pipe.string()}});
    EXPECT_EQ(refused.level, 1) << refused.output;
    EXPECT_NE(refused.errors.find(variable + " " + pipe.string() + " is a named pipe, not a file"), std::string::npos)
        << refused.errors;
    fs::remove(pipe);
  }
}

// The log is appended to only as the file at its name: a link there, to a file or to nothing,
// ends the run with the failure report, and what it leads to is not written.
TEST(HostileOutputs, TheLogIsNeverWrittenThroughALink) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a dangling link" : "a link to a file");
    SampleSite site;
    const fs::path victim = site.bed.root / "victim";
    if (!dangling) site.bed.WriteFile("victim", "not the program's");
    fs::create_directories(site.bed.root / "KEM/LOG");
    fs::remove(site.bed.root / "KEM/LOG/TIMBREL.LOG");
    fs::create_symlink(victim, site.bed.root / "KEM/LOG/TIMBREL.LOG");
    const auto run = RunWith(site, {"-C"});
    EXPECT_NE(run.level, 0) << run.output;
    EXPECT_NE(run.errors.find("TIMBREL.LOG"), std::string::npos) << run.errors;
    if (dangling) EXPECT_FALSE(fs::exists(victim));
    else EXPECT_EQ(site.bed.ReadFile("victim"), "not the program's");
  }
}

}  // namespace
}  // namespace timbrel
