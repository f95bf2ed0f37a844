// The lock files between runs: one run at a time in a directory, nobody but the run's user able
// to take the lock, and nothing planted at the lock file's name followed or changed.
#include "platform/run_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "host_dir.h"

namespace timbrel::platform {
namespace {

using testing::HostDir;

class RunLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("c/kem/KEM.CFG", "kem");
    dir.MakeDir("c/kem/data");
  }
  DosFileSystem Drives() const {
    std::array<std::string, 26> roots{};
    roots['C' - 'A'] = dir / "c";
    return DosFileSystem(roots, dir / "c");
  }
  mode_t ModeOf(const std::string& relative) const {
    struct stat st {};
    EXPECT_EQ(::lstat((dir / relative).c_str(), &st), 0) << relative;
    return st.st_mode & 07777;
  }
  HostDir dir;
};

TEST_F(RunLocksTest, ADirectoryIsHeldByOneRunAtATime) {
  const DosFileSystem fs = Drives();
  RunLocks first, second;
  std::string why;
  EXPECT_EQ(first.Take(fs, "C:\\KEM\\FILES.IDX", why), LockState::kTaken);
  EXPECT_EQ(ModeOf("c/kem/.timbrel.lock"), 0600u);
  EXPECT_EQ(first.Take(fs, "c:\\kem\\$EM.IDX", why), LockState::kTaken) << "a run holds its own directory once";
  EXPECT_EQ(second.Take(fs, "C:\\KEM\\MAGIC.IDX", why), LockState::kHeld);
  EXPECT_EQ(second.Take(fs, "C:\\KEM\\DATA\\FILES.DSC", why), LockState::kTaken);  // another directory
  EXPECT_EQ(second.Take(fs, "C:\\NODIR\\X", why), LockState::kMissing);
  first.Release();
  EXPECT_EQ(second.Take(fs, "C:\\KEM\\FILES.IDX", why), LockState::kTaken);
  EXPECT_EQ(RunLocks::LockFileOf(fs, "C:\\KEM\\X"), dir / "c/kem/.timbrel.lock");
}

// What any reader of the tree may take (a flock on the directory, a lock on the share bytes of a
// file in it) does not hold a run back.
TEST_F(RunLocksTest, LocksOfReadersDoNotHoldARunBack) {
  const DosFileSystem fs = Drives();
  const int directory = ::open((dir / "c/kem").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
  RunLocks run;
  std::string why;
  EXPECT_EQ(run.Take(fs, "C:\\KEM\\FILES.IDX", why), LockState::kTaken);
  ::close(directory);
}

TEST_F(RunLocksTest, WhatIsPlantedAtTheLockFileIsRefusedAndLeftAlone) {
  dir.Write("secret", "root only");
  ASSERT_EQ(::chmod((dir / "secret").c_str(), 0640), 0);
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"a link to a file", [&](const std::string& at) { std::filesystem::create_symlink(dir / "secret", at); }},
      {"a dangling link", [&](const std::string& at) { std::filesystem::create_symlink(dir / "none", at); }},
      {"a hard link", [&](const std::string& at) { std::filesystem::create_hard_link(dir / "secret", at); }},
      {"a named pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a directory", [](const std::string& at) { std::filesystem::create_directory(at); }},
  };
  const DosFileSystem fs = Drives();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = dir / "c/kem/.timbrel.lock";
    c.plant(at);
    RunLocks run;
    std::string why;
    EXPECT_EQ(run.Take(fs, "C:\\KEM\\FILES.IDX", why), LockState::kRefused);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ModeOf("secret"), 0640u);
    EXPECT_EQ(dir.Read("secret"), "root only");
    EXPECT_FALSE(dir.Exists("none"));
    std::filesystem::remove(at);
  }
}

TEST_F(RunLocksTest, ALockFileOpenToOthersIsMadeTheRunsAlone) {
  dir.Write("c/kem/.timbrel.lock", "");
  ASSERT_EQ(::chmod((dir / "c/kem/.timbrel.lock").c_str(), 0666), 0);
  RunLocks run;
  std::string why;
  EXPECT_EQ(run.Take(Drives(), "C:\\KEM\\FILES.IDX", why), LockState::kTaken) << why;
  EXPECT_EQ(ModeOf("c/kem/.timbrel.lock"), 0600u);
}

// Needs root to give files to other users.
TEST_F(RunLocksTest, AnotherUsersLockFileIsRefusedAndRootMakesItTheOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kOther = 65534, kOwner = 65533;
  dir.Write("c/kem/.timbrel.lock", "");
  ASSERT_EQ(::chown((dir / "c/kem/.timbrel.lock").c_str(), kOther, kOther), 0);
  RunLocks run;
  std::string why;
  EXPECT_EQ(run.Take(Drives(), "C:\\KEM\\FILES.IDX", why), LockState::kRefused);
  EXPECT_NE(why.find("user 65534"), std::string::npos) << why;

  // The directory's owner owns what a root run makes there, so that the owner's runs can open it.
  ASSERT_EQ(::chown((dir / "c/kem/data").c_str(), kOwner, kOwner), 0);
  EXPECT_EQ(run.Take(Drives(), "C:\\KEM\\DATA\\FILES.IDX", why), LockState::kTaken) << why;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "c/kem/data/.timbrel.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOwner);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace timbrel::platform
