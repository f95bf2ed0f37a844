// A run killed with SIGKILL at points spread over its whole length: every database is then
// byte for byte its old or its new complete version, the BBS's files are untouched, and the
// next run completes. Each kill also tells whether a set that the server reads together (the
// six databases of the file index, the two of the alias index) was left part old, part new.
// The kill points are dealt out to four tests so that they can run side by side; each test
// measures the run it kills.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "faults/fault_site.h"

namespace timbrel::faults {
namespace {

constexpr int kKills = 20;
constexpr int kParts = 4;

const std::vector<std::string> kIndexSet = {"KEM/DATA/FILES.PTH", "KEM/DATA/FILES.IDX",
                                            "KEM/DATA/FILES.DSC", "KEM/CD/CDFILES.PTH",
                                            "KEM/CD/CDFILES.IDX", "KEM/CD/CDFILES.DSC"};
const std::vector<std::string> kAliasSet = {"KEM/ALIAS/MAGIC.IDX", "KEM/ALIAS/MAGIC.DSC"};

// Some of the set old and some new.
bool Mixed(const std::vector<std::string>& set, const Files& now, const Files& old) {
  int olds = 0;
  for (const std::string& name : set) olds += now.at(name) == old.at(name);
  return olds > 0 && olds < static_cast<int>(set.size());
}

// An alias for the first two files of every hard-disk area of base B, so that the alias stage
// takes its share of the run too.
std::vector<std::string> Aliases(int areas) {
  std::vector<std::string> lines;
  for (int a = 1; a <= areas; ++a)
    for (int f = 0; f < 2; ++f)
      if (a % 4 != 0)
        lines.push_back("A" + std::to_string(a) + "X" + std::to_string(f) + " C:\\FILES\\P" +
                        std::to_string(a) + "\\F" + std::to_string(f) + "V2.ZIP");
  return lines;
}

class KillTest : public ::testing::TestWithParam<int> {};

TEST_P(KillTest, EveryDatabaseIsOldOrNewAfterAKillAtAnyPoint) {
  constexpr int kAreas = 100;
  FaultSite site(Aliases(kAreas));
  const std::vector<std::string> switches = {"-C", "-R"};

  site.WriteBase(GeneratedBase(12, 60, 40, 1));
  ASSERT_EQ(site.Run(switches).level, 0);
  const Files old = site.Databases();
  ASSERT_EQ(old.size(), kDatabaseNames.size());

  site.WriteBase(GeneratedBase(kAreas, 2500, 60, 2));
  const Files bbs = site.BbsFiles();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(site.Run(switches).level, 0);
  const auto duration = std::chrono::steady_clock::now() - start;
  const Files fresh = site.Databases();
  for (const std::string& name : kDatabaseNames) ASSERT_NE(old.at(name), fresh.at(name)) << name;

  int allOld = 0, allNew = 0, mixed = 0, mixedIndexSets = 0, mixedAliasSets = 0;
  for (int k = GetParam() + 1; k <= kKills; k += kParts) {
    SCOPED_TRACE("kill at " + std::to_string(k) + "/" + std::to_string(kKills + 1) + " of the run");
    site.PutDatabases(old);
    Child child = site.Start(switches);
    std::this_thread::sleep_for(duration * k / (kKills + 1));
    child.Kill(SIGKILL);
    EXPECT_FALSE(child.Wait().hung);

    const Files now = site.Databases();
    int olds = 0, news = 0;
    for (const std::string& name : kDatabaseNames) {
      ASSERT_TRUE(now.contains(name)) << name << " is missing";
      const bool isOld = now.at(name) == old.at(name), isNew = now.at(name) == fresh.at(name);
      EXPECT_TRUE(isOld || isNew) << name << " is neither its old nor its new version";
      olds += isOld;
      news += isNew;
    }
    allOld += olds == static_cast<int>(kDatabaseNames.size());
    allNew += news == static_cast<int>(kDatabaseNames.size());
    mixed += olds > 0 && news > 0;
    mixedIndexSets += Mixed(kIndexSet, now, old);
    mixedAliasSets += Mixed(kAliasSet, now, old);
    EXPECT_TRUE(site.BbsFiles() == bbs) << "a file of the BBS changed";

    const Outcome next = site.Run(switches);
    EXPECT_EQ(next.level, 0) << next.output;
    EXPECT_TRUE(site.Databases() == fresh) << "the next run did not complete the databases";
  }
  std::cout << "run of " << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()
            << " ms, kills left: " << allOld << " all old, " << mixed << " some old and some new, "
            << allNew << " all new; sets left mixed: " << mixedIndexSets << " file index, "
            << mixedAliasSets << " alias index\n";
}

INSTANTIATE_TEST_SUITE_P(Points, KillTest, ::testing::Range(0, kParts));

}  // namespace
}  // namespace timbrel::faults
