// Too few file descriptors (ulimit -n): every look at a file that fails for want of one is an
// error, never a missing file. A run either ends with an error level and the old databases, or
// writes exactly what a run without the limit writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_site.h"

namespace timbrel::faults {
namespace {

std::vector<std::string> AliasLines() {
  std::vector<std::string> lines;
  for (int a = 1; a <= 40; ++a)
    if (a % 4 != 0) lines.push_back("A" + std::to_string(a) + " C:\\FILES\\P" + std::to_string(a) + "\\F1V2.ZIP");
  return lines;
}

TEST(DescriptorLimitTest, ALookThatFailsIsNoMissingFile) {
  FaultSite site(AliasLines());
  site.WriteBase(GeneratedBase(40, 10, 30, 2));
  ASSERT_EQ(site.Run({"-C", "-R"}).level, 0);
  const Files fresh = site.Databases();
  site.WriteBase(GeneratedBase(40, 10, 30, 1));
  ASSERT_EQ(site.Run({"-C", "-R"}).level, 0);
  const Files old = site.Databases();
  site.WriteBase(GeneratedBase(40, 10, 30, 2));
  for (const std::uint64_t limit : {10u, 11u, 12u, 13u, 14u, 16u}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    site.PutDatabases(old);
    Limits limits;
    limits.openFiles = limit;
    const Outcome outcome = site.Run({"-C", "-R"}, limits);
    ASSERT_TRUE(outcome.Exited());
    const Files now = site.Databases();
    if (outcome.level == 0) {
      EXPECT_TRUE(now == fresh) << "a run that ended well wrote other databases";
      continue;
    }
    EXPECT_EQ(outcome.output.find("not found"), std::string::npos) << outcome.output;
    // The alias set may be in place before the stop; each set is wholly old or wholly new.
    for (const std::string set : {"KEM/ALIAS/", "KEM/"}) {
      bool isOld = true, isNew = true;
      for (const auto& [name, bytes] : now) {
        if (!name.starts_with(set) || (set == "KEM/" && name.starts_with("KEM/ALIAS/"))) continue;
        isOld = isOld && old.at(name) == bytes;
        isNew = isNew && fresh.at(name) == bytes;
      }
      EXPECT_TRUE(isOld || isNew) << set << " mixed after level " << outcome.level;
    }
  }
}

}  // namespace
}  // namespace timbrel::faults
