// Two runs on one installation at the same time, the second started at several points of the
// first, with one log or with a log of each task's own: the later run waits for the earlier and
// both complete; afterwards every database is the new complete one, the BBS's files are
// untouched, and the next run completes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <iostream>
#include <thread>

#include "faults/fault_site.h"
#include "platform/run_locks.h"

namespace timbrel::faults {
namespace {

// KEM.CFG with the log named after the task, so that two tasks share no log.
void LogPerTask(const FaultSite& site) {
  const std::filesystem::path config = site.root / "KEM/KEM.CFG";
  std::ifstream in(config, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string from = "C:\\KEM\\LOG\\TIMBREL.LOG", to = "C:\\KEM\\LOG\\TIMB$%TASK%$.LOG";
  text.replace(text.find(from), from.size(), to);
  std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
}

class ConcurrentRunsTest : public ::testing::TestWithParam<bool> {};

TEST_P(ConcurrentRunsTest, TwoRunsAtOnceLeaveCompleteDatabases) {
  FaultSite site({"README C:\\FILES\\P1\\F1V2.ZIP", "OTHER C:\\FILES\\P2\\F0V2.ZIP"});
  const bool logPerTask = GetParam();
  if (logPerTask) LogPerTask(site);
  const std::vector<std::string> switches = {"-C", "-R"};
  site.WriteBase(GeneratedBase(8, 50, 40, 1));
  ASSERT_EQ(site.Run(switches).level, 0);
  const Files old = site.Databases();
  site.WriteBase(GeneratedBase(40, 1000, 60, 2));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(site.Run(switches).level, 0);
  const auto duration = std::chrono::steady_clock::now() - start;
  const Files fresh = site.Databases();
  const Files bbs = site.BbsFiles();

  constexpr int kOffsets = 8;
  std::map<int, int> levels;
  for (int k = 0; k < kOffsets; ++k) {
    SCOPED_TRACE("second run started at " + std::to_string(k) + "/" + std::to_string(kOffsets) + " of the first");
    site.PutDatabases(old);
    site.task = logPerTask ? "1" : "";
    Child first = site.Start(switches);
    std::this_thread::sleep_for(duration * k / kOffsets);
    site.task = logPerTask ? "2" : "";
    Child second = site.Start(switches);
    site.task = "";
    bool completed = false;
    for (Child* child : {&first, &second}) {
      const Outcome outcome = child->Wait();
      EXPECT_TRUE(outcome.Exited()) << "signal " << outcome.signal << (outcome.hung ? ", hung" : "");
      EXPECT_EQ(outcome.level, 0) << "the later run does not wait for the earlier\n" << outcome.output;
      completed = completed || outcome.level == 0;
      ++levels[outcome.level];
    }
    const Files now = site.Databases();
    for (const std::string& name : kDatabaseNames) {
      ASSERT_TRUE(now.contains(name)) << name << " is missing";
      if (completed) EXPECT_TRUE(now.at(name) == fresh.at(name)) << name << " is not the new one";
      else EXPECT_TRUE(now.at(name) == old.at(name) || now.at(name) == fresh.at(name)) << name;
    }
    EXPECT_TRUE(site.BbsFiles() == bbs) << "a file of the BBS changed";
    const Outcome next = site.Run(switches);
    EXPECT_EQ(next.level, 0) << next.output;
    EXPECT_TRUE(site.Databases() == fresh);
  }
  for (const auto& [level, count] : levels) std::cout << "level " << level << ": " << count << " runs\n";
}

INSTANTIATE_TEST_SUITE_P(Logs, ConcurrentRunsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& log) {
                           return log.param ? "LogPerTask" : "OneLog";
                         });

// Another run that holds a directory of the log or of the outputs for longer than the run will
// wait: level 5, the lock file named on standard error and, when the log is open, in a '!'
// record; nothing replaced and nothing left.
TEST(ConcurrentRunsTest, TheWaitForAnotherRunEndsAfterItsMinutes) {
  FaultSite site;
  site.WriteBase(GeneratedBase(4, 10, 30, 1));
  ASSERT_EQ(site.Run({"-C"}).level, 0);
  const Files old = site.Databases();
  site.WriteBase(GeneratedBase(4, 10, 30, 2));
  std::array<std::string, 26> drives{};
  drives['C' - 'A'] = site.root.string();
  const platform::DosFileSystem files(drives, site.root.string());
  for (const std::string directory : {"KEM\\DATA", "KEM\\LOG"}) {
    SCOPED_TRACE(directory);
    platform::RunLocks other;
    std::string why;
    ASSERT_EQ(other.Take(files, "C:\\" + directory + "\\X", why), platform::LockState::kTaken);
    site.RemoveLog();
    const Outcome outcome = site.Run({"-C", "--wait-minutes", "0"});
    EXPECT_EQ(outcome.level, 5) << outcome.output;
    std::string host = directory;
    std::replace(host.begin(), host.end(), '\\', '/');
    EXPECT_NE(outcome.output.find("timbrel: gave up after 0 minutes waiting for another run, which holds " +
                                  (site.root / host / ".timbrel.lock").string()),
              std::string::npos)
        << outcome.output;
    const auto log = site.LogMessages();
    const bool recorded = std::find(log.begin(), log.end(),
                                    "Gave up after 0 minutes waiting for another run at C:\\" + directory +
                                        "\\.timbrel.lock") != log.end();
    EXPECT_EQ(recorded, directory == "KEM\\DATA") << "the log waited for is not written";
    EXPECT_TRUE(site.Databases() == old) << "a database was replaced";
    EXPECT_TRUE(site.TemporaryFiles().empty());
  }
}

// What any reader of the tree may take, a flock on an output directory and a lock on the log's
// byte after its sharing byte, holds no run back.
TEST(ConcurrentRunsTest, AReadersLocksHoldNoRunBack) {
  FaultSite site;
  site.WriteBase(GeneratedBase(4, 10, 30, 1));
  ASSERT_EQ(site.Run({"-C"}).level, 0);
  const int directory = ::open((site.root / "KEM/DATA").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int log = ::open((site.root / "KEM/LOG/TIMBREL.LOG").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  ASSERT_GE(log, 0);
  ASSERT_EQ(::flock(directory, LOCK_SH | LOCK_NB), 0);
  struct flock beyond {};
  beyond.l_type = F_RDLCK;
  beyond.l_whence = SEEK_SET;
  beyond.l_start = 0x100000001LL;
  beyond.l_len = 1;
  ASSERT_EQ(::fcntl(log, F_OFD_SETLK, &beyond), 0);
  const Outcome outcome = site.Start({"-C"}).Wait(20);
  EXPECT_TRUE(outcome.Exited()) << (outcome.hung ? "held back by a reader" : "a signal");
  EXPECT_EQ(outcome.level, 0) << outcome.output;
  ::close(directory);
  ::close(log);
}

}  // namespace
}  // namespace timbrel::faults
