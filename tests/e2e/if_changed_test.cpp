// --if-changed: a run finds nothing changed since the last one and does nothing but say so,
// and any one changed input makes the next run work again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

struct StateSite {
  explicit StateSite(const std::vector<std::string>& moreLines = {}) {
    const fixture::DriveMap drives{{{'C', bed.root}}};
    fixture::Bbs bbs;
    bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
    bbs.paths = {fixture::Path{"C:\\FILES\\UP\\", "", 10, "", false, false, false}};
    bbs.areas = {fixture::Area{"Uploads", 1, true,
                               {{"A.ZIP", 1000, 0, 0, "the first file", {}, {}, true},
                                {"B.ZIP", 2000, 0, 0, "the second file", {}, {}, false}}}};
    // Areas without files after it, enough of them for the state to be checked side by side.
    for (int n = 2; n <= 700; ++n) bbs.areas.push_back(fixture::Area{"Empty " + std::to_string(n), 1, true, {}});
    fixture::WriteBbs(bbs, "C:\\EZY", drives);
    fixture::KemConfig kem;
    kem.lines = {"HomePath C:\\KEM\\", "LogFile C:\\KEM\\TIMBREL.LOG", "Database C:\\KEM\\FILES.IDX",
                 "DescBase C:\\KEM\\FILES.DSC", "PathBase C:\\KEM\\FILES.PTH", "AliasFile C:\\KEM\\MAGIC.IDX",
                 "AliasDescBase C:\\KEM\\MAGIC.DSC", "Alias 1 FIRST C:\\FILES\\UP\\A.ZIP"};
    kem.lines.insert(kem.lines.end(), moreLines.begin(), moreLines.end());
    fixture::WriteKemConfig(kem, "C:\\KEM", drives);
  }

  testing::ProcessResult Run(const std::vector<std::pair<std::string, std::string>>& extra = {}) const {
    std::vector<std::pair<std::string, std::string>> env = {{"TIMBREL_DRIVE_C", bed.root.string()},
                                                            {"EZY", "C:\\EZY"}};
    env.insert(env.end(), extra.begin(), extra.end());
    return testing::RunBinary({"C:\\KEM", "-C", "--if-changed", "--summary"}, env, bed.root);
  }

  // The one file below `dir` whose name begins with `prefix`.
  std::filesystem::path Find(const std::string& dir, const std::string& prefix) const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(bed.Host(dir)))
      if (e.path().filename().string().starts_with(prefix)) return e.path();
    return {};
  }

  TestBed bed;
};

void FlipLastByte(const std::filesystem::path& file) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(-1, std::ios::end);
  const char c = static_cast<char>(f.get());
  f.seekp(-1, std::ios::end);
  f.put(static_cast<char>(c ^ 0x01));
}

bool NothingDone(const testing::ProcessResult& r) {
  return r.level == 0 && r.errors.find("timbrel: nothing changed since ") != std::string::npos &&
         r.Printed().starts_with("timbrel: ok, nothing changed since ");
}

TEST(IfChangedTest, ANoOpRunLeavesEverythingAndSaysSo) {
  StateSite site;
  const testing::ProcessResult first = site.Run();
  ASSERT_EQ(first.level, 0) << first.output;
  EXPECT_FALSE(NothingDone(first));
  ASSERT_TRUE(site.bed.Exists("KEM/TIMBREL.STA"));
  // What that run changed, from its state: nothing was in place, so all of it is new.
  const testing::ProcessResult previous =
      testing::RunBinary({"diff", "--previous", "C:\\KEM"}, {{"TIMBREL_DRIVE_C", site.bed.root.string()}},
                         site.bed.root, KEMDUMP_BINARY);
  EXPECT_EQ(previous.level, 1) << previous.output;
  EXPECT_NE(previous.output.find(": +3 -0 ~0 files\n"), std::string::npos) << previous.output;
  EXPECT_NE(previous.output.find("    1        2        0        0  Uploads\n"), std::string::npos) << previous.output;
  EXPECT_NE(previous.output.find("added    file       1  B.ZIP\n"), std::string::npos) << previous.output;
  const auto index = std::filesystem::last_write_time(site.bed.Host("KEM/FILES.IDX"));
  const std::size_t logLines = site.bed.LogLines("KEM/TIMBREL.LOG").size();

  const testing::ProcessResult second = site.Run();
  EXPECT_TRUE(NothingDone(second)) << second.output;
  EXPECT_EQ(std::filesystem::last_write_time(site.bed.Host("KEM/FILES.IDX")), index);
  // The opening records, what reading KEM.CFG logs, and the one record; no end of process.
  const std::vector<std::string> log = site.bed.LogLines("KEM/TIMBREL.LOG");
  ASSERT_GT(log.size(), logLines + 3);
  EXPECT_TRUE(log[logLines + 1].substr(12).starts_with("Logfile opened")) << log[logLines + 1];
  std::size_t last = log.size() - 1;
  while (last > 0 && log[last].empty()) --last;
  EXPECT_TRUE(log[last].starts_with(". ")) << log[last];
  EXPECT_TRUE(log[last].substr(12).starts_with("Nothing changed since ")) << log[last];
  // Another switch is another run.
  const testing::ProcessResult other = testing::RunBinary(
      {"C:\\KEM", "-C", "-R", "--if-changed"}, {{"TIMBREL_DRIVE_C", site.bed.root.string()}, {"EZY", "C:\\EZY"}},
      site.bed.root);
  EXPECT_EQ(other.errors.find("nothing changed"), std::string::npos) << other.output;
}

