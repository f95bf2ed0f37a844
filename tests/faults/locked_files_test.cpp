// Files held by other processes: an old database that the request server keeps locked
// through all of the program's waits, and an EzyCom file that a BBS node locks for a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "faults/fault_site.h"

namespace timbrel::faults {
namespace {

const std::vector<std::string> kAliases = {"README C:\\FILES\\P1\\F1V2.ZIP"};

// A database of a set, first or later in it, held all the time: the run ends with the locked
// file's code 5 once its waits are used up, and no database has been replaced, not even those
// of the set that come before the held one.
TEST(LockedFilesTest, ADatabaseHeldThroughTheWholeWaitStopsTheRunWithNothingReplaced) {
  const struct {
    std::string held;
    std::vector<std::string> switches;
  } cases[] = {
      {"C:\\KEM\\ALIAS\\MAGIC.IDX", {"-C", "-R"}},
      {"C:\\KEM\\ALIAS\\MAGIC.DSC", {"-C", "-R"}},
      {"C:\\KEM\\DATA\\FILES.PTH", {"-C", "-R", "-A-"}},
      {"C:\\KEM\\DATA\\FILES.DSC", {"-C", "-R", "-A-"}},
      {"C:\\KEM\\CD\\CDFILES.DSC", {"-C", "-R", "-A-"}},
  };
  struct Running {
    std::unique_ptr<FaultSite> site;
    Files old, bbs;
    platform::SharedFile hold;
    std::optional<Child> child;
  };
  std::vector<Running> runs;
  for (const auto& c : cases) {  // side by side: each waits about six seconds
    Running r;
    r.site = std::make_unique<FaultSite>(kAliases);
    r.site->WriteBase(GeneratedBase(6, 20, 30, 1));
    ASSERT_EQ(r.site->Run({"-C", "-R"}).level, 0);
    r.old = r.site->Databases();
    r.site->WriteBase(GeneratedBase(6, 20, 30, 2));
    r.bbs = r.site->BbsFiles();
    r.hold = r.site->Hold(c.held);
    r.child.emplace(r.site->Start(c.switches));
    runs.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].held);
    const Outcome outcome = runs[i].child->Wait();
    EXPECT_EQ(outcome.level, 5) << outcome.output;
    EXPECT_NE(outcome.output.find("RuntimeError 5"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("Runtime error 5 at "), std::string::npos) << outcome.output;
    const auto log = runs[i].site->LogMessages();
    EXPECT_TRUE(std::find(log.begin(), log.end(), "Could not Delete " + cases[i].held) != log.end())
        << "the log does not name " << cases[i].held;
    EXPECT_TRUE(runs[i].site->Databases() == runs[i].old) << "a database was replaced";
    EXPECT_TRUE(runs[i].site->TemporaryFiles().empty()) << "the run's temporary files stayed";
    EXPECT_TRUE(runs[i].site->BbsFiles() == runs[i].bbs) << "a file of the BBS changed";
  }
}

// An input locked deny-read for about 1.5 s: the run waits for it and then completes. The
// alias stage, which reads record lists and descriptions ahead, finds the held file and waits
// for it too.
TEST(LockedFilesTest, AnInputLockedForAWhileIsWaitedFor) {
  const struct {
    std::string input;
    std::vector<std::string> args;
  } cases[] = {
      {"C:\\EZY\\FILEPATH.EZY", {"-C", "-R"}},
      {"C:\\EZY\\FILEBASE\\AREA1\\FLH00001.BBS", {"-C", "-R"}},
      {"C:\\EZY\\FILEBASE\\AREA1\\FLH00001.BBS", {"-A"}},
      {"C:\\EZY\\FILEBASE\\AREA1\\FLT00001.BBS", {"-A"}},
  };
  struct Running {
    std::unique_ptr<FaultSite> site;
    Files expected, bbs;
    platform::SharedFile hold;
    std::optional<Child> child;
  };
  std::vector<Running> runs;
  for (const auto& c : cases) {
    Running r;
    r.site = std::make_unique<FaultSite>(kAliases);
    r.site->WriteBase(GeneratedBase(6, 20, 30, 2));
    ASSERT_EQ(r.site->Run(c.args).level, 0);
    r.expected = r.site->Databases();
    r.site->PutDatabases({});
    r.bbs = r.site->BbsFiles();
    r.hold = r.site->Hold(c.input);
    r.child.emplace(r.site->Start(c.args));
    runs.push_back(std::move(r));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].input + " " + cases[i].args[0]);
    EXPECT_TRUE(runs[i].child->Running()) << "the run did not wait for the locked file";
    runs[i].hold.Close();
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].input + " " + cases[i].args[0]);
    const Outcome outcome = runs[i].child->Wait();
    EXPECT_EQ(outcome.level, 0) << outcome.output;
    EXPECT_TRUE(runs[i].site->Databases() == runs[i].expected);
    EXPECT_TRUE(runs[i].site->BbsFiles() == runs[i].bbs) << "a file of the BBS changed";
  }
}

}  // namespace
}  // namespace timbrel::faults
