// Started as root, a run takes the user of the installation's owner: what it writes belongs to
// that user, and what that user may not touch the run does not touch either. These need root
// to give the tree to another user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/sample_site.h"

namespace timbrel {
namespace {

namespace fs = std::filesystem;
using testing::SampleSite;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

void GiveTree(const fs::path& root, uid_t uid, gid_t gid) {
  ASSERT_EQ(::lchown(root.c_str(), uid, gid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0);
}

// Every file below root that does not belong to uid.
std::vector<std::string> NotOwnedBy(const fs::path& root, uid_t uid) {
  std::vector<std::string> others;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid != uid) others.push_back(entry.path().string());
  }
  return others;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class RunAsOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  }
};

TEST_F(RunAsOwnerTest, ARootRunWritesAsTheOwnerOfTheKemDirectory) {
  SampleSite site;
  GiveTree(site.bed.root, kNobody, kNoGroup);
  const auto run = site.Run({"-C", "-R", "-PC:\\KEM\\REQPWD.INC", "-LC:\\KEM\\REQPATH.LST"});
  ASSERT_EQ(run.level, 0) << run.output;
  EXPECT_EQ(Count(run.errors, "timbrel: running as nobody (uid 65534), the owner of " +
                                  (site.bed.root / "KEM").string() + "\n"),
            1u)
      << run.errors;
  EXPECT_EQ(NotOwnedBy(site.bed.root, kNobody), std::vector<std::string>{}) << "written as root";
  EXPECT_TRUE(site.bed.Exists("KEM/REQPWD.INC"));
}

// Without the change of user, a link in the tree let the run write where only root may.
TEST_F(RunAsOwnerTest, WhatTheOwnerMayNotWriteTheRunDoesNotWrite) {
  SampleSite site;
  const fs::path rootOnly = site.bed.root.string() + "-root-only";
  fs::create_directory(rootOnly);
  fs::permissions(rootOnly, fs::perms::owner_all);
  fs::create_directory_symlink(rootOnly, site.bed.root / "KEM/EVIL");
  GiveTree(site.bed.root, kNobody, kNoGroup);
  const auto run = site.Run({"-PC:\\KEM\\EVIL\\REQPWD.INC"});
  EXPECT_NE(run.level, 0) << run.output;
  EXPECT_TRUE(fs::is_empty(rootOnly)) << "the run wrote into a directory only root may write";
  fs::remove_all(rootOnly);
}

TEST_F(RunAsOwnerTest, TheUserOptionAndARootTree) {
  const struct {
    std::vector<std::string> options;
    bool giveTree;
    int level;
    std::string said;
    uid_t owner;  // of the databases written
  } cases[] = {
      {{"--user", "root"}, true, 0, "timbrel: running as root, as --user root asks\n", 0},
      {{"--user", "nobody"}, false, 0, "timbrel: running as nobody (uid 65534), as --user asks\n", kNobody},
      {{"--user=no-such-user-here"}, true, 1, "timbrel: --user no-such-user-here: no such user on this host\n", 0},
      {{}, false, 0, "timbrel: running as root: the KEM.CFG directory and the EzyCom system directory are root's\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    SampleSite site;
    if (c.giveTree) GiveTree(site.bed.root, kNobody, kNoGroup);
    // --user nobody on root's tree: nobody must still be able to write the outputs' directories.
    if (!c.giveTree && c.owner == kNobody) GiveTree(site.bed.root / "KEM", kNobody, kNoGroup);
    std::vector<std::string> args = c.options;
    args.push_back("-C");
    const auto run = site.Run(args);
    EXPECT_EQ(run.level, c.level) << run.output;
    EXPECT_EQ(Count(run.errors, c.said), 1u) << run.errors;
    struct stat st {};
    if (c.level == 0) {
      ASSERT_EQ(::stat((site.bed.root / "KEM/DATA/FILES.IDX").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.owner);
    } else {
      EXPECT_FALSE(site.bed.Exists("KEM/DATA/FILES.IDX")) << "a refused run wrote";
    }
  }
}

}  // namespace
}  // namespace timbrel