struct Change {
  const char* what;
  std::function<void(StateSite&)> make;
  std::vector<std::pair<std::string, std::string>> env;
};

TEST(IfChangedTest, EachChangedInputMakesTheNextRunWork) {
  const std::vector<Change> changes = {
      {"one description byte", [](StateSite& s) { FlipLastByte(s.Find("EZY/FILEBASE", "FLT00001")); }, {}},
      {"the alias file's presence", [](StateSite& s) { std::filesystem::remove(s.bed.Host("FILES/UP/A.ZIP")); }, {}},
      // Among the last entries, which another thread looks at than the first ones do.
      {"the last area's description file",
       [](StateSite& s) { std::ofstream(s.bed.Host("EZY/FILEBASE/AREA7/FLT00700.BBS"), std::ios::app) << "x"; }, {}},
      {"one FILEPATH.EZY byte", [](StateSite& s) { FlipLastByte(s.bed.Host("EZY/FILEPATH.EZY")); }, {}},
      {"one environment variable", [](StateSite&) {}, {{"TASK", "1"}}},
      {"an output", [](StateSite& s) { FlipLastByte(s.bed.Host("KEM/FILES.DSC")); }, {}},
      {"the state cut short", [](StateSite& s) {
         const std::filesystem::path state = s.bed.Host("KEM/TIMBREL.STA");
         std::filesystem::resize_file(state, std::filesystem::file_size(state) - 5);
       }, {}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    StateSite site;
    ASSERT_EQ(site.Run().level, 0);
    ASSERT_TRUE(NothingDone(site.Run()));
    c.make(site);
    const testing::ProcessResult changed = site.Run(c.env);
    EXPECT_EQ(changed.level, 0) << changed.output;
    EXPECT_FALSE(NothingDone(changed)) << changed.output;
    EXPECT_NE(changed.Printed().find(" files in 700 areas"), std::string::npos) << changed.output;
    // Its state holds again: the same run once more has nothing to do.
    EXPECT_TRUE(NothingDone(site.Run(c.env)));
  }
}

// An alias whose file is gone is known in the state by the directory that would hold it, the
// file's own or the one above a directory that is gone too: while that directory stands as it
// was, the name is not looked for.
TEST(IfChangedTest, AMissingNameIsLookedForOnceItsDirectoryChanged) {
  const std::vector<Change> changes = {
      {"the missing file", [](StateSite& s) { s.bed.WriteFile("FILES/UP/GONE.ZIP", "x"); }, {}},
      {"the missing file in another case", [](StateSite& s) { s.bed.WriteFile("FILES/UP/gone.zip", "x"); }, {}},
      {"the missing directory, with the file",
       [](StateSite& s) {
         std::filesystem::create_directory(s.bed.Host("FILES/OLD"));
         s.bed.WriteFile("FILES/OLD/X.ZIP", "x");
       }, {}},
  };
  const std::vector<std::string> missing = {"Alias 2 GONE C:\\FILES\\UP\\GONE.ZIP", "Alias 3 OLD C:\\FILES\\OLD\\X.ZIP"};
  // Directories whose entries last changed a while ago: a stamp taken now shows the next change.
  auto settle = [](StateSite& s) {
    for (const char* d : {"FILES", "FILES/UP"})
      std::filesystem::last_write_time(s.bed.Host(d), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    StateSite site(missing);
    settle(site);
    ASSERT_EQ(site.Run().level, 0);
    const std::string state = site.bed.ReadFile("KEM/TIMBREL.STA");
    for (const char* name : {"\t11\tC:\\FILES\\UP\\GONE.ZIP\n", "\t8\tC:\\FILES\\OLD\\X.ZIP\n"})
      EXPECT_NE(state.find(name), std::string::npos) << name << state;
    const testing::ProcessResult previous =
        testing::RunBinary({"diff", "--previous", "C:\\KEM"}, {{"TIMBREL_DRIVE_C", site.bed.root.string()}},
                           site.bed.root, KEMDUMP_BINARY);
    EXPECT_NE(previous.level, 2) << previous.output;
    ASSERT_TRUE(NothingDone(site.Run()));
    c.make(site);
    const testing::ProcessResult changed = site.Run();
    EXPECT_EQ(changed.level, 0) << changed.output;
    EXPECT_FALSE(NothingDone(changed)) << changed.output;
  }
  // Another entry in the directory: the name is looked for, and is missing still.
  StateSite site(missing);
  settle(site);
  ASSERT_EQ(site.Run().level, 0);
  ASSERT_TRUE(NothingDone(site.Run()));
  std::filesystem::create_directory(site.bed.Host("FILES/NEW"));
  EXPECT_TRUE(NothingDone(site.Run()));
}

// Without --if-changed too: a set that comes out as it stands in place is not replaced.
TEST(IdenticalSetsTest, StayInPlaceAndTheLogSaysSo) {
  StateSite site;
  const std::vector<std::string> args = {"C:\\KEM", "-C", "-PC:\\KEM\\PW.INC", "-LC:\\KEM\\PATHS.LST", "-DEBUG"};
  const std::vector<std::pair<std::string, std::string>> env = {{"TIMBREL_DRIVE_C", site.bed.root.string()},
                                                                {"EZY", "C:\\EZY"}};
  ASSERT_EQ(testing::RunBinary(args, env, site.bed.root).level, 0);
  // The file as the server holds it open: its inode, and its bytes.
  auto inode = [&](const char* name) {
    struct stat st {};
    ::stat(site.bed.Host(name).c_str(), &st);
    return std::to_string(st.st_ino) + " " + site.bed.ReadFile(name);
  };
  std::vector<std::string> before;
  for (const char* f : {"KEM/FILES.IDX", "KEM/FILES.DSC", "KEM/FILES.PTH", "KEM/MAGIC.IDX", "KEM/PATHS.LST"})
    before.push_back(inode(f));
  const auto index = std::filesystem::last_write_time(site.bed.Host("KEM/FILES.IDX"));
  std::filesystem::remove(site.bed.Host("KEM/TIMBREL.LOG"));

  ASSERT_EQ(testing::RunBinary(args, env, site.bed.root).level, 0);
  EXPECT_EQ(std::filesystem::last_write_time(site.bed.Host("KEM/FILES.IDX")), index);
  std::vector<std::string> after;
  for (const char* f : {"KEM/FILES.IDX", "KEM/FILES.DSC", "KEM/FILES.PTH", "KEM/MAGIC.IDX", "KEM/PATHS.LST"})
    after.push_back(inode(f));
  EXPECT_EQ(after, before);
  std::string log;
  for (const std::string& line : site.bed.LogLines("KEM/TIMBREL.LOG")) log += line.substr(0, 1) + line.substr(std::min<std::size_t>(line.size(), 11)) + "\n";
  for (const char* record : {". C:\\KEM\\MAGIC.IDX and the rest of its set unchanged, not replaced\n",
                             ". C:\\KEM\\FILES.PTH and the rest of its set unchanged, not replaced\n",
                             ". C:\\KEM\\PW.INC unchanged, not replaced\n",
                             ". C:\\KEM\\PATHS.LST unchanged, not replaced\n"})
    EXPECT_NE(log.find(record), std::string::npos) << record << log;
  EXPECT_EQ(log.find("Rename "), std::string::npos) << log;
  for (const auto& entry : std::filesystem::directory_iterator(site.bed.Host("KEM")))
    EXPECT_NE(entry.path().filename().string()[0], '$') << entry.path();

  // One description byte: the index set is replaced, the alias pair stays.
  FlipLastByte(site.Find("EZY/FILEBASE", "FLT00001"));
  std::filesystem::remove(site.bed.Host("KEM/TIMBREL.LOG"));
  ASSERT_EQ(testing::RunBinary(args, env, site.bed.root).level, 0);
  log.clear();
  for (const std::string& line : site.bed.LogLines("KEM/TIMBREL.LOG")) log += line + "\n";
  EXPECT_NE(log.find("Rename C:\\KEM\\$EM.IDX to C:\\KEM\\FILES.IDX"), std::string::npos) << log;
  EXPECT_NE(log.find("C:\\KEM\\MAGIC.IDX and the rest of its set unchanged, not replaced"), std::string::npos);
}

}  // namespace
}  // namespace timbrel
